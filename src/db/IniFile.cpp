/*
 * Loads a settings file once, refuses it when its type, permissions, owner, encoding or section
 * lines are wrong, and then answers from memory. The same bytes are kept in two forms: entries
 * with line numbers for checking keys, and a map for looking up values. The key check is a
 * separate call for each section, and looking up a value does not run it, so a misspelt key shows
 * up only where that call is made.
 */
#include "db/IniFile.h"

#include "db/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace db {

void requireOwnWritable(const QFileInfo& info, const QString& what)
{
    // Mode 0664 is refused for its group write bit, while 0644 passes.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        throw Error(QStringLiteral("%1 can be changed by other users. Make it writable by its owner only "
                                   "(chmod go-w %2).")
                        .arg(what, info.filePath()));
    // Its owner may change it whatever its mode says; root may anyway.
    const uint owner = info.ownerId();
    if (owner != ::getuid() && owner != 0)
        throw Error(QStringLiteral("%1 belongs to another user, who can change it. Use a file of your own "
                                   "(cp %2 FILE; chmod 600 FILE).")
                        .arg(what, info.filePath()));
}

IniFile IniFile::read(const QString& path)
{
    IniFile file;
    file.m_path = path;
    const QFileInfo info(path);
    file.m_absolutePath = info.absoluteFilePath();
    file.m_found = info.exists();
    if (info.exists() && !info.isFile())
        throw Error(QStringLiteral("The settings file %1 is not a regular file").arg(path));
    if (info.exists() && !info.isReadable())
        throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));
    // Only recorded, not refused: whether it matters depends on the file holding a password, which
    // is not decided here.
    file.m_readableByOthers = info.exists() && (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Runs before the file is opened, so nothing is taken from a file that fails it.
    if (info.exists())
        requireOwnWritable(info, QStringLiteral("The settings file %1").arg(path));

    // For a missing file this stays empty and takes the same path through the parser as an empty
    // file.
    QByteArray bytes;
    if (info.exists()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));
        bytes = f.readAll();
    }
    if (const int line = IniFormat::firstInvalidLine(bytes))
        throw Error(QStringLiteral("The settings file %1 is not valid UTF-8 (line %2). Save it in UTF-8.")
                        .arg(path, QString::number(line)));
    file.m_entries = IniFormat::entries(bytes);
    // A broken section line is refused wherever it stands, unlike a wrong key, which counts only
    // in the section being checked.
    for (const IniFormat::Entry& e : std::as_const(file.m_entries))
        if (e.brokenSection)
            throw Error(QStringLiteral("The settings file %1 has a section line without its closing \"]\" (line %2). "
                                       "Write it as [Name].")
                            .arg(path, QString::number(e.line)));
    file.m_values = IniFormat::parse(bytes);
    return file;
}

QVariant IniFile::value(QLatin1String section, QLatin1String key) const
{
    // The map is searched by "section/key" in lower case, so User_Name in Connection is found as
    // connection/user_name. The keys built by IniFormat::parse must keep that form.
    return m_values.value(QString(section).toLower() + QLatin1Char('/') + QString(key).toLower());
}

namespace {

// A key that may be quoted: a plain name, not one that the start of a password line could have
// become ("Password: secret=x" is read as the key "Password: secret").
bool quotable(const QString& key)
{
    // The colon in "Password: secret" fails the pattern. A name like Password1 passes it, so the
    // prefix test has to catch that one.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_ -]{1,40}$"));
    return plain.match(key).hasMatch() && !key.startsWith(QLatin1String("pass"), Qt::CaseInsensitive);
}

} // namespace

void IniFile::requireKnownKeys(QLatin1String section, std::span<const QLatin1String> known) const
{
    QStringList names;
    for (QLatin1String k : known)
        names << k;
    QHash<QString, int> lines; // the line of each known key, by its name in lower case
    for (const IniFormat::Entry& e : m_entries) {
        if (e.section.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        // Tested before the key is looked up, so that such a line is reported by its number alone
        // and not as an unknown key.
        if (e.malformed)
            throw Error(QStringLiteral("The settings file %1 has a line in [%2] that is not \"Key=value\" (line %3). "
                                       "Write each setting as Key=value, or start a comment with ;.")
                            .arg(m_path, section, QString::number(e.line)));
        const auto same = [&](QLatin1String k) { return e.key.compare(k, Qt::CaseInsensitive) == 0; };
        const auto found = std::find_if(known.begin(), known.end(), same);
        if (found == known.end()) {
            const QString which = quotable(e.key) ? QStringLiteral("the key \"%1\"").arg(e.key)
                                                  : QStringLiteral("a key (not shown, as it may hold a password)");
            throw Error(QStringLiteral("The settings file %1 has %2 in [%3] (line %4), which pawDesk "
                                       "does not know. The keys of [%3] are: %5.")
                            .arg(m_path, which, section, QString::number(e.line), names.join(QStringLiteral(", "))));
        }
        const QString name = QString(*found).toLower();
        if (const auto earlier = lines.constFind(name); earlier != lines.constEnd())
            throw Error(QStringLiteral("The settings file %1 gives %2 in [%3] twice (lines %4 and %5). Keep one.")
                            .arg(m_path, QString(*found), section, QString::number(*earlier), QString::number(e.line)));
        lines.insert(name, e.line);
        if (e.value.contains(QChar(0)))
            throw Error(QStringLiteral("The settings file %1 has a NUL character in the value of %2 in [%3] (line %4). "
                                       "Remove it: a value ends at the end of its line.")
                            .arg(m_path, QString(*found), section, QString::number(e.line)));
    }
}

} // namespace db
