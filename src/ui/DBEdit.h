#pragma once

#include <QLineEdit>

namespace ui {

class DataSource;

class FieldLink;

// A one-line view of a field (the program uses it read-only).
class DBEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBEdit)

public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(ui::DataSource* source);
    void setDataField(const QString& name);

private:
    FieldLink* m_link;
};

} // namespace ui
