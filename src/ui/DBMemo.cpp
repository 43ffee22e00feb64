#include "DBMemo.h"

#include "Application.h"
#include "FieldLink.h"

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

void DBMemo::setDataSource(kb::DataSource* source)
{
    m_link->setDataSource(source);
}

void DBMemo::setDataField(const QString& name)
{
    m_link->setDataField(name);
}

void DBMemo::showField()
{
    const QString value = m_link->text();
    if (value == toPlainText())
        return; // keeps the cursor while the user's own typing comes back
    m_showing = true;
    setPlainText(value);
    m_showing = false;
}

void DBMemo::userEdited()
{
    if (m_showing || !m_link->available())
        return;
    try {
        m_link->write(toPlainText());
    } catch (...) {
        Application::HandleException(std::current_exception());
        showField();
    }
}

} // namespace ui
