#include "db/SettingsWriter.h"

#include "db/Error.h"
#include "db/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// The keys the window owns; the file's own lines for them give way to the window's.
const QLatin1String ownedKeys[] = {
    QLatin1String("Server"),   QLatin1String("Database"), QLatin1String("User_Name"),
    QLatin1String("Password"), QLatin1String("SslMode"),  QLatin1String("PasswordStore"),
};

// A value as the file's dialect reads it back: blanks at either end, or quotes around all of it, are
// kept by quoting the whole value.
QByteArray quoted(const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QChar(0)))
        throw Error(QStringLiteral("Hodnota nastavení nesmí obsahovat konec řádku."));
    const bool keepAsIs = value != value.trimmed() ||
                          (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')));
    return keepAsIs ? '"' + value.toUtf8() + '"' : value.toUtf8();
}

bool isOwnedKey(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    const QString key = QString::fromUtf8(line.left(eq)).trimmed();
    for (QLatin1String owned : ownedKeys)
        if (key.compare(owned, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Owns the descriptor of the file being written.
class Fd final
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

QByteArray SettingsWriter::text(const QByteArray& before, const Settings& s)
{
    QByteArray keys;
    keys += "Server=" + quoted(s.server) + '\n';
    keys += "Database=" + quoted(s.database) + '\n';
    keys += "User_Name=" + quoted(s.userName) + '\n';
    if (s.passwordInKeyring)
        keys += "PasswordStore=keyring\n";
    else if (!s.password.isEmpty())
        keys += "Password=" + quoted(s.password) + '\n';
    keys += "SslMode=" + Settings::sslModeName(s.sslMode).toLatin1() + '\n';

    QList<QByteArray> lines = before.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray out;
    bool inConnection = false;
    bool written = false;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            const QString name = QString::fromUtf8(trimmed.mid(1, close < 0 ? -1 : close - 1)).trimmed();
            inConnection = name.compare(u"Connection", Qt::CaseInsensitive) == 0;
            out += line + '\n';
            if (inConnection && !written) {
                out += keys;
                written = true;
            }
            continue;
        }
        if (inConnection && !trimmed.startsWith(';') && !trimmed.startsWith('#') && isOwnedKey(line))
            continue;
        out += line + '\n';
    }
    if (!written)
        out = "[Connection]\n" + keys + (out.isEmpty() ? QByteArray() : '\n' + out);
    return out;
}

void SettingsWriter::save(const QString& path, const Settings& settings)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // Only its owner needs to see what files the program keeps there.
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw Error(QStringLiteral("Složku %1 pro soubor nastavení nelze vytvořit.").arg(folder));
    }
    QByteArray before;
    if (info.exists()) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Soubor nastavení %1 nelze přečíst: %2").arg(path, old.errorString()));
        before = old.readAll();
    }
    const QByteArray after = text(before, settings);

    const auto failed = [&path](const char* what) {
        return Error(QStringLiteral("Soubor nastavení %1 nelze zapsat (%2: %3).")
                         .arg(path, QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno))));
    };
    // mkstemp creates the file with mode 0600 whatever the umask, so the password is never readable by
    // others; the rename then puts the whole file in place at once.
    QByteArray temporary = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    Fd fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
        throw failed("mkstemp");
    const auto discard = [&] { ::unlink(temporary.constData()); };
    qsizetype done = 0;
    while (done < after.size()) {
        const ssize_t n = ::write(fd.get(), after.constData() + done, size_t(after.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const Error e = failed("write");
            discard();
            throw e;
        }
        done += n;
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        const Error e = failed("fsync");
        discard();
        throw e;
    }
    if (::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const Error e = failed("rename");
        discard();
        throw e;
    }
}

} // namespace db
