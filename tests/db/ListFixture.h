#pragma once

#include "common/TestDb.h"
#include "db/Connection.h"
#include "db/Query.h"

#include <QStringList>

#include <mysql.h>

#include <memory>

using db::Query;

// A test server with the program's table, a connection to it, and ways to open lists and see what
// they hold.
class ListFixture
{
protected:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<db::Connection> m_conn;

    void connectToServer()
    {
        m_db = std::make_unique<TestDb>();
        m_conn = std::make_unique<db::Connection>();
        m_conn->setSettings(TestDb::settings());
        m_conn->setConnected(true);
    }
    // Three entries, and the connection open again if a test closed it.
    void resetTable()
    {
        if (!m_conn->Connected())
            m_conn->setConnected(true);
        m_db->reset({QStringLiteral("první"), QStringLiteral("druhá"), QStringLiteral("třetí")});
    }

    std::unique_ptr<Query> mainList()
    {
        auto q = std::make_unique<Query>(m_conn.get());
        q->SQL().Add(QStringLiteral("select * from hlavni"));
        return q;
    }
    std::unique_ptr<Query> orderedList()
    {
        auto q = mainList();
        q->SQL().Add(QStringLiteral("order by id"));
        return q;
    }
    std::unique_ptr<Query> pagedList(const QString& statement, const QString& key = QStringLiteral("id"))
    {
        auto q = std::make_unique<Query>(m_conn.get());
        q->SQL().Add(statement);
        q->setPagingKey(key);
        return q;
    }
    // Every value of every row the list holds, a row to a string.
    static QStringList held(Query& q)
    {
        QStringList rows;
        for (int r = 0; r < q.fetchedCount(); ++r) {
            QStringList values;
            for (int c = 0; c < q.FieldCount(); ++c)
                values << (q.isNull(r, c) ? QStringLiteral("<null>") : q.text(r, c));
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The list's rows, read the way a grid scrolled to the end reads them.
    static QStringList scrolled(Query& q)
    {
        while (q.canFetchMore())
            q.fetchMore();
        return held(q);
    }
    static QList<int> ids(Query& q)
    {
        QList<int> out;
        const int id = q.fieldIndex(QStringLiteral("id"));
        for (int r = 0; r < q.fetchedCount(); ++r)
            out << q.text(r, id).toInt();
        return out;
    }
    // 2500 entries with repeated texts, null texts and mixed case, so that sorting by text has ties.
    void fillMany(int rows = 2500)
    {
        m_db->reset();
        m_db->exec("insert into hlavni (ZVIRE, OTAZKA, ANO, NE) select elt(1 + seq % 3, 'pes', 'kočka', null), "
                   "case when seq % 97 = 0 then null when seq % 5 = 0 then 'stejný text' "
                   "else concat(elt(1 + seq % 4, 'Č', 'c', 'ch', 'C'), lpad(seq % 300, 3, '0')) end, "
                   "seq % 50, null from seq_1_to_" +
                   QString::number(rows));
    }
    // True when the program's connection has no result waiting to be read: a round trip then works.
    bool connectionIdle() { return mysql_ping(m_conn->handle()) == 0; }
};
