// Two users on two nodes of a Galera cluster change the same entry at the same moment: the cluster
// refuses the later commit (certification), and the user whose change it was sees why, keeps the
// row pending, and saves it by trying again; where the other change was to the same column, saving
// again shows both values and writes nothing until the user chooses. The cluster is scripts/test's own
// (PAWDESK_TEST_CLUSTER_CONFIGS: one settings file for each node, separated by colons).
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/ConflictWindow.h"
#include "ui/DBGrid.h"
#include "windows/Unit1.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr int OtazkaColumn = 2;

} // namespace

class TestCluster final : public QObject
{
    Q_OBJECT

    std::vector<db::Settings> m_nodes;
    std::unique_ptr<BoxScript> m_boxes;
    std::unique_ptr<TestDb> m_other; // another user, on the second node

    db::Query* list() { return Form1->FDQuery1; }
    ui::DBGrid* grid() { return Form1->DBGrid1; }
    QVariantList stored(int id)
    {
        return m_other->rows(QStringLiteral("select OTAZKA, ZVIRE from hlavni where id = %1").arg(id)).value(0);
    }

private slots:
    void initTestCase()
    {
        const QString configs = qEnvironmentVariable("PAWDESK_TEST_CLUSTER_CONFIGS");
        QVERIFY2(!configs.isEmpty(), "PAWDESK_TEST_CLUSTER_CONFIGS is not set: run the tests through scripts/test");
        for (const QString& path : configs.split(QLatin1Char(':')))
            m_nodes.push_back(db::Settings::load(path));
        QVERIFY(m_nodes.size() >= 2);
        m_other = std::make_unique<TestDb>(m_nodes[1]);
        // What the program wrote on the first node is read only once this node has applied it.
        m_other->exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    }

    void init()
    {
        m_other->exec(QStringLiteral("drop trigger if exists slow"));
        m_other->exec(QStringLiteral("truncate table hlavni"));
        m_other->exec(QStringLiteral("insert into hlavni (ZVIRE, OTAZKA) values ('pes', 'Kašle "
                                     "pes?'), ('pes', 'Jděte k veterináři.')"));
        m_boxes = std::make_unique<BoxScript>();
        createWindows(m_nodes[0]);
    }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
        m_other->exec(QStringLiteral("drop trigger if exists slow"));
    }

    void simultaneousChangeOnAnotherNode_data()
    {
        QTest::addColumn<bool>("sameColumn");
        QTest::newRow("another column") << false;
        QTest::newRow("the same column") << true;
    }
    void simultaneousChangeOnAnotherNode()
    {
        QFETCH(bool, sameColumn);
        // The program's update of the text takes its time once it holds the row, so that the other
        // user's change of another column of the same entry, on the other node, comes in between.
        m_other->exec(QStringLiteral("create trigger slow before update on hlavni for each row "
                                     "begin if new.OTAZKA like '%!' then do sleep(60); end if; end"));
        const int id = m_other->value(QStringLiteral("select min(id) from hlavni")).toInt();

        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(0, OtazkaColumn));
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        typeKey(Qt::Key_Return);

        // The other user waits until the program's statement is in the trigger, then saves.
        std::atomic<bool> otherSaved = false;
        std::optional<std::string> otherFailed;
        std::thread other([&] {
            try {
                TestDb watch(m_nodes[0]);
                for (int i = 0; i < 600; ++i) {
                    if (watch
                            .value(QStringLiteral("select count(*) from information_schema.processlist where "
                                                  "state = 'User sleep' and info like 'do sleep%'"))
                            .toInt() > 0)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                TestDb mine(m_nodes[1]);
                mine.exec(sameColumn ? QStringLiteral("update hlavni set OTAZKA = 'Kašle kočka?' where id = %1").arg(id)
                                     : QStringLiteral("update hlavni set ZVIRE = 'kočka' where id = %1").arg(id));
                otherSaved = true;
            } catch (const std::exception& e) {
                otherFailed = e.what();
            }
        });
        typeKey(Qt::Key_Down);
        other.join();
        QVERIFY2(!otherFailed, otherFailed ? otherFailed->c_str() : "");
        QVERIFY(otherSaved);

        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY2(m_boxes->shown()[0].text.contains(QStringLiteral("another user changed the same entry at the same "
                                                                  "moment")),
                 qPrintable(m_boxes->shown()[0].text));
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        if (sameColumn) {
            QCOMPARE(stored(id), QVariantList({QStringLiteral("Kašle kočka?"), QStringLiteral("pes")}));
            // Saving again does not overwrite the other user's text unseen: the window shows both. The
            // trigger goes on the program's node, so that the change of the table is done there before
            // the program saves again.
            TestDb(m_nodes[0]).exec(QStringLiteral("drop trigger slow"));
            m_boxes->answer({ui::ConflictWindow::Overwrite});
            typeKey(Qt::Key_Down);
            QVERIFY2(m_boxes->shown().size() == 2, qPrintable(m_boxes->texts().join(QStringLiteral("\n----\n"))));
            const QString text = m_boxes->shown()[1].text;
            QVERIFY2(text.contains(QStringLiteral("jiný uživatel: „Kašle kočka?“")) &&
                         text.contains(QStringLiteral("vaše: „Kašle pes?!“")),
                     qPrintable(text));
            QCOMPARE(stored(id), QVariantList({QStringLiteral("Kašle pes?!"), QStringLiteral("pes")}));
            QCOMPARE(list()->state(), db::Query::State::Browse);
            return;
        }
        QCOMPARE(stored(id), QVariantList({QStringLiteral("Kašle pes?"), QStringLiteral("kočka")}));

        // Saved again, the change goes through, and the other user's column stays theirs.
        m_other->exec(QStringLiteral("drop trigger slow"));
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(stored(id), QVariantList({QStringLiteral("Kašle pes?!"), QStringLiteral("kočka")}));
    }
};

PAWDESK_GUI_TEST_MAIN(TestCluster)
#include "tst_cluster.moc"
