#pragma once

#include "ui/LineBreaks.h"

#include <QPlainTextEdit>

namespace ui {

class DataSource;

class FieldLink;

// A multi-line text bound to a field; what the user types is written into the row at once.
class DBMemo final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBMemo)

public:
    explicit DBMemo(QWidget* parent = nullptr);

    void setDataSource(ui::DataSource* source);
    void setDataField(const QString& name);

private:
    void showField();
    void userEdited();

    FieldLink* m_link;
    bool m_showing = false;
    // The field's line breaks as stored; the memo itself works with LF.
    LineBreaks m_breaks;
};

} // namespace ui
