#pragma once

#include <QString>

namespace db {

struct Settings;

// Writes what the connection window edits into [Connection] of the settings file: Server, Database,
// User_Name, SslMode, and the password as Password, or PasswordStore=keyring when the keyring holds it.
// Every other line of the file (its comments, its other keys and sections) stays as the administrator
// wrote it. The file is written anew beside the old one with mode 0600 from its creation, then renamed
// over it, so that it is never readable by others, not even half-written; its folder is created with
// mode 0700 where it is missing. Raises db::Error, in Czech, naming the file.
class SettingsWriter final
{
public:
    static void save(const QString& path, const Settings& settings);
    // The file's text after the change, from its text before (empty for a new file).
    static QByteArray text(const QByteArray& before, const Settings& settings);
};

} // namespace db
