#pragma once

#include "db/MysqlPtr.h"
#include "db/Settings.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <mysql.h>

#include <atomic>
#include <thread>

// A database server of the test's own, which it may kill and start again: mariadbd with its own data
// folder on PAWDESK_TEST_FAULT_DB_ADDRESS (default 127.0.0.20), port 3306, started with the flags of
// scripts/lib.sh. It holds the database "pawdesk" with the table hlavni and the user the program
// connects as.
class FaultServer final
{
public:
    // Throws std::runtime_error when the server cannot be set up. extraArguments go to mariadbd.
    explicit FaultServer(QStringList extraArguments = {});
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // What the program connects with.
    const db::Settings& settings() const { return m_settings; }

    // Kills the server with SIGKILL as soon as a statement of the program's user whose text is LIKE
    // `pattern` shows in the process list; runs on a thread of its own until then.
    void killWhenSeen(const QString& pattern);
    // Ends the killer (killing the server now if the statement never showed), waits for the server's
    // end and starts it again on the same data.
    void restartAfterKill();
    // Kills the server with SIGKILL now and waits for its end; restartAfterKill() starts it again.
    void killNow();
    // Whether the killer found the statement and killed the server.
    bool killed() const { return m_killed; }

    // The administrator's own session over the server's socket, in UTF-8.
    void exec(const QString& sql);
    QList<QVariantList> rows(const QString& sql);
    QVariant value(const QString& sql);
    // The same session, for holding a lock that another thread may release.
    MYSQL* session() { return m_admin.get(); }

    // A second administrator session for use on another thread.
    db::MysqlPtr connectAdmin() const;

private:
    void start();
    void reconnect();

    QTemporaryDir m_dir;
    QString m_address;
    QString m_socket;
    QStringList m_extraArguments;
    QProcess m_server;
    db::Settings m_settings;
    db::MysqlPtr m_admin;
    std::thread m_killer;
    std::atomic<bool> m_killed{false};
    std::atomic<bool> m_stopKiller{false};
};
