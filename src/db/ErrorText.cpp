/*
 * Picks the Czech message for an error number, using the library's text where the number alone is
 * ambiguous. Connect failures go through a switch; a number it does not list falls through to the
 * statement messages, which return an empty string for what they do not explain. The functions
 * keep no state and raise nothing, so the caller decides what to do with the text.
 */
#include "db/ErrorText.h"

#include "db/Identifier.h"
#include "db/Settings.h"

#include <optional>

#include <errmsg.h>
#include <mysqld_error.h>

namespace db {

namespace {

// The client library reports a time-out as the system's ETIMEDOUT (110) in its text.
bool timedOut(const QString& text)
{
    // The parentheses keep 110 from matching inside a longer number, as in (1104).
    return text.contains(QLatin1String("(110)")) || text.contains(QLatin1String("system error: 110")) ||
           text.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("timeout"), Qt::CaseInsensitive);
}

// A cluster node that has not joined (or was told to refuse queries) answers every statement so.
bool clusterNotReady(unsigned int code, const QString& text)
{
    // These numbers also have ordinary causes, such as a deadlock between two transactions, so the
    // word WSREP must be in the text as well.
    return (code == ER_UNKNOWN_COM_ERROR || code == ER_LOCK_DEADLOCK || code == ER_ERROR_DURING_COMMIT) &&
           text.contains(QLatin1String("WSREP"));
}

} // namespace

QString ErrorText::settingsFile(const Settings& settings)
{
    // The wording is in the case that the messages need after "v sekci [Connection]", so a change
    // here has to fit all of them.
    return settings.path.isEmpty() ? QStringLiteral("souboru nastavení")
                                   : QStringLiteral("souboru nastavení %1").arg(settings.path);
}

