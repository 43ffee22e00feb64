/*
 * Takes the document's raw text, which keeps U+00A0, and turns its U+2029 and U+2028 separators
 * into newlines.
 */
#include "ui/ShownText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace ui {

QString shownText(const QPlainTextEdit* edit)
{
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace ui
