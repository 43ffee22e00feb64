/*
 * Turns the settings file into one Configuration. The file is read once, and the same parsed copy
 * serves both the connection settings and updateSettings, which starts from the defaults of
 * UpdateSettings and replaces only the limits that the file gives. A limit that is malformed or
 * out of range leaves as db::Error, so the caller then gets no half-filled result.
 */
#include "app/Configuration.h"

#include "db/Error.h"
#include "db/IniFile.h"
#include "text/xProcs.h"

#include <QRegularExpression>

#include <optional>

namespace pawdesk {

namespace {

// The keys of [Update], spelt as the README shows them.
const QLatin1String updateKeys[] = {
    QLatin1String("UpdateHost"),       QLatin1String("UpdatePublicKey"), QLatin1String("VersionTimeout"),
    QLatin1String("InstallerTimeout"), QLatin1String("LowSpeedLimit"),   QLatin1String("LowSpeedTime"),
    QLatin1String("MaxInstallerSize"),
};

constexpr qint64 oneDay = 24 * 60 * 60;
constexpr qint64 kibibyte = 1024;

// A whole number from 1 to max in [Update], with an optional binary unit where units are allowed
// ("512M", "64 KiB"); unset when the key is missing or empty. Anything else is refused rather than
// read as a limit nobody meant. Refused as the other faults of the settings file are, as db::Error.
std::optional<qint64> updateLimit(const db::IniFile& file, QLatin1String key, qint64 max, bool units)
{
    const QString value = file.value(QLatin1String("Update"), key).toString().trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // At most 18 digits are let through, so toLongLong below cannot overflow. A sign, a fraction
    // or a unit such as "MB" does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,18})\\s*(?:([kmg])(?:ib)?)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(value);
    if (m.hasMatch() && (units || m.captured(2).isEmpty())) {
        const QString letter = m.captured(2).toLower();
        const qint64 unit = letter == u"k"   ? kibibyte
                            : letter == u"m" ? kibibyte * kibibyte
                            : letter == u"g" ? kibibyte * kibibyte * kibibyte
                                             : 1;
        const qint64 number = m.captured(1).toLongLong();
        // Compared with max / unit before multiplying, so that the product cannot overflow. With a
        // max of 1 TiB, "512M" passes as 512 <= 1048576 and gives 536870912, while "2048G" fails
        // as 2048 > 1024.
        if (number >= 1 && number <= max / unit)
            return number * unit;
    }
    // The values go in through a single arg call, so a percent sign in the path or in the refused
    // value is not taken for a placeholder.
    throw db::Error(
        QStringLiteral("The setting %1 in [Update] of the settings file %2 must be a whole number from 1 to %3%4, "
                       "not \"%5\"")
            .arg(key, file.path(), QString::number(max),
                 units ? QStringLiteral(" (bytes, or with K, M or G for KiB, MiB or GiB)") : QString(), value));
}

// Leaves target untouched when the key is missing or empty, which is how the default survives. The
// largest value accepted is 86400 seconds.
void readSeconds(const db::IniFile& file, QLatin1String key, std::chrono::seconds& target)
{
    if (const std::optional<qint64> value = updateLimit(file, key, oneDay, false))
        target = std::chrono::seconds(*value);
}

} // namespace

update::UpdateSettings Configuration::updateSettings(const db::IniFile& file)
{
    // Comes first, so that a misspelt key is refused instead of quietly leaving a default in
    // force.
    file.requireKnownKeys(QLatin1String("Update"), updateKeys);
    update::UpdateSettings u;
    u.updateHost = file.value(QLatin1String("Update"), QLatin1String("UpdateHost")).toString();
    u.publicKey = file.value(QLatin1String("Update"), QLatin1String("UpdatePublicKey")).toString();
    readSeconds(file, QLatin1String("VersionTimeout"), u.versionTimeout);
    readSeconds(file, QLatin1String("InstallerTimeout"), u.installerTimeout);
    // The upper bound of 1073741824 fits even a 32-bit long, so the cast loses nothing.
    if (const auto limit = updateLimit(file, QLatin1String("LowSpeedLimit"), kibibyte * kibibyte * kibibyte, false))
        u.lowSpeedLimit = long(*limit);
    readSeconds(file, QLatin1String("LowSpeedTime"), u.lowSpeedTime);
    u.maxInstallerSize =
        updateLimit(file, QLatin1String("MaxInstallerSize"), kibibyte * kibibyte * kibibyte * kibibyte, true)
            .value_or(u.maxInstallerSize);
    return u;
}

Configuration Configuration::load(const QString& path)
{
    const db::IniFile file = db::IniFile::read(path);
    Configuration c;
    c.connection = db::Settings::load(file);
    c.update = updateSettings(file);
    c.programFolder = xProcs::fileProgramPath();
    return c;
}

} // namespace pawdesk
