#include "ui/DBMemo.h"

#include "ui/FieldLink.h"
#include "ui/ShownText.h"

namespace ui {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent), DataControl(this)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userEdited);
}

void DBMemo::showField()
{
    m_breaks = LineBreaks(link().text());
    if (m_breaks.shown() == shownText(this))
        return; // keeps the cursor while the user's own typing comes back
    m_showing = true;
    setPlainText(m_breaks.shown());
    m_showing = false;
}

void DBMemo::userEdited()
{
    if (m_showing || !link().available())
        return;
    // Line breaks go back as the field had them; showing the result again keeps them known.
    writeField(m_breaks.restore(shownText(this)));
}

} // namespace ui
