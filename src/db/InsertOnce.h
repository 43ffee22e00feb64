#pragma once

#include "db/Statement.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace db {

class Connection;

// Inserts a new row so that a lost answer never saves it twice. Before the insert it notes the
// table's highest key and the session: its id, the client's address as the server sees it, and the
// server's run (its start time), as ids start again after a restart. When the connection breaks after
// the statement was sent, the next attempt first ends the old session on the server, if the same run
// still has it (so that its insert has happened or not, for good), then looks for a row above the
// noted key equal byte for byte in every column to what the insert made: the values sent, and the
// defaults of the columns not sent. One such row is the insert's; none means it was not saved. When
// it cannot tell, it raises UncertainInsert.
class InsertOnce final
{
public:
    // Inserts (or finds) the row and returns its key; the row then holds `params` in `columns`.
    // table and column names already quoted; `database` and `tableName` as the server names them
    // (an empty database is the connection's).
    struct Table
    {
        QByteArray quoted;
        QByteArray database;
        QByteArray name;
    };
    qlonglong run(Connection& connection, const Table& table, const QByteArray& key,
                  const std::vector<QByteArray>& columns, const Statement::Params& params, const QString& context);
    // An earlier attempt's answer was lost.
    bool unanswered() const { return m_sent.has_value(); }
    // The user chose to insert the row anew.
    void forget() { m_sent.reset(); }

private:
    struct Sent
    {
        qlonglong keyBefore = 0;
        qulonglong session = 0;
        QByteArray clientAddress;
        qlonglong serverStart = 0;
        QString server;
        Table table;
        QByteArray key;
        std::vector<QByteArray> columns;
        Statement::Params params;
    };
    std::optional<qlonglong> find(Connection& connection, const Sent& sent, const QString& context);

    std::optional<Sent> m_sent;
};

} // namespace db
