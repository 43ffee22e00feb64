/*
 * Runs a throwaway MariaDB server in a temporary folder and can kill it in the middle of a
 * statement. The constructor builds the data folder, starts the server and creates the database,
 * account and table, leaving the login in m_settings. start() also opens m_admin, the root session
 * behind exec(), rows() and value(). killWhenSeen() hands the kill to the m_killer thread, which
 * m_stopKiller ends and which reports through m_killed. After a kill, restartAfterKill() brings
 * the server back on the same data folder, and the administrator calls need that first.
 */
#include "faults/FaultServer.h"

#include "common/TestDb.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <chrono>
#include <csignal>
#include <stdexcept>

#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Account name of the effective user, passed as --user to both the installer and the server so the
// two agree on who owns the data folder.
QString userName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

std::runtime_error failure(const QString& what)
{
    return std::runtime_error(what.toStdString());
}

} // namespace

FaultServer::FaultServer(QStringList extraArguments) : m_extraArguments(std::move(extraArguments))
{
    if (!m_dir.isValid())
        throw failure(QStringLiteral("no temporary folder for the database server"));
    m_address = qEnvironmentVariable("PAWDESK_TEST_FAULT_DB_ADDRESS", QStringLiteral("127.0.0.20"));
    m_socket = m_dir.filePath(QStringLiteral("mysqld.sock"));

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--no-defaults"),
                   QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                   QStringLiteral("--tmpdir=") + m_dir.path(), QStringLiteral("--user=") + userName(),
                   QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db")});
    if (!install.waitForFinished(300000) || install.exitCode() != 0)
        throw failure(QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(install.readAll()));
    // Has to precede the exec() calls below, which use the m_admin session that start() opens.
    start();

    QString password;
    // The alphabet holds 25 + 24 + 8 = 57 characters, so bounded(57) gives 0 to 56 and never picks
    // the terminating null. None of them is a quote or backslash, so the password fits into the
    // SQL literal unescaped.
    for (int i = 0; i < 20; ++i)
        password += QLatin1Char(
            "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"[QRandomGenerator::global()->bounded(57)]);
    exec(QStringLiteral("CREATE DATABASE pawdesk CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci"));
    exec(QStringLiteral("CREATE USER 'pawdesk'@'%' IDENTIFIED BY '%1'").arg(password));
    exec(QStringLiteral("GRANT ALL PRIVILEGES ON pawdesk.* TO 'pawdesk'@'%'"));
    exec(QStringLiteral("CREATE TABLE pawdesk.hlavni (id INT AUTO_INCREMENT PRIMARY KEY, ZVIRE VARCHAR(50), "
                        "OTAZKA TEXT, ANO INT, NE INT, NEVIM INT, VOLATLEKARE CHAR(1))"));
    m_settings.server = m_address;
    m_settings.database = QStringLiteral("pawdesk");
    m_settings.userName = QStringLiteral("pawdesk");
    m_settings.password = password;
}

FaultServer::~FaultServer()
{
    // The watcher is joined first, because destroying a std::thread that is still joinable ends
    // the program.
    m_stopKiller = true;
    if (m_killer.joinable())
        m_killer.join();
    m_admin.reset();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(60000))
            m_server.kill();
        m_server.waitForFinished(60000);
    }
}

void FaultServer::start()
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    // A test that crashes takes its server with it.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The parent-death signal follows the thread that starts the process, so that thread must
    // outlive the server. Extra arguments come last because the later of two equal options wins.
    m_server.start(QStringLiteral("mariadbd"),
                   QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                               QStringLiteral("--tmpdir=") + m_dir.path(), QStringLiteral("--user=") + userName(),
                               QStringLiteral("--bind-address=") + m_address, QStringLiteral("--port=3306"),
                               QStringLiteral("--socket=") + m_socket,
                               QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("mysqld.pid")),
                               QStringLiteral("--skip-name-resolve"), QStringLiteral("--character-set-server=utf8mb4"),
                               QStringLiteral("--collation-server=utf8mb4_czech_ci"),
                               QStringLiteral("--innodb-buffer-pool-size=512M"),
                               QStringLiteral("--log-error=") + m_dir.filePath(QStringLiteral("error.log"))} +
                       m_extraArguments);
    if (!m_server.waitForStarted(60000))
        throw failure(QStringLiteral("mariadbd did not start"));
    // Ready once the administrator can connect; a server that ends meanwhile has failed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        try {
            reconnect();
            return;
        } catch (const std::runtime_error&) {
            if (m_server.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > until)
                throw failure(QStringLiteral("mariadbd did not come up; see ") +
                              m_dir.filePath(QStringLiteral("error.log")));
            // Serves as the pause between attempts and also lets QProcess notice an exit, which
            // the state check above relies on.
            m_server.waitForFinished(100);
        }
    }
}

