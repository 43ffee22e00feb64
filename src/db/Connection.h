#pragma once

#include "db/Error.h"
#include "db/MysqlPtr.h"
#include "db/Settings.h"

#include <QObject>

#include <functional>
#include <memory>

namespace db {

class StatementCache;
class StreamingList;

// The program's one connection to the database server. It connects only when asked. A connection
// that breaks (or times out) is marked lost, and the next statement opens a new one with the same
// session settings: the client library never reconnects by itself, and nothing is repeated.
class Connection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Connection)

public:
    static constexpr unsigned int Port = 3306;
    // Texts travel in full Unicode, so that what another program stored comes back unchanged; the
    // program itself lets users write only what the code page cp1250 holds (Cp1250::checkTyped).
    static constexpr const char* CharacterSet = "utf8mb4";

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    void setSettings(const Settings& settings) { m_settings = settings; }
    const Settings& settings() const { return m_settings; }

    // True from a successful open until it is closed, also while the connection is lost.
    bool Connected() const { return m_open; }
    // Opening raises the database error when it fails; closing drops the connection.
    void setConnected(bool connected);
    // The connection broke; the next command() connects again.
    bool lost() const { return m_lost; }
    // The host of the server list that answered, or empty.
    QString serverInUse() const { return m_serverInUse; }
    // The TLS cipher of the link as the client library holds it; empty when the link is not encrypted.
    QString cipher() const;
    // The server's id of the current session.
    unsigned long sessionId() const;

    // The live handle; raises the "not active" error when the connection is closed.
    st_mysql* handle() const;
    // The handle for a new statement: a lost connection is opened again first. A list whose rows are
    // still arriving fetches the rest first: the server answers one statement at a time.
    st_mysql* command();
    // Asked after each second that a write waits for a row another session holds locked, with the seconds
    // waited: false gives up at once; then asked with 0 once the wait is over, however it ended. Without
    // it, a write waits up to the settings' LockWaitTimeout.
    using LockWait = std::function<bool(int seconds)>;
    void setLockWait(LockWait wait) { m_lockWait = std::move(wait); }
    const LockWait& lockWait() const { return m_lockWait; }

    // The statements prepared on the current session (used only inside the data layer).
    StatementCache& statements() { return *m_statements; }

    // The list whose result is being read on demand, or none.
    void setStreaming(StreamingList* list) { m_streaming = list; }
    StreamingList* streaming() const { return m_streaming; }

    // Raises the current error of the handle, decoded from the connection's character set and
    // prefixed with what was being done. An error that means the connection broke marks it lost and is raised
    // as ConnectionLost.
    [[noreturn]] void raise(const QString& context = {});
    // The same for a statement handle; `sent`: the statement had been sent to the server.
    [[noreturn]] void raise(st_mysql_stmt* stmt, const QString& context = {}, bool sent = false);

    // Whether a client or server error code means that the connection is gone.
    static bool isLostConnection(unsigned int code);

    // Ends a connect that is waiting for a host: it raises ConnectCancelled. The attempt itself runs
    // out on its worker thread and is dropped.
    void cancelConnecting();

signals:
    void connectedChanged(bool connected);
    // A connect tries this host now (on a worker thread, while this thread handles events).
    void connecting(const QString& host);
    // The connect has ended, connected or not.
    void connectingEnded();
    // Another host of the server list answered.
    void serverInUseChanged(const QString& host);
    // A statement or a connect is about to block until the server answers.
    void waiting();

private:
    [[noreturn]] void fail(unsigned int code, const char* text, const QString& context, bool sent);
    // Connects to the first host of the list that answers; raises with every host's failure.
    MysqlPtr open(bool again);
    // One attempt on a worker thread; the events of this thread are handled meanwhile, user input
    // only while `input` (at start-up, where nothing else is open).
    MysqlPtr attempt(const QString& host, bool input, unsigned int& code, QString& message);
    void reconnect();

    Settings m_settings;
    LockWait m_lockWait;
    MysqlPtr m_mysql;
    // After m_mysql, so destroyed before it: the statements go before their session.
    std::unique_ptr<StatementCache> m_statements;
    bool m_open = false;
    bool m_lost = false;
    QString m_serverInUse;
    // Hosts that failed in this run: tried after the others.
    QStringList m_failedHosts;
    bool m_cancelling = false;
    StreamingList* m_streaming = nullptr;
};

} // namespace db
