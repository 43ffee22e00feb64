#pragma once

#include "db/Statement.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace db {

class Connection;

// Inserts a new row so that a lost answer never saves it twice. Before the insert it notes the
// table's highest key and the session. When the connection breaks after the statement was sent,
// the next attempt first ends the old session on the server (so that its insert has happened or not,
// for good), then looks for a row above the noted key holding exactly the values sent: one such row
// is the insert's; none means it was not saved. When it cannot tell, it raises UncertainInsert.
class InsertOnce final
{
public:
    // Inserts (or finds) the row and returns its key; the row then holds `params` in `columns`.
    // table and column names already quoted.
    qlonglong run(Connection& connection, const QByteArray& table, const QByteArray& key,
                  const std::vector<QByteArray>& columns, const Statement::Params& params, const QString& context);
    // An earlier attempt's answer was lost.
    bool unanswered() const { return m_sent.has_value(); }
    // The user chose to insert the row anew.
    void forget() { m_sent.reset(); }

private:
    struct Sent
    {
        qlonglong keyBefore = 0;
        unsigned long session = 0;
        QString server;
        QByteArray table;
        QByteArray key;
        std::vector<QByteArray> columns;
        Statement::Params params;
    };
    std::optional<qlonglong> find(Connection& connection, const Sent& sent, const QString& context);

    std::optional<Sent> m_sent;
};

} // namespace db
