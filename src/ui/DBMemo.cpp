#include "ui/DBMemo.h"

#include "ui/Application.h"
#include "ui/FieldLink.h"
#include "ui/ShownText.h"

namespace ui {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent), m_link(new FieldLink(this))
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(m_link, &FieldLink::refresh, this, &DBMemo::showField);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userEdited);
}

void DBMemo::setDataSource(ui::DataSource* source)
{
    m_link->setDataSource(source);
}

void DBMemo::setDataField(const QString& name)
{
    m_link->setDataField(name);
}

void DBMemo::showField()
{
    m_breaks = LineBreaks(m_link->text());
    if (m_breaks.shown() == shownText(this))
        return; // keeps the cursor while the user's own typing comes back
    m_showing = true;
    setPlainText(m_breaks.shown());
    m_showing = false;
}

void DBMemo::userEdited()
{
    if (m_showing || !m_link->available())
        return;
    try {
        // Line breaks go back as the field had them; showing the result again keeps them known.
        m_link->write(m_breaks.restore(shownText(this)));
    } catch (...) {
        Application::HandleException(std::current_exception());
        showField();
    }
}

} // namespace ui
