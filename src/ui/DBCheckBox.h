#pragma once

#include <QCheckBox>

namespace ui {

class DataSource;

class FieldLink;

// A check box over a one-letter field: ticked for ValueChecked, unticked for ValueUnchecked (both
// without regard to case), greyed for anything else. A click writes the new value into the row;
// a box never clicked writes nothing.
class DBCheckBox final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBCheckBox)

public:
    explicit DBCheckBox(const QString& caption, QWidget* parent = nullptr);

    void setDataSource(ui::DataSource* source);
    void setDataField(const QString& name);
    void setValueChecked(const QString& v) { m_checked = v; }
    void setValueUnchecked(const QString& v) { m_unchecked = v; }

protected:
    void nextCheckState() override;

private:
    void showField();

    FieldLink* m_link;
    QString m_checked = QStringLiteral("True");
    QString m_unchecked = QStringLiteral("False");
};

} // namespace ui
