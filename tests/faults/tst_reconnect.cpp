// The program's connection breaking under it, as networks and servers break it: the server killed and
// started again, a relay in between dropping the connection or keeping it open and silent, the first
// server of a fail-over list gone. Each is driven as a user would, in the main grid and in the editor,
// and the value is checked on the server.
#include "app/Startup.h"
#include "common/TcpRelay.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "faults/FaultServer.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ConnectingWindow.h"
#include "ui/DBCheckBox.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "windows/Unit1.h"
#include "windows/otazka.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStatusBar>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace {
constexpr int OtazkaColumn = 2;
const QVariantList newRow{QStringLiteral("Změněný text"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("A")};

enum class Fault { ServerKilled, RelayDrops, RelayBlackHole, FirstServerDown };
enum class Place { Grid, Editor };
} // namespace

class TestReconnect final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultServer> m_server;
    // Both relays lead to the same server; the second stands for another node of a cluster.
    std::unique_ptr<TcpRelay> m_relay;
    std::unique_ptr<TcpRelay> m_otherNode;
    std::unique_ptr<BoxScript> m_boxes;

    db::Query* row() { return Form1->FDQuery1; }

    db::Settings settingsVia(const QString& server) const
    {
        db::Settings s = m_server->settings();
        s.server = server;
        // Short, so that a black hole ends soon.
        s.connectTimeout = 2;
        s.readTimeout = 2;
        s.writeTimeout = 2;
        return s;
    }

    void resetTable()
    {
        m_server->exec(QStringLiteral("TRUNCATE TABLE pawdesk.hlavni"));
        m_server->exec(
            QStringLiteral("INSERT INTO pawdesk.hlavni (ZVIRE, OTAZKA, ANO, NE, VOLATLEKARE) VALUES "
                           "('pes', 'Kašle pes?', 2, 3, 'N'), ('pes', 'Jděte k veterináři.', NULL, NULL, 'A'), "
                           "('pes', 'Sledujte stav.', NULL, NULL, 'N'), ('pes', 'Dejte mu vodu.', NULL, NULL, 'N')"));
    }
    QVariantList stored(int id)
    {
        return m_server
            ->rows(QStringLiteral("SELECT OTAZKA, ANO, NE, VOLATLEKARE FROM pawdesk.hlavni WHERE id = %1").arg(id))
            .value(0);
    }
    int entries() { return m_server->value(QStringLiteral("SELECT COUNT(*) FROM pawdesk.hlavni")).toInt(); }

    void verifyOneBox(const char* wording)
    {
        QCOMPARE(m_boxes->shown().size(), 1);
        const QString text = m_boxes->shown().first().text;
        QVERIFY2(text.contains(QString::fromUtf8(wording)), qPrintable(text));
        m_boxes->clear();
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<FaultServer>();
        const QString target = m_server->settings().server;
        const QStringList addresses = TcpRelay::testAddresses();
        QVERIFY(addresses.size() >= 2);
        m_relay = std::make_unique<TcpRelay>(addresses[0], target);
        m_otherNode = std::make_unique<TcpRelay>(addresses[1], target);
    }

    void init()
    {
        m_boxes = std::make_unique<BoxScript>();
        m_relay->setMode(TcpRelay::Mode::Pass);
        m_otherNode->setMode(TcpRelay::Mode::Pass);
        resetTable();
    }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    void cleanupTestCase()
    {
        m_relay.reset();
        m_otherNode.reset();
        m_server.reset();
    }

    // The connection breaks while a change is pending. The next write shows one box that says the
    // connection was lost and the next action reconnects; the row stays pending with its values. While
    // the server cannot be reached, each try says so and the row stays. Once it is back, the next Down
    // or "Uložit" writes the row: nothing is lost and nothing doubled.
    void faultWhilePending_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Place>("place");
        const std::pair<Fault, const char*> faults[] = {{Fault::ServerKilled, "server killed and restarted"},
                                                        {Fault::RelayDrops, "relay drops"},
                                                        {Fault::RelayBlackHole, "relay black-holes"},
                                                        {Fault::FirstServerDown, "first server of the list down"}};
        for (const auto& [fault, name] : faults) {
            QTest::addRow("%s, grid", name) << fault << Place::Grid;
            QTest::addRow("%s, editor", name) << fault << Place::Editor;
        }
    }
    void faultWhilePending()
    {
        QFETCH(Fault, fault);
        QFETCH(Place, place);
        const bool failOver = fault == Fault::FirstServerDown;
        createWindows(settingsVia(failOver ? m_otherNode->address() + QStringLiteral(", ") + m_relay->address()
                                           : m_relay->address()));
        QCOMPARE(Form1->FDConnection1->serverInUse(), failOver ? m_otherNode->address() : m_relay->address());

        const auto breakIt = [&] {
            switch (fault) {
            case Fault::ServerKilled:
                m_server->killNow();
                break;
            case Fault::RelayDrops:
                m_relay->setMode(TcpRelay::Mode::Drop);
                break;
            case Fault::RelayBlackHole:
                m_relay->setMode(TcpRelay::Mode::BlackHole);
                break;
            case Fault::FirstServerDown:
                m_otherNode->setMode(TcpRelay::Mode::Drop);
                break;
            }
        };
        const auto recover = [&] {
            if (fault == Fault::ServerKilled)
                m_server->restartAfterKill();
            else if (fault != Fault::FirstServerDown)
                m_relay->setMode(TcpRelay::Mode::Pass);
        };

        if (place == Place::Grid) {
            ui::DBGrid* grid = Form1->DBGrid1;
            QApplication::setActiveWindow(Form1);
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, OtazkaColumn));
            typeKey(Qt::Key_F2);
            typeKey(Qt::Key_End);
            typeText(QStringLiteral(" Ještě?"));
            breakIt();
            typeKey(Qt::Key_Down);
            verifyOneBox("Příští akce se připojí znovu");
            QCOMPARE(row()->RecNo(), 0);
            QCOMPARE(row()->state(), db::Query::State::Edit);
            QCOMPARE(row()->FieldByName(QStringLiteral("OTAZKA")).AsString(), QStringLiteral("Kašle pes? Ještě?"));
            if (!failOver) {
                typeKey(Qt::Key_Down);
                verifyOneBox("příští akce to zkusí znovu");
                QCOMPARE(row()->state(), db::Query::State::Edit);
            }
            recover();
            typeKey(Qt::Key_Down);
            QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
            QCOMPARE(row()->RecNo(), 1);
            QCOMPARE(row()->state(), db::Query::State::Browse);
            QCOMPARE(stored(1).value(0), QVariant(QStringLiteral("Kašle pes? Ještě?")));
        } else {
            QVERIFY(inEditor(0, [&] {
                Fotazka->DBMemo1->setPlainText(newRow[0].toString());
                Fotazka->DBCheckBox1->click();
                breakIt();
                Fotazka->Button1->click(); // "Uložit"
                verifyOneBox("Příští akce se připojí znovu");
                QVERIFY(Fotazka->isVisible());
                if (!failOver) {
                    Fotazka->Button1->click();
                    verifyOneBox("příští akce to zkusí znovu");
                    QVERIFY(Fotazka->isVisible());
                }
                QCOMPARE(row()->state(), db::Query::State::Edit);
                recover();
                Fotazka->Button1->click();
                QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
                QVERIFY(!Fotazka->isVisible());
            }));
            QCOMPARE(row()->state(), db::Query::State::Browse);
            QCOMPARE(stored(1), newRow);
        }
        QCOMPARE(entries(), 4);
        if (failOver) {
            QCOMPARE(Form1->FDConnection1->serverInUse(), m_relay->address());
            QVERIFY(Form1->windowTitle().contains(m_relay->address()));
        }
    }

    // The connection falls silent while the server still runs the insert (it waits for a lock), and
    // the server cannot tell that the program has gone. The next "Uložit" ends the old session first,
    // so that its insert can no longer land after the program looked; only then does it look, and it
    // inserts the row once. (A connection that is closed, the server notices itself.)
    void insertStillRunningOnTheServer_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("connection held silent") << true;
        QTest::newRow("connection dropped") << false;
    }
    void insertStillRunningOnTheServer()
    {
        QFETCH(bool, silent);
        createWindows(settingsVia(m_relay->address()));
        const unsigned long session = Form1->FDConnection1->sessionId();
        const auto alive = [this](unsigned long id) {
            return m_server
                       ->value(
                           QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id))
                       .toInt() > 0;
        };
        QVERIFY(inEditor(-1, [&] {
            Fotazka->DBMemo1->setPlainText(QStringLiteral("Čeká na zámek 4242"));
            // Reads go on, writes wait.
            m_server->exec(QStringLiteral("LOCK TABLES pawdesk.hlavni READ"));
            if (silent)
                m_relay->holdAfterForwarding("4242");
            else
                m_relay->dropAfterForwarding("4242");
            Fotazka->Button1->click(); // "Uložit"
            QVERIFY(m_relay->droppedAfterForwarding());
            verifyOneBox("Příští akce se připojí znovu");
            QVERIFY(alive(session));
            // The lock goes once the old session has gone, as the program ends it.
            std::atomic<bool> done{false};
            std::thread unlock([this, session, &done, watcher = m_server->connectAdmin()] {
                const QByteArray sql =
                    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + QByteArray::number(session);
                while (!done) {
                    if (mysql_real_query(watcher.get(), sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
                        break;
                    db::MysqlResultPtr r(mysql_store_result(watcher.get()));
                    MYSQL_ROW seen = r ? mysql_fetch_row(r.get()) : nullptr;
                    if (seen && seen[0] && QByteArray(seen[0]) == "0")
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                mysql_query(m_server->session(), "UNLOCK TABLES");
            });
            Fotazka->Button1->click();
            done = true;
            unlock.join();
            QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
            QVERIFY(!Fotazka->isVisible());
        }));
        m_server->exec(QStringLiteral("UNLOCK TABLES"));
        QVERIFY(!alive(session));
        QCOMPARE(
            m_server->value(QStringLiteral("SELECT COUNT(*) FROM pawdesk.hlavni WHERE OTAZKA LIKE '%4242'")).toInt(),
            1);
        QCOMPARE(entries(), 5);
    }

    // A delete whose answer was lost: the row is gone from the server but still listed. Deleting it
    // again connects anew and counts the row found gone as deleted, without an error. Deleting another
    // row instead, one that another user has deleted meanwhile, is not taken for the lost delete: it
    // fails the one-row check, and the row stays listed.
    void deleteWhoseAnswerIsLost_data()
    {
        QTest::addColumn<bool>("otherRow");
        QTest::newRow("the same row again") << false;
        QTest::newRow("another row, deleted by another user") << true;
    }
    void deleteWhoseAnswerIsLost()
    {
        QFETCH(bool, otherRow);
        m_server->exec(QStringLiteral("INSERT INTO pawdesk.hlavni (id, OTAZKA) VALUES (987654, 'Smazat'), "
                                      "(987655, 'Smaže jiný')"));
        m_server->exec(QStringLiteral("INSERT INTO pawdesk.hlavni (OTAZKA, ANO) VALUES ('Odkazuje', 987654)"));
        createWindows(settingsVia(m_relay->address()));
        QVERIFY(inEditor(0, [&] {
            db::Query* answers = Fotazka->FDQuery12;
            QVERIFY(answers->Locate(QStringLiteral("id"), 987654));
            Fotazka->DBGrid1->setFocus();
            // The key, bound as text, travels with the look for the entries that link to it, then with
            // the delete: the relay waits for it from the question that lists those entries on.
            m_boxes->setOnShown([&](const ui::MessageRecord& box) {
                if (box.text.startsWith(QStringLiteral("Na položku 987654")))
                    m_relay->dropAfterForwarding("987654");
            });
            m_boxes->answer({ui::mrOk, ui::mrOk});
            QTest::keyClick(Fotazka->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            m_boxes->setOnShown({});
            QVERIFY(m_relay->droppedAfterForwarding());
            QCOMPARE(m_boxes->shown().size(), 3); // the two questions, then the error
            QVERIFY2(m_boxes->shown().last().text.contains(QStringLiteral("Příští akce se připojí znovu")),
                     qPrintable(m_boxes->shown().last().text));
            m_boxes->clear();
            QCOMPARE(answers->FieldByName(QStringLiteral("id")).AsString(), QStringLiteral("987654"));
            QTRY_COMPARE_WITH_TIMEOUT(
                m_server->value(QStringLiteral("SELECT COUNT(*) FROM pawdesk.hlavni WHERE id = 987654")).toInt(), 0,
                60000);
            if (otherRow) {
                m_server->exec(QStringLiteral("DELETE FROM pawdesk.hlavni WHERE id = 987655"));
                QVERIFY(answers->Locate(QStringLiteral("id"), 987655));
            }
            // The question, and for the row still linked from another entry the list of its referrers.
            m_boxes->answer({ui::mrOk, ui::mrOk});
            QTest::keyClick(Fotazka->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            if (otherRow) {
                // The question, then word that another user deleted it; the list drops it too.
                QCOMPARE(m_boxes->shown().size(), 2);
                QVERIFY2(m_boxes->shown().last().text.contains(QStringLiteral("už mezitím smazal jiný uživatel")),
                         qPrintable(m_boxes->shown().last().text));
                QVERIFY(!answers->Locate(QStringLiteral("id"), 987655));
                return;
            }
            QCOMPARE(m_boxes->shown().size(), 2); // only the two questions
            QVERIFY(!answers->Locate(QStringLiteral("id"), 987654));
        }));
        QCOMPARE(entries(), otherRow ? 5 : 6);
    }

    // Start-up with the first host of the list black-holed: while the program waits for it, a small
    // window names the host, and "Zrušit" ends start-up with exit code 1 and no box.
    void startupWaitsInAWindow()
    {
        m_relay->setMode(TcpRelay::Mode::BlackHole);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        const db::Settings direct = m_server->settings();
        QVERIFY(writeFile(ini, QStringLiteral("[Connection]\nServer=%1, %2\nUser_Name=%3\nPassword=%4\n"
                                              "ConnectTimeout=3\n")
                                   .arg(m_relay->address(), direct.server, direct.userName, direct.password)
                                   .toUtf8()));
        QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
        struct Watch : QObject
        {
            QStringList texts;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() != QEvent::Show)
                    return false;
                if (auto* window = qobject_cast<ui::ConnectingWindow*>(o)) {
                    texts << window->text();
                    QMetaObject::invokeMethod(window->cancelButton(), &QPushButton::click, Qt::QueuedConnection);
                } else if (auto* main = qobject_cast<TForm1*>(o)) {
                    // Not cancelled: end the program rather than wait in its loop.
                    QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
                }
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        const int code = pawdesk::run(*ui::Application::instance(), {"pawdesk", "--config", ini});
        qApp->removeEventFilter(&watch);
        QCOMPARE(code, 1);
        QCOMPARE(watch.texts, QStringList{QStringLiteral("Připojuji k serveru %1 …").arg(m_relay->address())});
        QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
        QVERIFY(!Form1);
    }

    // A reconnect tries the host in use first, and a host that failed in this run after the others.
    // While it waits, the busy cursor stays and the main window's status line names the host.
    void reconnectNamesTheHostAndTriesAFailedOneLast()
    {
        const QString a = m_relay->address(), b = m_otherNode->address(), c = m_server->settings().server;
        createWindows(settingsVia(QStringList{a, b, c}.join(QStringLiteral(", "))));
        QStringList tried, status;
        QList<int> cursors;
        connect(Form1->FDConnection1, &db::Connection::connecting, this, [&](const QString& host) {
            tried << host;
            status << Form1->statusBar()->currentMessage();
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursors << (cursor ? int(cursor->shape()) : -1);
        });
        const auto save = [this](const QString& text) {
            try {
                row()->Edit();
                row()->FieldByName(QStringLiteral("OTAZKA")).setAsString(text);
                row()->Post();
                return QString();
            } catch (const db::Error& e) {
                return e.message();
            }
        };
        QCOMPARE(save(QStringLiteral("jedna")), QString());
        m_relay->setMode(TcpRelay::Mode::Drop);
        QVERIFY(save(QStringLiteral("dva")).contains(QStringLiteral("Příští akce se připojí znovu")));
        QCOMPARE(save(QStringLiteral("dva")), QString());
        QCOMPARE(tried, (QStringList{a, b}));
        QCOMPARE(status, (QStringList{QStringLiteral("Připojuji k serveru %1 …").arg(a),
                                      QStringLiteral("Připojuji k serveru %1 …").arg(b)}));
        m_relay->setMode(TcpRelay::Mode::Pass);
        m_otherNode->setMode(TcpRelay::Mode::Drop);
        tried.clear();
        QVERIFY(save(QStringLiteral("tři")).contains(QStringLiteral("Příští akce se připojí znovu")));
        QCOMPARE(save(QStringLiteral("tři")), QString());
        QCOMPARE(tried, (QStringList{b, c}));
        QCOMPARE(cursors, QList<int>(cursors.size(), int(Qt::WaitCursor)));
        QCOMPARE(Form1->statusBar()->currentMessage(), QString());
        QCOMPARE(stored(1).value(0).toString(), QStringLiteral("tři"));
    }

    // Every statement shows the busy cursor while it waits for the server, until the program is idle.
    void busyCursorWhileWaiting()
    {
        createWindows(settingsVia(m_relay->address()));
        QList<int> shapes;
        connect(Form1->FDConnection1, &db::Connection::waiting, this, [&shapes] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapes << (cursor ? int(cursor->shape()) : -1);
        });
        ui::DBGrid* grid = Form1->DBGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, OtazkaColumn));
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        typeKey(Qt::Key_Down);
        QVERIFY(m_boxes->shown().isEmpty());
        QVERIFY(!shapes.isEmpty());
        QCOMPARE(shapes, QList<int>(shapes.size(), int(Qt::WaitCursor)));
        QTRY_VERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(stored(1).value(0), QVariant(QStringLiteral("Kašle pes?!")));
    }

    // The connection breaks after a new row was sent, before its answer came back. The next "Uložit"
    // looks on the server for a row equal in every column, byte for byte, to the one the insert made,
    // and takes its key: a saved row is not inserted twice, and one that was not saved is inserted. A
    // colleague's row that differs only in case, accents, trailing blanks or the animal is never taken
    // for the user's. When a colleague added the very same values meanwhile, the program cannot tell
    // which row is the user's: it asks, and only on OK does the next "Uložit" insert the row anew.
    void insertWhoseAnswerIsLost_data()
    {
        QTest::addColumn<bool>("saved");              // the insert reached the server before the break
        QTest::addColumn<QString>("colleagueAnimal"); // ZVIRE of the colleague's row (null when empty)
        QTest::addColumn<QString>("colleagueText");   // OTAZKA of the colleague's row; empty: no such row
        QTest::addColumn<int>("answer");              // to the question whether to save anew; 0: not asked
        const QString same = QStringLiteral("Nová otázka 7319");
        QTest::newRow("saved, found") << true << QString() << QString() << 0;
        QTest::newRow("not saved, inserted") << false << QString() << QString() << 0;
        QTest::newRow("a twin added meanwhile, inserted anew") << true << QString() << same << int(ui::mrOk);
        QTest::newRow("a twin added meanwhile, kept unsaved") << true << QString() << same << int(ui::mrCancel);
        QTest::newRow("saved, a colleague's row in capitals")
            << true << QString() << QStringLiteral("NOVÁ OTÁZKA 7319") << 0;
        QTest::newRow("not saved, a colleague's row in capitals")
            << false << QString() << QStringLiteral("NOVÁ OTÁZKA 7319") << 0;
        QTest::newRow("not saved, a colleague's row without accents")
            << false << QString() << QStringLiteral("Nova otazka 7319") << 0;
        QTest::newRow("not saved, a colleague's row with trailing blanks")
            << false << QString() << QStringLiteral("Nová otázka 7319  ") << 0;
        QTest::newRow("not saved, a colleague's row for another animal")
            << false << QStringLiteral("králík") << same << 0;
    }
    void insertWhoseAnswerIsLost()
    {
        QFETCH(bool, saved);
        QFETCH(QString, colleagueAnimal);
        QFETCH(QString, colleagueText);
        QFETCH(int, answer);
        createWindows(settingsVia(m_relay->address()));
        const QString text = QStringLiteral("Nová otázka 7319");
        const QString ours = QStringLiteral("SELECT COUNT(*) FROM pawdesk.hlavni WHERE OTAZKA LIKE '%7319%'");
        qlonglong colleagueId = 0;
        QVERIFY(inEditor(-1, [&] {
            Fotazka->DBMemo1->setPlainText(text);
            // The digits travel alike in every character set; only the insert's values carry them.
            if (saved)
                m_relay->dropAfterForwarding("7319");
            else
                m_relay->dropBeforeForwarding("7319");
            Fotazka->Button1->click(); // "Uložit"
            QVERIFY(m_relay->droppedAfterForwarding());
            verifyOneBox("Příští akce se připojí znovu");
            QCOMPARE(row()->state(), db::Query::State::Insert);
            // The server saves it (once it has read the statement the relay passed on).
            if (saved)
                QTRY_COMPARE_WITH_TIMEOUT(m_server->value(ours).toInt(), 1, 60000);
            else
                QCOMPARE(m_server->value(ours).toInt(), 0);
            if (!colleagueText.isEmpty()) {
                m_server->exec(QStringLiteral("INSERT INTO pawdesk.hlavni (ZVIRE, OTAZKA) VALUES (%1, '%2')")
                                   .arg(colleagueAnimal.isEmpty()
                                            ? QStringLiteral("NULL")
                                            : QLatin1Char('\'') + colleagueAnimal + QLatin1Char('\''),
                                        colleagueText));
                colleagueId = m_server->value(QStringLiteral("SELECT MAX(id) FROM pawdesk.hlavni")).toLongLong();
            }
            if (answer) {
                m_boxes->answer({answer});
                Fotazka->Button1->click();
                verifyOneBox("nelze zjistit, zda ji server uložil");
                QCOMPARE(row()->state(), db::Query::State::Insert);
                QVERIFY(Fotazka->isVisible());
                if (answer == ui::mrCancel) {
                    // Asked again, and again nothing is inserted.
                    m_boxes->answer({ui::mrCancel});
                    Fotazka->Button1->click();
                    verifyOneBox("nelze zjistit, zda ji server uložil");
                    QCOMPARE(row()->state(), db::Query::State::Insert);
                    return;
                }
            }
            Fotazka->Button1->click();
            QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
            QVERIFY(!Fotazka->isVisible());
        }));
        const QList<QVariantList> ids =
            m_server->rows(QStringLiteral("SELECT id FROM pawdesk.hlavni WHERE OTAZKA LIKE '%7319%' ORDER BY id"));
        if (answer == ui::mrCancel) {
            QCOMPARE(ids.size(), 2);
            return;
        }
        QCOMPARE(row()->state(), db::Query::State::Browse);
        const bool insertedAgain = !saved || answer == ui::mrOk;
        QCOMPARE(ids.size(), 1 + int(colleagueId != 0) + int(saved && answer == ui::mrOk));
        const QString userId = insertedAgain ? ids.last().value(0).toString() : ids.first().value(0).toString();
        QCOMPARE(row()->FieldByName(QStringLiteral("id")).AsString(), userId);
        QCOMPARE(stored(userId.toInt()).value(0).toString(), text);
        if (colleagueId) {
            QVERIFY(userId.toLongLong() != colleagueId);
            QCOMPARE(m_server->value(QStringLiteral("SELECT OTAZKA FROM pawdesk.hlavni WHERE id = %1").arg(colleagueId))
                         .toString(),
                     colleagueText);
        }
    }

    // The server restarts after an insert's answer was lost, and its session ids start again: the
    // lost session's id now belongs to a colleague's session, or to the program's own new one. The
    // old session went with the restart, so the next "Uložit" ends no session: the colleague works
    // on, the program's own session is not killed under it, and the row is inserted once.
    void restartedServerReusesTheSessionId_data()
    {
        QTest::addColumn<bool>("colleague");
        QTest::newRow("a colleague's session") << true;
        QTest::newRow("the program's own new session") << false;
    }
    void restartedServerReusesTheSessionId()
    {
        QFETCH(bool, colleague);
        const db::Settings direct = m_server->settings();
        const auto session = [&direct] {
            db::MysqlPtr m(mysql_init(nullptr));
            const QByteArray host = direct.server.toUtf8(), user = direct.userName.toUtf8(),
                             password = direct.password.toUtf8(), database = direct.database.toUtf8();
            if (!mysql_real_connect(m.get(), host.constData(), user.constData(), password.constData(),
                                    database.constData(), db::Connection::Port, nullptr, 0))
                return db::MysqlPtr();
            return m;
        };
        // Ids that a restarted server reaches again soon.
        for (int i = 0; i < 10; ++i)
            QVERIFY(session());
        createWindows(settingsVia(m_relay->address()));
        const unsigned long lostId = Form1->FDConnection1->sessionId();
        db::MysqlPtr colleagues;
        QVERIFY(inEditor(-1, [&] {
            Fotazka->DBMemo1->setPlainText(QStringLiteral("Po restartu 5521"));
            m_relay->dropBeforeForwarding("5521");
            Fotazka->Button1->click(); // "Uložit"
            QVERIFY(m_relay->droppedAfterForwarding());
            verifyOneBox("Příští akce se připojí znovu");
            m_server->killNow();
            m_server->restartAfterKill();
            // Sessions of the same account, until the next one takes the lost id.
            for (;;) {
                db::MysqlPtr s = session();
                QVERIFY(s);
                const unsigned long id = mysql_thread_id(s.get());
                QVERIFY2(id < lostId, "the restarted server is past the lost session's id");
                if (id + 1 == lostId)
                    break;
            }
            if (colleague) {
                colleagues = session();
                QCOMPARE(mysql_thread_id(colleagues.get()), lostId);
            }
            Fotazka->Button1->click();
            QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
            QVERIFY(!Fotazka->isVisible());
        }));
        if (colleague)
            QCOMPARE(mysql_query(colleagues.get(), "SELECT 1"), 0);
        else
            QCOMPARE(Form1->FDConnection1->sessionId(), lostId);
        QCOMPARE(
            m_server->value(QStringLiteral("SELECT COUNT(*) FROM pawdesk.hlavni WHERE OTAZKA LIKE '%5521'")).toInt(),
            1);
    }
};

PAWDESK_GUI_TEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
