#include "ui/DBCheckBox.h"

#include "ui/FieldLink.h"

namespace ui {

DBCheckBox::DBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent), DataControl(this)
{
    setTristate(true);
    showField();
}

void DBCheckBox::showField()
{
    const QString value = link().text();
    if (value.compare(m_checked, Qt::CaseInsensitive) == 0)
        setCheckState(Qt::Checked);
    else if (value.compare(m_unchecked, Qt::CaseInsensitive) == 0)
        setCheckState(Qt::Unchecked);
    else
        setCheckState(Qt::PartiallyChecked);
}

void DBCheckBox::nextCheckState()
{
    // Ticked becomes unticked; unticked and greyed become ticked.
    const bool tick = checkState() != Qt::Checked;
    if (link().available()) {
        // Back at the state read, the value read goes back too ("a" stays "a"), so that the row
        // has nothing to write.
        const QString value = tick ? m_checked : m_unchecked;
        const QString stored = link().storedText();
        if (!writeField(stored.compare(value, Qt::CaseInsensitive) == 0 ? stored : value))
            return;
    }
    setCheckState(tick ? Qt::Checked : Qt::Unchecked);
}

} // namespace ui
