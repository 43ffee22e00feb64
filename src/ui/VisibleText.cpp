/*
 * Looks for the first hidden character and returns the text unchanged if there is none; otherwise
 * copies what precedes it and rewrites the rest unit by unit.
 */
#include "ui/VisibleText.h"

namespace ui {

bool VisibleText::hidden(char16_t c)
{
    return c == 0x061C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

QString VisibleText::of(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && !hidden(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString shown = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The code is padded to four hex digits: 0xFEFF becomes "feff", and toUpper() gives
        // "<U+FEFF>".
        if (hidden(c))
            shown += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += QChar(c);
    }
    return shown;
}

} // namespace ui
