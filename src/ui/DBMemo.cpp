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
    QString value = m_link->text();
    // Line breaks are written back as the field had them: CR LF, unless it uses bare LF.
    m_crlf = value.contains(QStringLiteral("\r\n")) || !value.contains(QLatin1Char('\n'));
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (value == shownText(this))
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
        QString text = shownText(this);
        if (m_crlf)
            text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        m_link->write(text);
    } catch (...) {
        Application::HandleException(std::current_exception());
        showField();
    }
}

} // namespace ui
