/*
 * Turns an INI file, the command line and one environment variable into a Settings value.
 * Settings::pathFromArguments picks the file, and Settings::load then checks it in order: file
 * type and readability, UTF-8, key names, and last the value of each setting. The first problem
 * found raises an Error that names the file, so a caller gets either complete settings or none.
 * The helpers look values up in the parsed map by lower-case "section/key" names, while messages
 * show the key as the tables spell it. A file that does not exist is no error: the defaults then
 * apply.
 */
#include "kb/Settings.h"

#include "kb/Error.h"
#include "kb/IniFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <span>
#include <utility>

namespace kb {

namespace {

// The keys each section knows, spelt as the README shows them. A key in one of these sections that
// is not listed stops start-up: a misspelt key would otherwise be ignored and its default used.
const QLatin1String connectionKeys[] = {
    QLatin1String("Server"),       QLatin1String("Database"),       QLatin1String("User_Name"),
    QLatin1String("Password"),     QLatin1String("ConnectTimeout"), QLatin1String("ReadTimeout"),
    QLatin1String("WriteTimeout"), QLatin1String("SslMode"),        QLatin1String("SslCa"),
    QLatin1String("SslCert"),      QLatin1String("SslKey"),
};
const QLatin1String updateKeys[] = {
    QLatin1String("UpdateHost"),       QLatin1String("UpdatePublicKey"), QLatin1String("VersionTimeout"),
    QLatin1String("InstallerTimeout"), QLatin1String("LowSpeedLimit"),   QLatin1String("LowSpeedTime"),
    QLatin1String("MaxInstallerSize"),
};

// One INI section and the keys accepted in it. The span only points at the key array, so that
// array must outlive it, as the constant arrays above do. A setting newly read in load must also
// be added to its array, or checkKeys refuses files that use it.
struct Section
{
    QLatin1String name;
    std::span<const QLatin1String> keys;
};
const Section sections[] = {
    {QLatin1String("Connection"), connectionKeys},
    {QLatin1String("Update"), updateKeys},
};

// Refuses a key that a section the program reads does not know; other sections are left alone.
void checkKeys(const QList<IniFormat::Entry>& entries, const QString& path)
{
    // An entry whose section matches no table row runs through the inner loop without effect, so
    // [Other] may hold anything, while "Servr" in [connection] raises.
    for (const IniFormat::Entry& e : entries) {
        for (const Section& section : sections) {
            if (e.section.compare(section.name, Qt::CaseInsensitive) != 0)
                continue;
            const auto known = [&](QLatin1String k) { return e.key.compare(k, Qt::CaseInsensitive) == 0; };
            // The break ends the search for this entry only; the outer loop goes on to the next
            // one.
            if (std::any_of(section.keys.begin(), section.keys.end(), known))
                break;
            QStringList names;
            for (QLatin1String k : section.keys)
                names << k;
            throw Error(QStringLiteral("The settings file %1 has the key \"%2\" in [%3] (line %4), which pawDesk "
                                       "does not know. The keys of [%3] are: %5.")
                            .arg(path, e.key, section.name, QString::number(e.line), names.join(QStringLiteral(", "))));
        }
    }
}

constexpr qint64 oneDay = 24 * 60 * 60;
constexpr qint64 kibibyte = 1024;

// A whole number from 1 to max in [Update], with an optional binary unit where units are allowed
// ("512M", "64 KiB"); unset when the key is missing or empty. Anything else is refused rather than
// read as a limit nobody meant.
std::optional<qint64> updateLimit(const QVariantMap& ini, const QString& key, qint64 max, bool units,
                                  const QString& path)
{
    const QString value = ini.value(QStringLiteral("update/") + key.toLower()).toString().trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // At most 18 digits are taken, so the number always fits a qint64 and toLongLong below cannot
    // overflow. A sign, a fraction or a bare "ib" does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,18})\\s*(?:([kmg])(?:ib)?)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(value);
    // Where units are not allowed, any unit letter falls through to the error, so "30k" is refused
    // rather than read as 30.
    if (m.hasMatch() && (units || m.captured(2).isEmpty())) {
        const QString letter = m.captured(2).toLower();
        const qint64 unit = letter == u"k"   ? kibibyte
                            : letter == u"m" ? kibibyte * kibibyte
                            : letter == u"g" ? kibibyte * kibibyte * kibibyte
                                             : 1;
        const qint64 number = m.captured(1).toLongLong();
        // Dividing max instead of multiplying number keeps the test itself from overflowing. With
        // a max of 1 TiB and the unit G, max / unit is 1024: "1024G" passes and "1025G" is
        // refused. "64 KiB" gives 64 * 1024 = 65536.
        if (number >= 1 && number <= max / unit)
            return number * unit;
    }
    throw Error(
        QStringLiteral("The setting %1 in [Update] of the settings file %2 must be a whole number from 1 to %3%4, "
                       "not \"%5\"")
            .arg(key, path)
            .arg(max)
            .arg(units ? QStringLiteral(" (bytes, or with K, M or G for KiB, MiB or GiB)") : QString(), value));
}

// Seconds from 1 to one day, without units. An unset key stays nullopt, so the caller can tell it
// from a value that was written.
std::optional<std::chrono::seconds> updateSeconds(const QVariantMap& ini, const QString& key, const QString& path)
{
    const std::optional<qint64> value = updateLimit(ini, key, oneDay, false, path);
    return value ? std::optional(std::chrono::seconds(*value)) : std::nullopt;
}

} // namespace

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pawdesk/pawdesk.ini");
}

