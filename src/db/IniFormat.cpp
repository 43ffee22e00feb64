/*
 * Splits settings text into numbered lines and turns them into entries, or into a lower-case
 * lookup map. The line scan yields every entry, malformed ones included, and the map is built from
 * its result without those. The UTF-8 check walks the raw bytes separately but counts lines the
 * same way, so both report the same numbers. No state is kept between calls.
 */
#include "db/IniFormat.h"

#include <QStringDecoder>

namespace db {

namespace {

QString lowerName(const QString& name)
{
    return name.toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

QList<IniFormat::Entry> IniFormat::entries(QByteArrayView bytes)
{
    QList<Entry> out;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    QString section;
    int number = 0;
    qsizetype start = 0;
    // With "<=", text ending in a newline yields one more, empty line, which is skipped; after the
    // last line start is size + 1, which ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        ++number;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A missing bracket gives -1. "[ ]" passes and sets an empty section; text after the
            // bracket is ignored.
            if (close > 0)
                section = line.mid(1, close - 1).trimmed().toString();
            else
                out.append(Entry{section, {}, {}, number, true, true});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first "=" splits, so "a=b=c" has the value "b=c"; "=x" gets an empty key and is
        // malformed.
        const QStringView key = eq > 0 ? line.left(eq).trimmed() : QStringView();
        if (key.isEmpty()) {
            out.append(Entry{section, {}, {}, number, true});
            continue;
        }
        QStringView value = line.mid(eq + 1).trimmed();
        // The size check keeps a lone quote from counting as both opening and closing.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        out.append(Entry{section, key.toString(), value.toString(), number});
    }
    return out;
}

QVariantMap IniFormat::parse(QByteArrayView bytes)
{
    QVariantMap map;
    for (const Entry& e : entries(bytes)) {
        if (e.malformed)
            continue;
        const QString section = e.section.isEmpty() ? QStringLiteral("general") : lowerName(e.section);
        // A repeated key replaces the earlier value, so the last one wins.
        map.insert(section + QLatin1Char('/') + lowerName(e.key), e.value);
    }
    return map;
}

int IniFormat::firstInvalidLine(QByteArrayView bytes)
{
    int number = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // A fresh decoder per line keeps errors apart. Splitting bytes at newlines is sound
        // because no multi-byte UTF-8 sequence contains that byte.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder only decodes when its result is taken as a string.
        const QString decoded = utf8.decode(bytes.sliced(start, end - start));
        if (utf8.hasError())
            return number;
        start = end + 1;
        ++number;
    }
    return 0;
}

} // namespace db
