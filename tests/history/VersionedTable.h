#pragma once

#include "common/TestDb.h"

// The test table under the server's system versioning for as long as this lives, emptied first.
// Other tests empty the table with TRUNCATE, which a versioned table refuses, so the versioning (and
// the history with it) goes again at the end, also when the test fails.
class VersionedTable final
{
public:
    // The period's columns: the server's hidden row_start and row_end, or columns of their own names, as
    // an administrator may version the table by hand (visible to "select *").
    enum class Period { Hidden, Named };

    explicit VersionedTable(TestDb& db, const QStringList& texts = {}, Period period = Period::Hidden) : m_db(db)
    {
        unversion(db);
        db.reset(texts);
        db.exec(period == Period::Hidden
                    ? QStringLiteral("ALTER TABLE hlavni ADD SYSTEM VERSIONING")
                    : QStringLiteral("ALTER TABLE hlavni ADD COLUMN zacatek TIMESTAMP(6) GENERATED ALWAYS AS ROW "
                                     "START, ADD COLUMN konec TIMESTAMP(6) GENERATED ALWAYS AS ROW END, ADD PERIOD "
                                     "FOR SYSTEM_TIME(zacatek, konec), ADD SYSTEM VERSIONING"));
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
                .toInt() == 0)
            return;
        const QList<QVariantList> named = db.rows(
            QStringLiteral("select column_name from information_schema.columns where table_schema = database() and "
                           "table_name = 'hlavni' and generation_expression in ('ROW START', 'ROW END')"));
        if (named.isEmpty()) {
            db.exec(QStringLiteral("ALTER TABLE hlavni DROP SYSTEM VERSIONING"));
            return;
        }
        // Named period columns go with the versioning, which the server allows only while it lets ALTER
        // keep the history.
        db.exec(QStringLiteral("SET SESSION system_versioning_alter_history = KEEP"));
        db.exec(QStringLiteral("ALTER TABLE hlavni DROP COLUMN `%1`, DROP COLUMN `%2`, DROP PERIOD FOR SYSTEM_TIME, "
                               "DROP SYSTEM VERSIONING")
                    .arg(named[0].value(0).toString(), named[1].value(0).toString()));
        db.exec(QStringLiteral("SET SESSION system_versioning_alter_history = DEFAULT"));
    }

private:
    TestDb& m_db;
};
