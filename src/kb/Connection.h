#pragma once

#include "kb/Error.h"
#include "kb/MysqlPtr.h"
#include "kb/Settings.h"

#include <QObject>

namespace kb {

class StreamingList;

// The program's one connection to the database server. It connects only when asked, never
// reconnects by itself and sets no time-outs of its own.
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

    bool Connected() const { return m_mysql != nullptr; }
    // Opening raises the database error when it fails; closing drops the connection.
    void setConnected(bool connected);

    // The live handle; raises the "not active" error when the connection is closed.
    st_mysql* handle() const;
    // The handle for a new statement. A list whose rows are still arriving fetches the rest first:
    // the server answers one statement at a time.
    st_mysql* command();
    // The list whose result is being read on demand, or none.
    void setStreaming(StreamingList* list) { m_streaming = list; }
    StreamingList* streaming() const { return m_streaming; }

    // The current error of the handle, decoded from the connection's character set and prefixed with
    // what was being done; raise() throws it.
    Error error(const QString& context = {}) const;
    [[noreturn]] void raise(const QString& context = {}) const;

    // Database error text for a statement handle.
    [[noreturn]] static void raise(st_mysql_stmt* stmt, const QString& context = {});

signals:
    void connectedChanged(bool connected);

private:
    Settings m_settings;
    MysqlPtr m_mysql;
    StreamingList* m_streaming = nullptr;
};

} // namespace kb
