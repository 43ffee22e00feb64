#include "kb/Settings.h"

#include "kb/Error.h"
#include "kb/IniFormat.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace kb {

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

int seconds(const QSettings& ini, const QString& key, int fallback, const QString& path)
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

    QSettings ini(path, IniFormat::format());
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("The settings file %1 is not a valid INI file").arg(path));

    s.server = ini.value(QStringLiteral("connection/server")).toString();
    s.database = ini.value(QStringLiteral("connection/database"), s.database).toString();
    s.userName = ini.value(QStringLiteral("connection/user_name")).toString();
    const QString filePassword = ini.value(QStringLiteral("connection/password")).toString();
    s.connectTimeout = seconds(ini, QStringLiteral("ConnectTimeout"), s.connectTimeout, path);
    s.readTimeout = seconds(ini, QStringLiteral("ReadTimeout"), s.readTimeout, path);
    s.writeTimeout = seconds(ini, QStringLiteral("WriteTimeout"), s.writeTimeout, path);
    const QString mode = ini.value(QStringLiteral("connection/sslmode")).toString().trimmed();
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
    if (!s.sslKey.isEmpty()) {
        const QFileInfo key(s.sslKey);
        if (key.exists() && (key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
            throw Error(QStringLiteral("The key file %1 (SslKey in [Connection] of %2) can be read by other users. "
                                       "Make it private (chmod 600 %1).")
                            .arg(s.sslKey, path));
    }
    s.updateHost = ini.value(QStringLiteral("update/updatehost")).toString();
    s.updatePublicKey = ini.value(QStringLiteral("update/updatepublickey")).toString();

    if (!filePassword.isEmpty()) {
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (info.permissions() & others)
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

} // namespace kb