QString Settings::pathFromArguments(const QStringList& arguments)
{
    // Starts at 1 because the first argument is the program's own name. The first --config found
    // wins, in either form; other arguments are skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--config")) {
            if (i + 1 >= arguments.size())
                throw Error(QStringLiteral("The option --config needs a file name"));
            return arguments.at(i + 1);
        }
        // 9 is the length of "--config=", so "--config=/tmp/a.ini" gives "/tmp/a.ini".
        if (a.startsWith(QLatin1String("--config=")))
            return a.mid(9);
    }
    return defaultPath();
}

// Splits the comma-separated server setting in its written order, dropping blanks and empty parts:
// "a, b,," gives "a" and "b", and an empty setting gives an empty list.
QStringList Settings::servers() const
{
    QStringList hosts;
    for (const QString& h : server.split(QLatin1Char(',')))
        if (!h.trimmed().isEmpty())
            hosts << h.trimmed();
    return hosts;
}

namespace {

// Serves both directions: load looks a mode up by name, in any letter case, and sslModeName finds
// the name of a mode.
constexpr std::pair<Settings::SslMode, const char*> sslModes[] = {
    {Settings::SslMode::Disabled, "DISABLED"},
    {Settings::SslMode::Preferred, "PREFERRED"},
    {Settings::SslMode::Required, "REQUIRED"},
    {Settings::SslMode::VerifyCa, "VERIFY_CA"},
    {Settings::SslMode::VerifyIdentity, "VERIFY_IDENTITY"},
};

// Only a key absent from the map takes the fallback. One present with empty text fails toInt and
// raises, unlike in updateLimit, where empty means unset.
int seconds(const QVariantMap& ini, const QString& key, int fallback, const QString& path)
{
    const QVariant v = ini.value(QStringLiteral("connection/") + key.toLower());
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    // The client library takes whole seconds; a day is far beyond any sensible wait.
    if (!ok || n < 1 || n > 86400)
        throw Error(QStringLiteral("The setting %1 in [Connection] of %2 must be a number of seconds from 1 to 86400")
                        .arg(key, path));
    return n;
}

} // namespace

// A mode that is not in the table gives an empty string.
QString Settings::sslModeName(SslMode mode)
{
    for (const auto& [m, name] : sslModes)
        if (m == mode)
            return QLatin1String(name);
    return {};
}

