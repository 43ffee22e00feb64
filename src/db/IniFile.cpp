#include "db/IniFile.h"

#include "db/Error.h"

#include <QFile>
#include <QFileInfo>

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

void IniFile::requireKnownKeys(QLatin1String section, std::span<const QLatin1String> known) const
{
    for (const IniFormat::Entry& e : m_entries) {
        if (e.section.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        const auto same = [&](QLatin1String k) { return e.key.compare(k, Qt::CaseInsensitive) == 0; };
        if (std::any_of(known.begin(), known.end(), same))
            continue;
        QStringList names;
        for (QLatin1String k : known)
            names << k;
        throw Error(QStringLiteral("The settings file %1 has the key \"%2\" in [%3] (line %4), which pawDesk "
                                   "does not know. The keys of [%3] are: %5.")
                        .arg(m_path, e.key, section, QString::number(e.line), names.join(QStringLiteral(", "))));
    }
}

} // namespace db
