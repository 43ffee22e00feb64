// The program against a database server that fails for real: killed in the middle of a statement,
// holding a table lock, or refusing a write with a Czech message. The server is the test's own, so
// killing it leaves the other tests' server alone.
#include "db/Query.h"
#include "faults/FaultServer.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Application.h"
#include "ui/AutoSelectEdit.h"
#include "ui/Button.h"
#include "ui/DBCheckBox.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "windows/Unit1.h"
#include "windows/hledat.h"
#include "windows/otazka.h"

#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <thread>

namespace {
constexpr int OtazkaColumn = 2;
const QVariantList oldRow{QStringLiteral("Kašle pes?"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("N")};
const QVariantList newRow{QStringLiteral("Změněný text"), QStringLiteral("4"), QStringLiteral("3"),
                          QStringLiteral("A")};
} // namespace

class TestDbFaults final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultServer> m_server;
    std::unique_ptr<BoxScript> m_boxes;

    db::Query* row() { return Form1->FDQuery1; }

    void resetTable(int moreRows = 0)
    {
        m_server->exec(QStringLiteral("TRUNCATE TABLE pawdesk.hlavni"));
        m_server->exec(
            QStringLiteral("INSERT INTO pawdesk.hlavni (ZVIRE, OTAZKA, ANO, NE, VOLATLEKARE) VALUES "
                           "('pes', 'Kašle pes?', 2, 3, 'N'), ('pes', 'Jděte k veterináři.', NULL, NULL, 'A'), "
                           "('pes', 'Sledujte stav.', NULL, NULL, 'N'), ('pes', 'Dejte mu vodu.', NULL, NULL, 'N')"));
        if (moreRows > 0)
            m_server->exec(QStringLiteral("INSERT INTO pawdesk.hlavni (OTAZKA) SELECT CONCAT('řádek ', seq, ' ', "
                                          "REPEAT('x', 200)) FROM pawdesk.seq_1_to_%1")
                               .arg(moreRows));
    }
    QVariantList stored(int id)
    {
        return m_server
            ->rows(QStringLiteral("SELECT OTAZKA, ANO, NE, VOLATLEKARE FROM pawdesk.hlavni WHERE id = %1").arg(id))
            .value(0);
    }
    QVariantList pending()
    {
        QVariantList values;
        for (const char* column : {"OTAZKA", "ANO", "NE", "VOLATLEKARE"})
            values << row()->FieldByName(QLatin1String(column)).AsString();
        return values;
    }

    // The editor on row `index`, or on a new row; the close box ends it.
    void inEditor(int index, const std::function<void()>& whileOpen) { QVERIFY(::inEditor(index, whileOpen, true)); }

    // The text, the yes-link (to entry 4) and the doctor flag, as a user sets them in the editor.
    void changeInEditor()
    {
        Fotazka->DBMemo1->setPlainText(QStringLiteral("Změněný text"));
        QVERIFY(Fotazka->FDQuery12->Locate(QStringLiteral("id"), 4));
        m_boxes->answer({ui::mrOk});
        Fotazka->Button3->click();
        Fotazka->DBCheckBox1->click();
    }

    void lockTable() { m_server->exec(QStringLiteral("LOCK TABLES pawdesk.hlavni WRITE")); }
    // Writes wait; reads, such as the highest key that an insert notes first, go on.
    void lockTableForWrites() { m_server->exec(QStringLiteral("LOCK TABLES pawdesk.hlavni READ")); }

    void verifyDatabaseErrorShown()
    {
        QVERIFY(!m_boxes->shown().isEmpty());
        const ui::MessageRecord& box = m_boxes->shown().last();
        QCOMPARE(box.caption, ui::Application::instance()->Title());
        QVERIFY2(box.text.contains(QStringLiteral("se přerušilo")), qPrintable(box.text));
        QVERIFY2(box.details.contains(QRegularExpression(QStringLiteral("Lost connection|gone away"))),
                 qPrintable(box.details));
    }

private slots:
    void initTestCase() { m_server = std::make_unique<FaultServer>(); }

    void init() { m_boxes = std::make_unique<BoxScript>(); }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    void cleanupTestCase() { m_server.reset(); }

