#pragma once

#include "db/IniFormat.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <span>

class QFileInfo;

namespace db {

// Refuses a file that users other than its owner may write, or that belongs to a user other than this
// one or root, as `what` ("The settings file …"), naming the chmod that mends it.
void requireOwnWritable(const QFileInfo& info, const QString& what);

// A settings file as read from disk, once: its entries, and what the messages about it need. Each
// part of the program reads its own sections from it.
class IniFile final
{
public:
    // A missing file reads as empty. One that is not a regular file, cannot be read, is not UTF-8,
    // can be written by users other than its owner or belongs to another user (but root), or has a
    // section line without its "]" is refused, naming it (and the line). Whoever can change the file
    // can send the connection, and the password with it, to a server of their own.
    static IniFile read(const QString& path);

    // The path as given, for messages.
    const QString& path() const { return m_path; }
    // The absolute path.
    const QString& absolutePath() const { return m_absolutePath; }
    bool found() const { return m_found; }
    // Whether users other than its owner may read the file (a password must not be in such a file).
    bool readableByOthers() const { return m_readableByOthers; }

    // The value of key in section (both matched without regard to case); invalid when not given.
    QVariant value(QLatin1String section, QLatin1String key) const;

    // Refuses a key of `section` that is not in `known`, naming the key as written, its line, the file
    // and the keys the section knows; a key given twice, naming both lines; and a line without "=",
    // naming its line; and a value holding a NUL character, which the client library would cut there.
    // A misspelt key would otherwise be ignored and its default used. What may be part of a password (a
    // line without "=", a key that is not a plain name, a value) is never quoted.
    void requireKnownKeys(QLatin1String section, std::span<const QLatin1String> known) const;

private:
    QString m_path;
    QString m_absolutePath;
    bool m_found = false;
    bool m_readableByOthers = false;
    QList<IniFormat::Entry> m_entries;
    QVariantMap m_values;
};

} // namespace db
