// strChangeU and strTokenAt against plain, obviously correct versions written out here.
//
// Input: three UTF-16 code units (delimiter, separator, field index), then the text, the searched text
// and the replacement, separated by the delimiter.
#include "text/xProcs.h"
#include "fuzz/FuzzCheck.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// Case is folded one code unit at a time, so a match has the same length as the searched text;
// half of a surrogate pair is no character by itself and stays as it is.
QChar upper(QChar c)
{
    return c.isSurrogate() ? c : c.toUpper();
}

QString referenceChangeU(const QString& s, const QString& source, const QString& dest)
{
    // An empty search text would match everywhere and advance i by 0, so the loop would never end.
    if (source.isEmpty())
        return s;
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        bool match = i + source.size() <= s.size();
        for (qsizetype k = 0; match && k < source.size(); ++k)
            match = upper(s.at(i + k)) == upper(source.at(k));
        if (match) {
            out += dest;
            // Moves past the match in s, so inserted text is not searched again: "aaa" with "aa"
            // changed to "b" gives "ba".
            i += source.size();
        } else {
            out += s.at(i);
            ++i;
        }
    }
    return out;
}

// Fields count from 0: in "a;b", 0 gives "a", 1 gives "b" through the last return, and 2 gives an
// empty string, which compares equal to an empty field.
QString referenceTokenAt(const QString& s, QChar separator, qsizetype at)
{
    if (at < 0)
        return {};
    qsizetype field = 0;
    QString current;
    for (const QChar c : s) {
        if (c != separator) {
            current += c;
            continue;
        }
        if (field == at)
            return current;
        ++field;
        current.clear();
    }
    return field == at ? current : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto units = qsizetype(size / 2);
    if (units < 3)
        return 0;
    QString all(units, Qt::Uninitialized);
    // Low byte first; an odd last byte is dropped.
    for (qsizetype i = 0; i < units; ++i)
        all[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    const QChar delimiter = all.at(0);
    const QChar separator = all.at(1);
    // Gives -1 to 6, so the negative index is tried too.
    const qsizetype at = qsizetype(all.at(2).unicode() % 8) - 1;
    const QStringList parts = all.mid(3).split(delimiter);
    // value() yields an empty string for a missing part; parts after the third are ignored.
    const QString s = parts.value(0);
    const QString source = parts.value(1);
    const QString dest = parts.value(2);

    const QString changed = xProcs::strChangeU(s, source, dest);
    const QString expectedChange = referenceChangeU(s, source, dest);
    fuzzCheck(
        changed == expectedChange, "strChangeU matches the plain version",
        QStringLiteral("s=%1 source=%2 dest=%3 got=%4 expected=%5").arg(s, source, dest, changed, expectedChange));

    const QString token = xProcs::strTokenAt(s, separator, at);
    const QString expectedToken = referenceTokenAt(s, separator, at);
    fuzzCheck(token == expectedToken, "strTokenAt matches the plain version",
              QStringLiteral("s=%1 at=%2 got=%3 expected=%4").arg(s).arg(at).arg(token, expectedToken));
    return 0;
}