QString ErrorText::connectFailed(const Settings& s, const QString& server, unsigned int code, const QString& text)
{
    // An entry that cannot be parsed is still named, as it was written and with port 3306, so the
    // message never lacks a server.
    const std::optional<Settings::Address> address = Settings::address(server);
    const QString host = address ? address->host : server;
    const QString port = address ? QString::number(address->port) : QStringLiteral("3306");
    const QString file = settingsFile(s);
    switch (code) {
    case ER_ACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
        // A missing password needs a different remedy from a wrong one. The test looks at the
        // settings, whichever of the two numbers the server sent.
        if (s.password.isEmpty())
            return QStringLiteral("Server %1 odmítl přihlášení uživatele „%2“: heslo není zadáno.\n"
                                  "Doplňte klíč Password v sekci [Connection] %3, nebo nastavte proměnnou "
                                  "prostředí PAWDESK_PASSWORD.")
                .arg(host, s.userName, file);
        return QStringLiteral("Server %1 odmítl přihlášení uživatele „%2“: uživatelské jméno nebo heslo nesouhlasí.\n"
                              "Opravte klíče User_Name a Password v sekci [Connection] %3 (heslo může dát i "
                              "proměnná prostředí PAWDESK_PASSWORD, která má přednost).")
            .arg(host, s.userName, file);
    case ER_DBACCESS_DENIED_ERROR:
    case ER_BAD_DB_ERROR: {
        // To an account without rights on it the server does not say whether the database exists.
        const QString what = code == ER_BAD_DB_ERROR
                                 ? QStringLiteral("Na serveru %1 není databáze „%2“.").arg(host, s.database)
                                 : QStringLiteral("Na serveru %1 není databáze „%2“, nebo k ní uživatel „%3“ nemá "
                                                  "přístup.")
                                       .arg(host, s.database, s.userName);
        // arg() binds to the literal after the plus, not to `what`, so a percent sign in a host or
        // database name already placed there is not taken for a marker. The name is quoted for the
        // SQL, so that my-db gives a statement that can be run as shown. The last marker stays
        // empty unless the database name is only the default.
        return what + QStringLiteral("\nOpravte klíč Database v sekci [Connection] %1, nebo ať správce serveru "
                                     "databázi vytvoří (CREATE DATABASE %2 CHARACTER SET utf8mb4) a dá uživateli "
                                     "práva (GRANT ALL ON %2.* TO …).%3")
                          .arg(file, quoteIdentifier(s.database),
                               s.databaseGiven ? QString()
                                               : QStringLiteral("\nSoubor nastavení klíč Database neuvádí, proto "
                                                                "pawDesk hledal výchozí databázi „%1“.")
                                                     .arg(s.database));
    }
    case CR_UNKNOWN_HOST:
        return QStringLiteral("Název serveru „%1“ nelze přeložit na adresu.\n"
                              "Opravte klíč Server v sekci [Connection] %2.")
            .arg(host, file);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        // The time-out is tested before the numbers are told apart, because each of these four can
        // carry it. A lost connection whose text speaks of a time-out therefore gets this message
        // and not the one about a closed link.
        if (timedOut(text))
            return QStringLiteral("Server %1 na portu %2 neodpověděl do %3 s.\n"
                                  "Je vypnutý, přetížený, nebo spojení zadržuje firewall či jiná služba na tom "
                                  "portu. Zkontrolujte klíč Server v sekci [Connection] %4; jak dlouho čekat, "
                                  "určuje klíč ConnectTimeout (v sekundách).")
                .arg(host, port, QString::number(s.connectTimeout), file);
        if (code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED)
            return QStringLiteral("Server %1 na portu %2 ukončil spojení během přihlášení: na tom portu možná "
                                  "neběží databázový server.\n"
                                  "Zkontrolujte klíč Server v sekci [Connection] %3.")
                .arg(host, port, file);
        // The host fills both places marked %1, so for db1 the hint about another port reads
        // db1:3307.
        return QStringLiteral("K serveru %1 na portu %2 se nelze připojit: databázový server tam neběží, nebo "
                              "spojení odmítá.\n"
                              "Zkontrolujte, že server běží, a klíč Server v sekci [Connection] %3 (jiný port "
                              "než 3306 se píše za dvojtečku: %1:3307).")
            .arg(host, port, file);
    // A cluster node that is not ready can refuse the login too, so the statement messages get
    // their turn before the result is empty.
    default:
        return statementFailed(s, server, code, text);
    }
}

QString ErrorText::statementFailed(const Settings& s, const QString& server, unsigned int code, const QString& text)
{
    const std::optional<Settings::Address> address = Settings::address(server);
    const QString host = address ? address->host : server;
    if (clusterNotReady(code, text))
        return QStringLiteral("Uzel clusteru %1 není připraven (WSREP) a příkazy nepřijímá; nic nebylo uloženo.\n"
                              "Zkuste to za chvíli znovu. Trvá-li to, ať správce zkontroluje cluster; v klíči Server "
                              "v sekci [Connection] %2 lze uvést i další uzly, oddělené čárkou.")
            .arg(host, settingsFile(s));
    if (code == ER_TRUNCATED_WRONG_VALUE_FOR_FIELD)
        return QStringLiteral("Sloupec tabulky neumí uložit některý znak textu (jeho znaková sada nepojme češtinu); "
                              "nic nebylo uloženo.\n"
                              "Ať správce serveru převede tabulku příkazem ALTER TABLE … CONVERT TO CHARACTER SET "
                              "utf8mb4.");
    // The empty result means "not explained"; a new message must not return it for an error it
    // covers.
    return {};
}

QString ErrorText::connectionLost(const QString& server)
{
    // Names the host without its port, or the whole entry when it cannot be parsed.
    const std::optional<Settings::Address> address = Settings::address(server);
    return QStringLiteral("Spojení s databázovým serverem %1 se přerušilo.\n"
                          "Příští akce se připojí znovu.")
        .arg(address ? address->host : server);
}

} // namespace db
