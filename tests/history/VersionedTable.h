#pragma once

#include "common/TestDb.h"

// The test table under the server's system versioning for as long as this lives, emptied first.
// Other tests empty the table with TRUNCATE, which a versioned table refuses, so the versioning (and
// the history with it) goes again at the end, also when the test fails.
class VersionedTable final
{
public:
    explicit VersionedTable(TestDb& db, const QStringList& texts = {}) : m_db(db)
    {
        unversion(db);
        db.reset(texts);
        db.exec(QStringLiteral("ALTER TABLE hlavni ADD SYSTEM VERSIONING"));
    }
    ~VersionedTable() { unversion(m_db); }
    VersionedTable(const VersionedTable&) = delete;
    VersionedTable& operator=(const VersionedTable&) = delete;

    // An entry whose text was "v1" 30 days ago, "v2" from 20 days ago and is "v3" since 5 days ago, by the
    // session's clock, which versioning follows; returns its id.
    int addAgedEntry()
    {
        m_db.exec(QStringLiteral("SET timestamp = unix_timestamp() - 30 * 86400"));
        const int id = m_db.insert(QStringLiteral("v1"));
        m_db.exec(QStringLiteral("SET timestamp = unix_timestamp() + 10 * 86400"));
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'v2' WHERE id = %1").arg(id));
        m_db.exec(QStringLiteral("SET timestamp = unix_timestamp() + 15 * 86400"));
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'v3' WHERE id = %1").arg(id));
        m_db.exec(QStringLiteral("SET timestamp = DEFAULT"));
        return id;
    }

    static void unversion(TestDb& db)
    {
        if (db.value(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                    "and table_name = 'hlavni' and table_type = 'SYSTEM VERSIONED'"))
                .toInt() > 0)
            db.exec(QStringLiteral("ALTER TABLE hlavni DROP SYSTEM VERSIONING"));
    }

private:
    TestDb& m_db;
};
