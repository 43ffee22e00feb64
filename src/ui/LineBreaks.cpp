#include "ui/LineBreaks.h"

#include <algorithm>

namespace ui {

LineBreaks::LineBreaks(const QString& stored)
{
    m_shown.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == QLatin1Char('\r') && i + 1 < stored.size() && stored.at(i + 1) == QLatin1Char('\n')) {
            m_breaks << QStringLiteral("\r\n");
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            m_breaks << QString(c);
        } else {
            m_shown += c;
            continue;
        }
        m_shown += QLatin1Char('\n');
    }
    // Texts written on Windows end their lines with CR LF; a text that uses bare LF keeps to it.
    if (!stored.contains(QStringLiteral("\r\n")) && stored.contains(QLatin1Char('\n')))
        m_newBreak = QStringLiteral("\n");
}

QString LineBreaks::restore(const QString& edited) const
{
    // The edit lies between the part both texts begin with and the part both end with; a break
    // outside it is one the user did not touch.
    const qsizetype shorter = std::min(m_shown.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < shorter && m_shown.at(prefix) == edited.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           m_shown.at(m_shown.size() - 1 - suffix) == edited.at(edited.size() - 1 - suffix))
        ++suffix;
    const qsizetype tailStart = edited.size() - suffix;
    const auto breaksFrom = [](const QString& text, qsizetype from) {
        return text.sliced(from).count(QLatin1Char('\n'));
    };
    qsizetype tailBreak = m_breaks.size() - breaksFrom(edited, tailStart);

    QString out;
    out.reserve(edited.size() + m_breaks.size());
    qsizetype headBreak = 0;
    for (qsizetype i = 0; i < edited.size(); ++i) {
        const QChar c = edited.at(i);
        if (c != QLatin1Char('\n')) {
            out += c;
            continue;
        }
        if (i < prefix)
            out += m_breaks.at(headBreak++);
        else if (i >= tailStart)
            out += m_breaks.at(tailBreak++);
        else
            out += m_newBreak;
    }
    return out;
}

} // namespace ui
