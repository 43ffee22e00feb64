/*
 * Reads INI text into a flat map of "section/key" entries for QSettings. The registered format
 * hands a device's whole content to the parser, which goes line by line and remembers the section
 * it is in. Lines it cannot use are skipped, so reading reports success for every content.
 */
#include "kb/IniFormat.h"

#include <QIODevice>
#include <QStringDecoder>

namespace kb {

namespace {

bool readIni(QIODevice& device, QSettings::SettingsMap& map)
{
    map = IniFormat::parse(device.readAll());
    return true;
}

// The program never writes its settings.
bool refuseWrite(QIODevice&, const QSettings::SettingsMap&)
{
    return false;
}

} // namespace

QSettings::Format IniFormat::format()
{
    // The static registers the format once, however often it is asked for.
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), readIni, refuseWrite);
    return registered;
}

QSettings::SettingsMap IniFormat::parse(QByteArrayView bytes)
{
    QSettings::SettingsMap map;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    QString section = QStringLiteral("general");
    qsizetype start = 0;
    // For "a=1" the end is 3 and start becomes 4, past the size, which ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A "/" would read as a deeper group to QSettings.
            if (close > 0)
                section =
                    line.mid(1, close - 1).trimmed().toString().toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString().toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (key.isEmpty())
            continue;
        QStringView value = line.mid(eq + 1).trimmed();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A key given twice in a section keeps its last value.
        map.insert(section + QLatin1Char('/') + key, value.toString());
    }
    return map;
}

} // namespace kb