Settings Settings::load(const QString& path)
{
    Settings s;
    s.path = QFileInfo(path).absoluteFilePath();
    const QFileInfo info(path);
    s.fileFound = info.exists();
    if (info.exists() && !info.isFile())
        throw Error(QStringLiteral("The settings file %1 is not a regular file").arg(path));
    if (info.exists() && !info.isReadable())
        throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));

    QByteArray bytes;
    if (info.exists()) {
        QFile file(path);
        // Opening can still fail after the checks above, for instance when the file changes in
        // between.
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));
        bytes = file.readAll();
    }
    if (const int line = IniFormat::firstInvalidLine(bytes))
        throw Error(QStringLiteral("The settings file %1 is not valid UTF-8 (line %2). Save it in UTF-8.")
                        .arg(path, QString::number(line)));
    const QList<IniFormat::Entry> entries = IniFormat::entries(bytes);
    // Runs before any value is read, so a misspelt key is reported ahead of a bad value.
    checkKeys(entries, path);
    const QVariantMap ini = IniFormat::parse(bytes);

    s.server = ini.value(QStringLiteral("connection/server")).toString();
    s.database = ini.value(QStringLiteral("connection/database"), s.database).toString();
    s.userName = ini.value(QStringLiteral("connection/user_name")).toString();
    // Held back until the file's permissions are checked below.
    const QString filePassword = ini.value(QStringLiteral("connection/password")).toString();
    s.connectTimeout = seconds(ini, QStringLiteral("ConnectTimeout"), s.connectTimeout, path);
    s.readTimeout = seconds(ini, QStringLiteral("ReadTimeout"), s.readTimeout, path);
    s.writeTimeout = seconds(ini, QStringLiteral("WriteTimeout"), s.writeTimeout, path);
    const QString mode = ini.value(QStringLiteral("connection/sslmode")).toString().trimmed();
    // A missing or blank SslMode keeps the mode that Settings starts with.
    if (!mode.isEmpty()) {
        bool known = false;
        for (const auto& [m, name] : sslModes)
            if (mode.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                s.sslMode = m;
                known = true;
            }
        if (!known)
            throw Error(QStringLiteral("The setting SslMode in [Connection] of %1 must be DISABLED, PREFERRED, "
                                       "REQUIRED, VERIFY_CA or VERIFY_IDENTITY")
                            .arg(path));
    }
    s.sslCa = ini.value(QStringLiteral("connection/sslca")).toString();
    s.sslCert = ini.value(QStringLiteral("connection/sslcert")).toString();
    s.sslKey = ini.value(QStringLiteral("connection/sslkey")).toString();
    // A key file with mode 0600 passes and one with 0640 is refused, as its group can read it. A
    // path that does not exist is not reported here.
    if (!s.sslKey.isEmpty()) {
        const QFileInfo key(s.sslKey);
        if (key.exists() && (key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
            throw Error(QStringLiteral("The key file %1 (SslKey in [Connection] of %2) can be read by other users. "
                                       "Make it private (chmod 600 %1).")
                            .arg(s.sslKey, path));
    }
    s.updateHost = ini.value(QStringLiteral("update/updatehost")).toString();
    s.updatePublicKey = ini.value(QStringLiteral("update/updatepublickey")).toString();
    s.updateVersionTimeout = updateSeconds(ini, QStringLiteral("VersionTimeout"), path);
    s.updateInstallerTimeout = updateSeconds(ini, QStringLiteral("InstallerTimeout"), path);
    // The bound of 1 GiB fits a long even where that has 32 bits, so the cast loses nothing.
    if (const auto limit =
            updateLimit(ini, QStringLiteral("LowSpeedLimit"), kibibyte * kibibyte * kibibyte, false, path))
        s.updateLowSpeedLimit = long(*limit);
    s.updateLowSpeedTime = updateSeconds(ini, QStringLiteral("LowSpeedTime"), path);
    s.updateMaxInstallerSize =
        updateLimit(ini, QStringLiteral("MaxInstallerSize"), kibibyte * kibibyte * kibibyte * kibibyte, true, path);

    // Permissions matter only when the file holds a password. This check comes before the
    // environment is read, so a password in a file others can read stops loading even when
    // PAWDESK_PASSWORD is set.
    if (!filePassword.isEmpty()) {
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (info.permissions() & others)
            throw Error(QStringLiteral("The settings file %1 holds a password but other users can read it. "
                                       "Make it private (chmod 600 %1), or remove the password from it and "
                                       "set PAWDESK_PASSWORD instead.")
                            .arg(path));
        s.password = filePassword;
    }
    // A non-empty variable replaces the file's password; an empty one counts as unset.
    const QByteArray fromEnv = qgetenv("PAWDESK_PASSWORD");
    if (!fromEnv.isEmpty())
        s.password = QString::fromUtf8(fromEnv);
    // Catches "Database=" written with no value, where the lookup's default above does not apply
    // because the key is present.
    if (s.database.isEmpty())
        s.database = QStringLiteral("pawdesk");
    return s;
}

} // namespace kb
