#pragma once

#include <QString>

namespace db {

// The desktop's keyring (the Secret Service on Linux), where the connection window keeps the password
// so that the settings file holds none. Each call waits for the keyring's answer, handling events.
class Keyring final
{
public:
    // The entry of one account: user, server and database, as the settings name them.
    static QString entryName(const QString& userName, const QString& server, const QString& database);

    // Stores the password; false when no keyring service runs (or it refused), so that the caller
    // keeps the password elsewhere. `why` says what the keyring answered.
    static bool write(const QString& entry, const QString& password, QString* why = nullptr);
    // The stored password; raises db::Error, naming the entry and the file, when the keyring does not
    // run or holds no such entry.
    static QString read(const QString& entry, const QString& settingsPath);
    // Drops the entry, if any (the password went back into the file).
    static void remove(const QString& entry);
};

} // namespace db
