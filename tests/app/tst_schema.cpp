// The table's names in the program against the SQL that makes the table and the demo's sample: a
// column renamed in one place and not the other fails here, not in front of a user.
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "schema/Schema.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QStringList headerColumns()
{
    QStringList names;
    for (QLatin1String c : schema::columns)
        names << c;
    return names;
}

} // namespace

class TestSchema final : public QObject
{
    Q_OBJECT

private slots:
    // The test server's table was made by resources/schema.sql.
    void serverTableHasTheColumns()
    {
        TestDb db;
        QStringList names;
        for (const QVariantList& row :
             db.rows(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                    "database() AND TABLE_NAME = %1 ORDER BY ORDINAL_POSITION")
                         .arg(TestDb::quote(QString(schema::table)))))
            names << row.value(0).toString();
        QCOMPARE(names, headerColumns());
        // The paging key is the table's own key, given by the server.
        const QList<QVariantList> key =
            db.rows(QStringLiteral("SELECT COLUMN_KEY, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                   "database() AND TABLE_NAME = %1 AND COLUMN_NAME = %2")
                        .arg(TestDb::quote(QString(schema::table)), TestDb::quote(QString(schema::pagingKey))));
        QCOMPARE(key.size(), 1);
        QCOMPARE(key[0].value(0).toString(), QStringLiteral("PRI"));
        QVERIFY(key[0].value(1).toString().contains(QLatin1String("auto_increment")));
    }

    // The demo's sample fills every column, and flags each entry with one of the two values.
    void sampleUsesTheNames()
    {
        const QString sample = QString::fromUtf8(readFile(QStringLiteral(PAWDESK_SAMPLE_KB)));
        static const QRegularExpression insert(QStringLiteral("INSERT INTO (\\w+) \\(([^)]*)\\) VALUES"));
        const QRegularExpressionMatch m = insert.match(sample);
        QVERIFY2(m.hasMatch(), "the sample has no INSERT");
        QCOMPARE(m.captured(1), QString(schema::table));
        QCOMPARE(m.captured(2).split(QStringLiteral(", ")), headerColumns());
        static const QRegularExpression entry(QStringLiteral("^\\(.*, '(\\w*)'\\)[,;]$"),
                                              QRegularExpression::MultilineOption);
        int entries = 0;
        for (auto it = entry.globalMatch(sample); it.hasNext(); ++entries) {
            const QString flag = it.next().captured(1);
            QVERIFY2(flag == schema::flagYes || flag == schema::flagNo, qPrintable(flag));
        }
        QVERIFY(entries > 0);
        QCOMPARE(entries,
                 sample.count(QRegularExpression(QStringLiteral("^\\("), QRegularExpression::MultilineOption)));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
