#pragma once

#include "ui/DataControl.h"

#include <QCheckBox>

namespace ui {

// A check box over a one-letter field: ticked for ValueChecked, unticked for ValueUnchecked (both
// without regard to case), greyed for anything else. A click writes the new value into the row;
// a box never clicked writes nothing.
class DBCheckBox final : public QCheckBox, public DataControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBCheckBox)

public:
    explicit DBCheckBox(const QString& caption, QWidget* parent = nullptr);

    void setValueChecked(const QString& v) { m_checked = v; }
    void setValueUnchecked(const QString& v) { m_unchecked = v; }

protected:
    void nextCheckState() override;

private:
    void showField() override;

    QString m_checked = QStringLiteral("True");
    QString m_unchecked = QStringLiteral("False");
};

} // namespace ui