    // The server dies while a statement waits behind a lock. The error is shown, the program goes on,
    // the pending row keeps every value; after a restart the rows are wholly old or wholly new.
    void serverKilledDuringStatement_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("post") << "post";
        QTest::newRow("post of a new row") << "insert";
        QTest::newRow("delete") << "delete";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("open of a list") << "open";
    }
    void serverKilledDuringStatement()
    {
        QFETCH(QString, operation);
        resetTable();
        createWindows(m_server->settings());
        const bool inserting = operation == QLatin1String("insert");
        QVariantList expectedPending = newRow;
        if (inserting)
            expectedPending[2] = QString(); // a new row has no no-link

        inEditor(inserting ? -1 : 0, [&] {
            changeInEditor();
            m_boxes->clear();
            // An insert first reads the highest key, a post the entry its changed link names, a delete the
            // entries that link to the one deleted.
            if (inserting || operation == QLatin1String("delete") || operation == QLatin1String("post"))
                lockTableForWrites();
            else
                lockTable();
            if (operation == QLatin1String("post") || inserting) {
                m_server->killWhenSeen(inserting ? QStringLiteral("INSERT%") : QStringLiteral("UPDATE%"));
                Fotazka->Button1->click(); // "Uložit"
                QVERIFY(Fotazka->isVisible());
            } else if (operation == QLatin1String("delete")) {
                m_server->killWhenSeen(QStringLiteral("DELETE%"));
                QVERIFY(Fotazka->FDQuery12->Locate(QStringLiteral("id"), 3));
                Fotazka->DBGrid1->setFocus();
                m_boxes->answer({ui::mrOk});
                QTest::keyClick(Fotazka->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            } else if (operation == QLatin1String("refresh")) {
                m_server->exec(QStringLiteral("UNLOCK TABLES"));
                auto search = whenShown("TFhledat", [&] {
                    lockTable();
                    m_server->killWhenSeen(QStringLiteral("select id%"));
                    Fhledat->Edit1->setText(QStringLiteral("ve"));
                    const qsizetype boxes = m_boxes->shown().size();
                    Fhledat->Timer1->start();
                    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->shown().size() > boxes, 120000);
                    Fhledat->Button2->click();
                });
                Fotazka->Button5->click(); // "Vyhledat"
            } else {
                m_server->killWhenSeen(QStringLiteral("select id%"));
                auto search = whenShown("TFhledat", [&] { Fhledat->Button2->click(); });
                Fotazka->Button5->click(); // "Vyhledat": its list cannot be read
            }
            verifyDatabaseErrorShown();
            QVERIFY(m_server->killed());
            QCOMPARE(pending(), expectedPending);
        });
        QVERIFY(Form1->isVisible());
        QCOMPARE(row()->state(), inserting ? db::Query::State::Insert : db::Query::State::Edit);
        QCOMPARE(pending(), expectedPending);

        m_server->restartAfterKill();
        const QVariantList first = stored(1);
        QVERIFY2(first == oldRow, qPrintable(first.value(0).toString())); // never posted
        const int entries = m_server->value(QStringLiteral("SELECT COUNT(*) FROM pawdesk.hlavni")).toInt();
        if (inserting) {
            const auto added = m_server->rows(QStringLiteral("SELECT OTAZKA, ANO, NE, VOLATLEKARE FROM pawdesk.hlavni "
                                                             "WHERE id > 4"));
            QVERIFY(added.isEmpty() || (added.size() == 1 && added[0] == expectedPending));
        } else if (operation == QLatin1String("delete")) {
            QVERIFY(entries == 3 || (entries == 4 && stored(3).value(0) == QStringLiteral("Sledujte stav.")));
        } else {
            QCOMPARE(entries, 4);
        }
    }

    // The server dies while the main list is still arriving; the pending row's post needs the rest
    // of the list first.
    // The main list is read a page at a time, so rows remain on the server while the user works: the
    // server killed meanwhile is met by the next write, and by the next page, each with the error.
    void serverKilledWhileMainListHasRowsLeft()
    {
        resetTable(200000);
        createWindows(m_server->settings());
        QVERIFY(row()->canFetchMore());
        ui::DBGrid* grid = Form1->DBGrid1;
        QApplication::setActiveWindow(Form1);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, OtazkaColumn));
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        m_server->killNow();
        QVERIFY(m_server->killed());
        typeKey(Qt::Key_Down);
        verifyDatabaseErrorShown();
        QVERIFY(Form1->isVisible());
        QCOMPARE(row()->RecNo(), 0);
        QCOMPARE(row()->state(), db::Query::State::Edit);
        QCOMPARE(row()->FieldByName(QStringLiteral("OTAZKA")).AsString(), QStringLiteral("Kašle pes?!"));
        // The next page cannot come either: connecting again fails while the server is down. The rows
        // read so far stay.
        const int listed = row()->fetchedCount();
        m_boxes->clear();
        grid->scrollToBottom();
        QApplication::processEvents();
        QVERIFY(row()->canFetchMore());
        QCOMPARE(row()->fetchedCount(), listed);
        QVERIFY(!m_boxes->shown().isEmpty());
        QVERIFY2(m_boxes->shown().last().text.contains(QStringLiteral("příští akce to zkusí znovu")),
                 qPrintable(m_boxes->shown().last().text));
        QCOMPARE(row()->state(), db::Query::State::Edit);

        // Back up, the server sends the rows the view needs: at the bottom, the table's last ones.
        m_server->restartAfterKill();
        m_boxes->clear();
        grid->scrollToTop();
        QApplication::processEvents();
        grid->scrollToBottom();
        QApplication::processEvents();
        QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
        QVERIFY(row()->fetchedCount() > listed);
        QVERIFY(row()->text(row()->fetchedCount() - 1, OtazkaColumn).startsWith(QStringLiteral("řádek 200000 ")));
        QCOMPARE(stored(1), oldRow);
    }

    // Another session holds the table locked while the post runs: the post waits and completes once
    // the lock is released.
    void postWaitsForLock()
    {
        resetTable();
        createWindows(m_server->settings());
        inEditor(0, [&] {
            changeInEditor();
            m_boxes->clear();
            lockTable();
            std::thread unlock([this, watcher = m_server->connectAdmin()] {
                // The save's first statement that meets the lock: the check of the link it writes, or the update.
                const QByteArray sql = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'pawdesk' "
                                       "AND STATE LIKE 'Waiting for table%'";
                for (;;) {
                    if (mysql_real_query(watcher.get(), sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
                        break;
                    db::MysqlResultPtr r(mysql_store_result(watcher.get()));
                    MYSQL_ROW seen = r ? mysql_fetch_row(r.get()) : nullptr;
                    if (seen && seen[0] && QByteArray(seen[0]) != "0")
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                mysql_query(m_server->session(), "UNLOCK TABLES");
            });
            Fotazka->Button1->click(); // "Uložit" waits for the lock
            unlock.join();
            QVERIFY(m_boxes->shown().isEmpty());
            QVERIFY(!Fotazka->isVisible());
        });
        QCOMPARE(row()->state(), db::Query::State::Browse);
        QCOMPARE(stored(1), newRow);
    }

    // The server's error text travels in the connection's code page; the box shows its letters.
    void czechErrorFromTrigger()
    {
        resetTable();
        m_server->exec(QStringLiteral("CREATE TRIGGER pawdesk.odmitnuti BEFORE UPDATE ON pawdesk.hlavni FOR EACH ROW "
                                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Příliš žluťoučký kůň'"));
        createWindows(m_server->settings());
        inEditor(0, [&] {
            changeInEditor();
            m_boxes->clear();
            Fotazka->Button1->click();
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY2(m_boxes->shown()[0].text.contains(QStringLiteral("Příliš žluťoučký kůň")),
                     qPrintable(m_boxes->shown()[0].text));
            QVERIFY(Fotazka->isVisible());
        });
        m_server->exec(QStringLiteral("DROP TRIGGER pawdesk.odmitnuti"));
        QCOMPARE(row()->state(), db::Query::State::Edit);
        QCOMPARE(stored(1), oldRow);
    }
};

PAWDESK_GUI_TEST_MAIN(TestDbFaults)
#include "tst_dbfaults.moc"
