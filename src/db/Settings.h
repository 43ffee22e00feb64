#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace db {

class IniFile;

// How to reach the database: the section [Connection] of the settings file, which the program writes
// only when the user saves the connection window (db::SettingsWriter).
struct Settings
{
    // How the connection is encrypted, by the names of the server's own clients' --ssl-mode.
    enum class SslMode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

    // One host, or several separated by commas, tried in order (the nodes of a cluster).
    QString server;
    QString database = QStringLiteral("pawdesk");
    // Whether the file named the database (Database=), or the default above stands.
    bool databaseGiven = false;
    QString userName;
    QString password;
    // Seconds; a time-out counts as a lost connection.
    int connectTimeout = 10;
    int readTimeout = 60;
    int writeTimeout = 60;
    // Seconds a write waits for a row that another session holds locked, before it gives up.
    int lockWaitTimeout = 10;
    SslMode sslMode = SslMode::Preferred;
    QString sslCa; // the system's certificate authorities when empty
    QString sslCert;
    QString sslKey;
    // Whether the server may ask for the password in clear text (mysql_clear_password, which PAM
    // accounts use); allowed only with a verified certificate (VERIFY_CA, VERIFY_IDENTITY).
    bool allowClearTextPassword = false;
    // "PasswordStore=keyring": the password is in the desktop's keyring (db::Keyring), not in the file.
    bool passwordInKeyring = false;
    // The file the settings were read from, and whether it was there, for messages that name it.
    QString path;
    bool fileFound = false;

    // The file named by "--config FILE" in the arguments, else pawdesk/pawdesk.ini in the user's
    // configuration folder.
    static QString pathFromArguments(const QStringList& arguments);
    static QString defaultPath();

    // The hosts of `server`, in order, without blanks, each as written (with its port, if any).
    QStringList servers() const;
    // One host of the list: a host name, an IPv4 address or an IPv6 address, which is in brackets
    // when a port follows, then optionally ":port". Anything else (";", "/", blanks, an option of the
    // client library's connection strings) is refused, as it could lead the connection elsewhere.
    struct Address
    {
        QString host; // IPv6 without its brackets
        unsigned int port = 3306;
    };
    static std::optional<Address> address(const QString& server);
    static QString sslModeName(SslMode mode);

    // Reads [Connection] of the file; a missing file gives empty settings (connecting then fails with a
    // clear error). A file that is not UTF-8, or that has a key [Connection] does not know, is refused.
    // The environment variable PAWDESK_PASSWORD takes the place of a password in the file or the keyring;
    // with PasswordStore=keyring the password is read from the keyring, under the entry of the user,
    // the server and the database as the file writes them. A file that
    // holds a password and can be read by other users is refused, and so is such a TLS key file; a
    // settings file or TLS file that others can write is refused, as it decides where the password goes.
    // A value holding a NUL character is refused.
    static Settings load(const QString& path);
    static Settings load(const IniFile& file);
};

} // namespace db
