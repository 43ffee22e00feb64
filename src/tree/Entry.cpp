/*
 * Takes the first non-empty line of a text; at width 80, a longer one keeps 79 characters and an
 * ellipsis.
 */
#include "tree/Entry.h"

#include <QRegularExpression>

namespace tree {

QString Entry::firstLine(int width) const
{
    QString line = text.section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0, QString::SectionSkipEmpty);
    line = line.trimmed();
    if (line.size() > width)
        line = line.left(width - 1) + QChar(0x2026);
    return line;
}

} // namespace tree
