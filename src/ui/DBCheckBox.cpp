#include "ui/DBCheckBox.h"

#include "ui/Application.h"
#include "ui/FieldLink.h"

namespace ui {

DBCheckBox::DBCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent), m_link(new FieldLink(this))
{
    setTristate(true);
    connect(m_link, &FieldLink::refresh, this, &DBCheckBox::showField);
    showField();
}

void DBCheckBox::setDataSource(ui::DataSource* source)
{
    m_link->setDataSource(source);
}

void DBCheckBox::setDataField(const QString& name)
{
    m_link->setDataField(name);
}

void DBCheckBox::showField()
{
    const QString value = m_link->text();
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
    try {
        if (m_link->available()) {
            // Back at the state read, the value read goes back too ("a" stays "a"), so that the row
            // has nothing to write.
            const QString value = tick ? m_checked : m_unchecked;
            const QString stored = m_link->storedText();
            m_link->write(stored.compare(value, Qt::CaseInsensitive) == 0 ? stored : value);
        }
        setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    } catch (...) {
        Application::HandleException(std::current_exception());
        showField();
    }
}

} // namespace ui
