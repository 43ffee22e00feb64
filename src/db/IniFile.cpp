#include "db/IniFile.h"

#include "db/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace db {

IniFile IniFile::read(const QString& path)
{
    IniFile file;
    file.m_path = path;
    const QFileInfo info(path);
    file.m_absolutePath = info.absoluteFilePath();
    file.m_found = info.exists();
    if (info.exists() && !info.isFile())
        throw Error(QStringLiteral("The settings file %1 is not a regular file").arg(path));
    if (info.exists() && !info.isReadable())
        throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));
    file.m_readableByOthers = info.exists() && (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    QByteArray bytes;
    if (info.exists()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));
        bytes = f.readAll();
    }
    if (const int line = IniFormat::firstInvalidLine(bytes))
        throw Error(QStringLiteral("The settings file %1 is not valid UTF-8 (line %2). Save it in UTF-8.")
                        .arg(path, QString::number(line)));
    file.m_entries = IniFormat::entries(bytes);
    file.m_values = IniFormat::parse(bytes);
    return file;
}

QVariant IniFile::value(QLatin1String section, QLatin1String key) const
{
    return m_values.value(QString(section).toLower() + QLatin1Char('/') + QString(key).toLower());
}

namespace {

// A key that may be quoted: a plain name, not one that the start of a password line could have
// become ("Password: secret=x" is read as the key "Password: secret").
bool quotable(const QString& key)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_ -]{1,40}$"));
    return plain.match(key).hasMatch() && !key.startsWith(QLatin1String("pass"), Qt::CaseInsensitive);
}

} // namespace

void IniFile::requireKnownKeys(QLatin1String section, std::span<const QLatin1String> known) const
{
    QStringList names;
    for (QLatin1String k : known)
        names << k;
    QHash<QString, int> lines; // the line of each known key, by its name in lower case
    for (const IniFormat::Entry& e : m_entries) {
        if (e.section.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        if (e.malformed)
            throw Error(QStringLiteral("The settings file %1 has a line in [%2] that is not \"Key=value\" (line %3). "
                                       "Write each setting as Key=value, or start a comment with ;.")
                            .arg(m_path, section, QString::number(e.line)));
        const auto same = [&](QLatin1String k) { return e.key.compare(k, Qt::CaseInsensitive) == 0; };
        const auto found = std::find_if(known.begin(), known.end(), same);
        if (found == known.end()) {
            const QString which = quotable(e.key) ? QStringLiteral("the key \"%1\"").arg(e.key)
                                                  : QStringLiteral("a key (not shown, as it may hold a password)");
            throw Error(QStringLiteral("The settings file %1 has %2 in [%3] (line %4), which pawDesk "
                                       "does not know. The keys of [%3] are: %5.")
                            .arg(m_path, which, section, QString::number(e.line), names.join(QStringLiteral(", "))));
        }
        const QString name = QString(*found).toLower();
        if (const auto earlier = lines.constFind(name); earlier != lines.constEnd())
            throw Error(QStringLiteral("The settings file %1 gives %2 in [%3] twice (lines %4 and %5). Keep one.")
                            .arg(m_path, QString(*found), section, QString::number(*earlier), QString::number(e.line)));
        lines.insert(name, e.line);
    }
}

} // namespace db
