#include "db/Settings.h"

#include "db/Error.h"
#include "db/IniFile.h"
#include "db/Keyring.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace db {

namespace {

// The keys of [Connection], spelt as the README shows them.
const QLatin1String connectionKeys[] = {
    QLatin1String("Server"),
    QLatin1String("Database"),
    QLatin1String("User_Name"),
    QLatin1String("Password"),
    QLatin1String("ConnectTimeout"),
    QLatin1String("ReadTimeout"),
    QLatin1String("WriteTimeout"),
    QLatin1String("SslMode"),
    QLatin1String("SslCa"),
    QLatin1String("SslCert"),
    QLatin1String("SslKey"),
    QLatin1String("LockWaitTimeout"),
    QLatin1String("AllowClearTextPassword"),
    QLatin1String("PasswordStore"),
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

std::optional<Settings::Address> Settings::address(const QString& server)
{
    // Labels of letters, digits, "-" and "_" separated by dots (IPv4 included); IPv6 of hex digits and
    // colons, perhaps ending in an IPv4 address.
    static const QRegularExpression form(
        QStringLiteral("^(?:([A-Za-z0-9_](?:[A-Za-z0-9_.-]{0,252}))|\\[([0-9A-Fa-f:.]+)\\])(?::(\\d{1,5}))?$"));
    static const QRegularExpression bareIpv6(QStringLiteral("^[0-9A-Fa-f]*:[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$"));
    Address a;
    if (bareIpv6.match(server).hasMatch()) {
        a.host = server;
        return a;
    }
    const QRegularExpressionMatch m = form.match(server);
    if (!m.hasMatch())
        return std::nullopt;
    a.host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (a.host.contains(QLatin1String("..")) || (!m.captured(2).isEmpty() && !a.host.contains(QLatin1Char(':'))))
        return std::nullopt;
    if (!m.captured(3).isEmpty()) {
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        a.port = static_cast<unsigned int>(port);
    }
    return a;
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
        throw Error(QStringLiteral(
                        "The setting %1 in [Connection] of %2 must be a number of seconds from 1 to 86400, not \"%3\"")
                        .arg(key, ini.path(), v.toString()));
    return n;
}

// A TLS file named by `key`: it must exist, be readable and hold a PEM certificate, or a PEM private
// key (`privateKey`). Checked where it is read, as the client library's messages do not name it.
void checkPem(QLatin1String setting, const QString& file, const QString& path, bool privateKey)
{
    if (file.isEmpty())
        return;
    const auto fault = [&](const QString& what) {
        return Error(QStringLiteral("The file %1 (%2 in [Connection] of %3) %4").arg(file, setting, path, what));
    };
    const QFileInfo info(file);
    if (!info.exists())
        throw fault(QStringLiteral("does not exist"));
    QFile f(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        throw fault(QStringLiteral("cannot be read"));
    // Whoever can replace the CA, or the client's certificate and key, decides whom the connection trusts.
    requireOwnWritable(info, QStringLiteral("The file %1 (%2 in [Connection] of %3)").arg(file, setting, path));
    // PEM files are small; a larger one is not one.
    const QByteArray text = f.read(1 << 20);
    static const QRegularExpression certificate(QStringLiteral("^-----BEGIN (X509 |TRUSTED )?CERTIFICATE-----"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression key(QStringLiteral("^-----BEGIN ([A-Z0-9]+ )?PRIVATE KEY-----"),
                                        QRegularExpression::MultilineOption);
    if (privateKey && !key.match(QString::fromLatin1(text)).hasMatch())
        throw fault(QStringLiteral("is not a private key in PEM form (a \"-----BEGIN PRIVATE KEY-----\" block)"));
    if (!privateKey && !certificate.match(QString::fromLatin1(text)).hasMatch())
        throw fault(QStringLiteral("is not a certificate in PEM form (a \"-----BEGIN CERTIFICATE-----\" block)"));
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
    for (const QString& host : s.server.split(QLatin1Char(',')))
        if (!host.trimmed().isEmpty() && !address(host.trimmed()))
            throw Error(QStringLiteral("The setting Server in [Connection] of %1 has \"%2\", which is not a host name, "
                                       "an IPv4 address or an IPv6 address, with an optional :port (an IPv6 address "
                                       "in brackets when a port follows: [2001:db8::1]:3307). Separate several "
                                       "hosts with commas.")
                            .arg(path, host.trimmed()));
    s.database = value("Database").toString();
    s.userName = value("User_Name").toString();
    const QString filePassword = value("Password").toString();
    s.connectTimeout = seconds(ini, QLatin1String("ConnectTimeout"), s.connectTimeout);
    s.readTimeout = seconds(ini, QLatin1String("ReadTimeout"), s.readTimeout);
    s.writeTimeout = seconds(ini, QLatin1String("WriteTimeout"), s.writeTimeout);
    s.lockWaitTimeout = seconds(ini, QLatin1String("LockWaitTimeout"), s.lockWaitTimeout);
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
                                       "REQUIRED, VERIFY_CA or VERIFY_IDENTITY, not \"%2\"")
                            .arg(path, mode));
    }
    s.sslCa = value("SslCa").toString();
    s.sslCert = value("SslCert").toString();
    s.sslKey = value("SslKey").toString();
    const QString clearText = value("AllowClearTextPassword").toString().trimmed().toLower();
    if (clearText == u"yes" || clearText == u"true" || clearText == u"1")
        s.allowClearTextPassword = true;
    else if (!clearText.isEmpty() && clearText != u"no" && clearText != u"false" && clearText != u"0")
        throw Error(QStringLiteral("The setting AllowClearTextPassword in [Connection] of %1 must be yes or no, "
                                   "not \"%2\"")
                        .arg(path, clearText));
    // Without a verified certificate the peer that reads the password may be anyone on the way.
    if (s.allowClearTextPassword && s.sslMode != SslMode::VerifyCa && s.sslMode != SslMode::VerifyIdentity)
        throw Error(QStringLiteral("AllowClearTextPassword=yes in [Connection] of %1 sends the password as it is, "
                                   "so it needs SslMode=VERIFY_CA or VERIFY_IDENTITY, not %2")
                        .arg(path, sslModeName(s.sslMode)));
    if (s.sslMode != SslMode::Disabled) {
        // The client library words these faults as its TLS library does ("no start line",
        // "unsupported"); say which file, for which key, and what is wrong with it.
        if (!s.sslKey.isEmpty() && s.sslCert.isEmpty())
            throw Error(QStringLiteral("SslKey in [Connection] of %1 names a client key, but SslCert names no client "
                                       "certificate; the key is used only with its certificate. Set SslCert too.")
                            .arg(path));
        const bool verifying = s.sslMode == SslMode::VerifyCa || s.sslMode == SslMode::VerifyIdentity;
        if (verifying)
            checkPem(QLatin1String("SslCa"), s.sslCa, path, false);
        checkPem(QLatin1String("SslCert"), s.sslCert, path, false);
        checkPem(QLatin1String("SslKey"), s.sslKey, path, true);
    }
    if (!s.sslKey.isEmpty()) {
        const QFileInfo key(s.sslKey);
        if (key.exists() && (key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
            throw Error(QStringLiteral("The key file %1 (SslKey in [Connection] of %2) can be read by other users. "
                                       "Make it private (chmod 600 %1).")
                            .arg(s.sslKey, path));
    }

    const QString store = value("PasswordStore").toString().trimmed();
    if (!store.isEmpty() && store.compare(u"keyring", Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("The setting PasswordStore in [Connection] of %1 may only be \"keyring\" (the "
                                   "password is in the desktop's keyring), not \"%2\"; leave it out when the "
                                   "password is in the file")
                        .arg(path, store));
    s.passwordInKeyring = !store.isEmpty();
    if (s.passwordInKeyring && !filePassword.isEmpty())
        throw Error(QStringLiteral("%1 has both Password and PasswordStore=keyring in [Connection]; keep one of them")
                        .arg(path));
    if (!filePassword.isEmpty()) {
        if (ini.readableByOthers())
            throw Error(QStringLiteral("The settings file %1 holds a password but other users can read it. "
                                       "Make it private (chmod 600 %1), or remove the password from it and "
                                       "set PAWDESK_PASSWORD instead.")
                            .arg(path));
        s.password = filePassword;
    }
    s.databaseGiven = !s.database.isEmpty();
    if (s.database.isEmpty())
        s.database = QStringLiteral("pawdesk");
    const QByteArray fromEnv = qgetenv("PAWDESK_PASSWORD");
    if (!fromEnv.isEmpty())
        s.password = QString::fromUtf8(fromEnv);
    else if (s.passwordInKeyring)
        s.password = Keyring::read(Keyring::entryName(s.userName, s.server, s.database), path);
    return s;
}

} // namespace db