// Opens a new root session over the Unix socket on each call; the caller owns it. Throws
// std::runtime_error on failure, which start() takes as "not ready yet".
db::MysqlPtr FaultServer::connectAdmin() const
{
    db::MysqlPtr mysql(mysql_init(nullptr));
    mysql_optionsv(mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray socket = QFile::encodeName(m_socket);
    if (!mysql_real_connect(mysql.get(), nullptr, "root", nullptr, nullptr, 0, socket.constData(), 0))
        throw failure(QStringLiteral("administrator connection failed: ") +
                      QString::fromUtf8(mysql_error(mysql.get())));
    return mysql;
}

void FaultServer::reconnect()
{
    m_admin = connectAdmin();
}

void FaultServer::exec(const QString& sql)
{
    TestDb::rowsOf(m_admin.get(), sql);
}

QList<QVariantList> FaultServer::rows(const QString& sql)
{
    return TestDb::rowsOf(m_admin.get(), sql);
}

// First column of the first row, or an invalid QVariant when the query returns nothing.
QVariant FaultServer::value(const QString& sql)
{
    const auto r = rows(sql);
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

// Arms one kill, replacing any earlier watcher. The pattern is a LIKE pattern put into the SQL as
// it is, so it must not contain a single quote; "UPDATE hlavni%" matches statements that begin
// with that text.
void FaultServer::killWhenSeen(const QString& pattern)
{
    m_stopKiller = true;
    if (m_killer.joinable())
        m_killer.join();
    m_stopKiller = false;
    m_killed = false;
    // Read here so that the thread never touches the QProcess object.
    const qint64 pid = m_server.processId();
    // A separate session, since one MySQL handle cannot serve two threads at once and m_admin
    // stays with the test.
    db::MysqlPtr watcher = connectAdmin();
    m_killer = std::thread([this, pid, watcher = std::move(watcher), pattern]() mutable {
        // The USER filter also keeps the watcher, which is logged in as root, from matching its
        // own query, whose text contains the pattern.
        const QByteArray sql = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                              "WHERE USER = 'pawdesk' AND INFO LIKE '%1'")
                                   .arg(pattern)
                                   .toUtf8();
        while (!m_stopKiller) {
            if (mysql_real_query(watcher.get(), sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
                return; // the server is gone already
            db::MysqlResultPtr r(mysql_store_result(watcher.get()));
            MYSQL_ROW row = r ? mysql_fetch_row(r.get()) : nullptr;
            // The count arrives as text: "0" means keep polling, "1" or more triggers the kill.
            // With 2 ms between polls, a shorter statement can slip by unseen.
            if (row && row[0] && QByteArray(row[0]) != "0") {
                m_killed = ::kill(pid_t(pid), SIGKILL) == 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

void FaultServer::killNow()
{
    // Joining first leaves this thread the sole writer of m_killed.
    m_stopKiller = true;
    if (m_killer.joinable())
        m_killer.join();
    m_killed = ::kill(pid_t(m_server.processId()), SIGKILL) == 0;
    m_server.waitForFinished(120000);
}

void FaultServer::restartAfterKill()
{
    m_stopKiller = true;
    if (m_killer.joinable())
        m_killer.join();
    // Covers a watcher that never saw its statement: m_killed is still false, so the server is
    // killed here and the restart follows a crash all the same.
    if (!m_killed && m_server.state() != QProcess::NotRunning)
        ::kill(pid_t(m_server.processId()), SIGKILL);
    m_admin.reset();
    // The old process must be gone before start(), since it holds the data folder and port, and
    // QProcess will not start while one is running.
    m_server.waitForFinished(120000);
    start();
}
