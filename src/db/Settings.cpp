#include "db/Settings.h"

#include "db/Error.h"
#include "db/IniFile.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace db {

namespace {

// The keys of [Connection], spelt as the README shows them.
const QLatin1String connectionKeys[] = {
    QLatin1String("Server"),       QLatin1String("Database"),       QLatin1String("User_Name"),
    QLatin1String("Password"),     QLatin1String("ConnectTimeout"), QLatin1String("ReadTimeout"),
    QLatin1String("WriteTimeout"), QLatin1String("SslMode"),        QLatin1String("SslCa"),
    QLatin1String("SslCert"),      QLatin1String("SslKey"),
};

} // namespace

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pawdesk/pawdesk.ini");
}

QString Settings::pathFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--config")) {
            if (i + 1 >= arguments.size())
                throw Error(QStringLiteral("The option --config needs a file name"));
            return arguments.at(i + 1);
        }
        if (a.startsWith(QLatin1String("--config=")))
            return a.mid(9);
    }
    return defaultPath();
}

QStringList Settings::servers() const
{
    QStringList hosts;
    for (const QString& h : server.split(QLatin1Char(',')))
        if (!h.trimmed().isEmpty())
            hosts << h.trimmed();
    return hosts;
}

namespace {

constexpr std::pair<Settings::SslMode, const char*> sslModes[] = {
    {Settings::SslMode::Disabled, "DISABLED"},
    {Settings::SslMode::Preferred, "PREFERRED"},
    {Settings::SslMode::Required, "REQUIRED"},
    {Settings::SslMode::VerifyCa, "VERIFY_CA"},
    {Settings::SslMode::VerifyIdentity, "VERIFY_IDENTITY"},
};

int seconds(const IniFile& ini, QLatin1String key, int fallback)
{
    const QVariant v = ini.value(QLatin1String("Connection"), key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    // The client library takes whole seconds; a day is far beyond any sensible wait.
    if (!ok || n < 1 || n > 86400)
        throw Error(QStringLiteral("The setting %1 in [Connection] of %2 must be a number of seconds from 1 to 86400")
                        .arg(key, ini.path()));
    return n;
}

} // namespace

QString Settings::sslModeName(SslMode mode)
{
    for (const auto& [m, name] : sslModes)
        if (m == mode)
            return QLatin1String(name);
    return {};
}

Settings Settings::load(const QString& path)
{
    return load(IniFile::read(path));
}

Settings Settings::load(const IniFile& ini)
{
    const QString& path = ini.path();
    ini.requireKnownKeys(QLatin1String("Connection"), connectionKeys);
    const auto value = [&ini](const char* key) { return ini.value(QLatin1String("Connection"), QLatin1String(key)); };
    Settings s;
    s.path = ini.absolutePath();
    s.fileFound = ini.found();
    s.server = value("Server").toString();
    s.database = value("Database").toString();
    s.userName = value("User_Name").toString();
    const QString filePassword = value("Password").toString();
    s.connectTimeout = seconds(ini, QLatin1String("ConnectTimeout"), s.connectTimeout);
    s.readTimeout = seconds(ini, QLatin1String("ReadTimeout"), s.readTimeout);
    s.writeTimeout = seconds(ini, QLatin1String("WriteTimeout"), s.writeTimeout);
    const QString mode = value("SslMode").toString().trimmed();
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
    s.sslCa = value("SslCa").toString();
    s.sslCert = value("SslCert").toString();
    s.sslKey = value("SslKey").toString();
    if (!s.sslKey.isEmpty()) {
        const QFileInfo key(s.sslKey);
        if (key.exists() && (key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
            throw Error(QStringLiteral("The key file %1 (SslKey in [Connection] of %2) can be read by other users. "
                                       "Make it private (chmod 600 %1).")
                            .arg(s.sslKey, path));
    }

    if (!filePassword.isEmpty()) {
        if (ini.readableByOthers())
            throw Error(QStringLiteral("The settings file %1 holds a password but other users can read it. "
                                       "Make it private (chmod 600 %1), or remove the password from it and "
                                       "set PAWDESK_PASSWORD instead.")
                            .arg(path));
        s.password = filePassword;
    }
    const QByteArray fromEnv = qgetenv("PAWDESK_PASSWORD");
    if (!fromEnv.isEmpty())
        s.password = QString::fromUtf8(fromEnv);
    if (s.database.isEmpty())
        s.database = QStringLiteral("pawdesk");
    return s;
}

} // namespace db
