// What a user reads when start-up cannot go on, against the real test server: a Czech message that
// names the cause and the settings key to change, with the server's own words under "Podrobnosti";
// the missing table made on request or by "pawdesk --create-table", a table that cannot hold Czech
// warned of, and an option the program does not know.
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "windows/Unit1.h"
#include "windows/otazka.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString scratch = QStringLiteral("pawdesk_messages");

// A port that takes connections (the system completes them) and never says a word, as a hung host.
class SilentListener final
{
public:
    explicit SilentListener(const QString& address) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        socklen_t size = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(SilentListener)
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

struct Outcome
{
    int exitCode = -1;
    QString output;
    QString errors;
};

Outcome runProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PAWDESK_PASSWORD"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PAWDESK_PROGRAM), arguments);
    process.waitForFinished(-1);
    Outcome o;
    o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.output = QString::fromUtf8(process.readAllStandardOutput());
    o.errors = QString::fromUtf8(process.readAllStandardError());
    return o;
}

// The columns of a table as the server describes them: name, type, key, extra, collation.
QList<QVariantList> describe(TestDb& db, const QString& database)
{
    return db.rows(QStringLiteral("select column_name, column_type, column_key, extra, collation_name from "
                                  "information_schema.columns where table_schema = %1 and table_name = 'hlavni' "
                                  "order by ordinal_position")
                       .arg(TestDb::quote(database)));
}

} // namespace

class TestMessages final : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoxScript> m_boxes;
    std::unique_ptr<TestDb> m_admin;
    QTemporaryDir m_dir;

    // A database of the test's own, with the test user's rights, and settings that name it.
    db::Settings scratchDatabase(const QString& table = {})
    {
        m_admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(scratch));
        m_admin->exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(scratch));
        if (!table.isEmpty())
            m_admin->exec(QStringLiteral("CREATE TABLE %1.hlavni %2").arg(scratch, table));
        db::Settings s = TestDb::settings();
        m_admin->exec(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'%'").arg(scratch, s.userName));
        s.database = scratch;
        return s;
    }
    // A settings file for the program started as a process.
    QString writeSettings(const db::Settings& s)
    {
        const QString path = m_dir.filePath(QStringLiteral("pawdesk.ini"));
        if (!writeFile(path, QStringLiteral("[Connection]\nServer=%1\nDatabase=%2\nUser_Name=%3\nPassword=%4\n")
                                 .arg(s.server, s.database, s.userName, s.password)
                                 .toUtf8()))
            return {};
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QString host() { return db::Settings::address(TestDb::settings().server)->host; }

private slots:
    void initTestCase() { m_admin = std::make_unique<TestDb>(TestDb::Role::Admin); }
    void init() { m_boxes = std::make_unique<BoxScript>(); }
    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
        m_admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(scratch));
    }

    // Each refusal at start-up in one box: the Czech text names what to change and where, the details
    // hold the server's words with the error number, and the window goes no further.
    void startupRefusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QStringList>("details");
        const QString file = TestDb::settings().path;
        const QString user = TestDb::settings().userName;
        QTest::newRow("wrong password")
            << "wrong password"
            << QStringList{QStringLiteral("odmítl přihlášení uživatele „%1“").arg(user),
                           QStringLiteral("Opravte klíče User_Name a Password v sekci [Connection] souboru nastavení "
                                          "%1")
                               .arg(file)}
            << QStringList{"1045", "Access denied"};
        QTest::newRow("no password") << "no password" << QStringList{"heslo není zadáno", "Doplňte klíč Password", file}
                                     << QStringList{"1045", "No password was given"};
        QTest::newRow("unknown database")
            << "unknown database"
            << QStringList{"není databáze „pawdesk_chybi“", "Opravte klíč Database v sekci [Connection]", file,
                           "CREATE DATABASE `pawdesk_chybi` CHARACTER SET utf8mb4"}
            << QStringList{"[MariaDB] 104"};
        QTest::newRow("database left out")
            << "database left out" << QStringList{"Soubor nastavení klíč Database neuvádí"}
            << QStringList{"[MariaDB] 104"};
        QTest::newRow("closed port") << "closed port" << QStringList{"se nelze připojit", "na portu 1 ", "klíč Server"}
                                     << QStringList{"Can't connect"};
        QTest::newRow("silent listener") << "silent listener"
                                         << QStringList{"neodpověděl do 2 s", "klíč ConnectTimeout", file}
                                         << QStringList{"[MariaDB] 20"};
    }
    void startupRefusals()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, text);
        QFETCH(QStringList, details);
        db::Settings s = TestDb::settings();
        const SilentListener silent(host());
        if (fault == u"wrong password")
            s.password = QStringLiteral("nesprávné-heslo");
        else if (fault == u"no password")
            s.password.clear();
        else if (fault == u"unknown database" || fault == u"database left out") {
            s.database = QStringLiteral("pawdesk_chybi");
            s.databaseGiven = fault == u"unknown database";
        } else if (fault == u"closed port")
            s.server = host() + QStringLiteral(":1");
        else if (fault == u"silent listener") {
            QVERIFY(silent.port() > 0);
            s.server = QStringLiteral("%1:%2").arg(host()).arg(silent.port());
            s.connectTimeout = 2;
        }
        createWindows(s);
        // Start-up would end here; the fixture shows the main window all the same, whose list cannot open.
        QVERIFY(!m_boxes->shown().isEmpty());
        const ui::MessageRecord& box = m_boxes->shown().first();
        for (const QString& t : text)
            QVERIFY2(box.text.contains(t), qPrintable(box.text));
        for (const QString& d : details)
            QVERIFY2(box.details.contains(d), qPrintable(box.details));
        // English stays behind "Podrobnosti"; the password nowhere.
        QVERIFY2(!box.text.contains(QLatin1String("MariaDB")) && !box.text.contains(QLatin1String("Access")),
                 qPrintable(box.text));
        if (!s.password.isEmpty())
            QVERIFY(!box.text.contains(s.password) && !box.details.contains(s.password));
        QVERIFY(!Form1->FDConnection1->Connected());
        QVERIFY(!Fotazka);
    }

    // A refusal of a save the program explains, staged by a trigger that raises the server's own error:
    // the Czech text, the server's words under "Podrobnosti", and the typed text kept in the row.
    void saveRefusals_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("text");
        QTest::newRow("cluster node not ready")
            << 1047 << "WSREP has not yet prepared node for application use"
            << QStringLiteral("Uzel clusteru %1 není připraven (WSREP) a příkazy nepřijímá; nic nebylo uloženo.")
                   .arg(host());
        QTest::newRow("character the column cannot hold") << 1366 << "Incorrect string value for column OTAZKA at row 1"
                                                          << "Sloupec tabulky neumí uložit některý znak textu";
    }
    void saveRefusals()
    {
        QFETCH(int, code);
        QFETCH(QString, serverText);
        QFETCH(QString, text);
        TestDb db;
        db.reset({QStringLiteral("pes")});
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON hlavni FOR EACH ROW SIGNAL SQLSTATE 'HY000' "
                               "SET MYSQL_ERRNO = %1, MESSAGE_TEXT = '%2'")
                    .arg(code)
                    .arg(serverText));
        const auto drop = qScopeGuard([&] { db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse")); });
        createWindows();
        db::Query* list = Form1->FDQuery1;
        list->Edit();
        list->FieldByName(QStringLiteral("OTAZKA")).setAsString(QStringLiteral("pes č"));
        m_boxes->clear();
        Form1->Obnovit1->trigger();
        QCOMPARE(m_boxes->shown().size(), 1);
        const ui::MessageRecord& box = m_boxes->shown().first();
        QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
        QVERIFY2(box.details.contains(QStringLiteral("[MariaDB] %1: ").arg(code)), qPrintable(box.details));
        QCOMPARE(list->state(), db::Query::State::Edit);
        QCOMPARE(db.value(QStringLiteral("select OTAZKA from hlavni")).toString(), QStringLiteral("pes"));
        list->Cancel();
    }

    // A database without the table: start-up offers to make it, on Enter. "Vytvořit" makes it as the
    // administrator's command does and the window opens on it; "Konec" makes nothing and ends start-up.
    void missingTableIsOffered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Vytvořit") << int(ui::mrOk);
        QTest::newRow("Konec") << int(ui::mrCancel);
    }
    void missingTableIsOffered()
    {
        QFETCH(int, answer);
        const db::Settings s = scratchDatabase();
        m_boxes->answer({answer});
        createWindows(s);
        // Start-up would end here; the fixture shows the main window all the same, whose list cannot open.
        QVERIFY(!m_boxes->shown().isEmpty());
        const ui::MessageRecord& box = m_boxes->shown().first();
        QVERIFY2(box.text.startsWith(
                     QStringLiteral("V databázi „%1“ na serveru %2 není tabulka hlavni").arg(scratch, s.server)),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(QLatin1String("pawdesk --create-table")));
        QCOMPARE(box.buttons, QStringList({"Vytvořit", "Konec"}));
        QCOMPARE(box.defaultButton, QStringLiteral("Vytvořit"));
        TestDb db;
        if (answer == ui::mrOk) {
            QCOMPARE(describe(db, scratch), describe(db, TestDb::settings().database));
            QVERIFY(Form1->FDQuery1->Active());
            QCOMPARE(Form1->FDQuery1->RecordCount(), 0);
        } else {
            QCOMPARE(describe(db, scratch), QList<QVariantList>());
            QVERIFY(!Form1->FDConnection1->Connected());
            QVERIFY(!Fotazka);
        }
    }

    // "pawdesk --create-table" makes the table the test scripts make from resources/schema.sql, column
    // for column, in utf8mb4; run again, it leaves it as it is. Without the privilege it says whom to ask.
    void createTableCommand()
    {
        db::Settings s = scratchDatabase();
        const QString config = writeSettings(s);
        QVERIFY(!config.isEmpty());
        const Outcome made = runProgram({QStringLiteral("--create-table"), QStringLiteral("--config"), config});
        QCOMPARE(made.exitCode, 0);
        QVERIFY2(made.output.contains(QStringLiteral("The table hlavni was created in %1").arg(scratch)),
                 qPrintable(made.output + made.errors));
        TestDb db;
        const QList<QVariantList> columns = describe(db, scratch);
        QCOMPARE(columns.size(), 7);
        QCOMPARE(columns, describe(db, TestDb::settings().database));
        QCOMPARE(db.value(QStringLiteral("select table_collation from information_schema.tables where table_schema = "
                                         "%1 and table_name = 'hlavni'")
                              .arg(TestDb::quote(scratch)))
                     .toString(),
                 QStringLiteral("utf8mb4_czech_ci"));
        db.exec(QStringLiteral("insert into %1.hlavni (OTAZKA) values ('Kůň žere 🐴')").arg(scratch));

        const Outcome again = runProgram({QStringLiteral("--create-table"), QStringLiteral("--config"), config});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.output.contains(QLatin1String("exists already")), qPrintable(again.output));
        QCOMPARE(db.value(QStringLiteral("select OTAZKA from %1.hlavni").arg(scratch)).toString(),
                 QStringLiteral("Kůň žere 🐴"));

        m_admin->exec(QStringLiteral("DROP TABLE %1.hlavni").arg(scratch));
        m_admin->exec(QStringLiteral("REVOKE ALL PRIVILEGES ON %1.* FROM '%2'@'%'").arg(scratch, s.userName));
        m_admin->exec(QStringLiteral("GRANT SELECT, INSERT ON %1.* TO '%2'@'%'").arg(scratch, s.userName));
        const Outcome refused = runProgram({QStringLiteral("--create-table"), QStringLiteral("--config"), config});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains(QStringLiteral("nesmí v databázi „%1“ vytvářet tabulky").arg(scratch)),
                 qPrintable(refused.errors));
        QVERIFY(refused.errors.contains(QLatin1String("1142")));
        QCOMPARE(describe(db, scratch), QList<QVariantList>());
    }

    // A table whose text columns cannot hold Czech is warned of as it opens, with the statement that
    // converts it; cp1250 holds Czech and opens without a word.
    void charsetWarnedAtOpen_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<bool>("warned");
        QTest::newRow("latin1") << "latin1" << true;
        QTest::newRow("ascii") << "ascii" << true;
        QTest::newRow("cp1250") << "cp1250" << false;
        QTest::newRow("utf8mb4") << "utf8mb4" << false;
    }
    void charsetWarnedAtOpen()
    {
        QFETCH(QString, charset);
        QFETCH(bool, warned);
        const db::Settings s =
            scratchDatabase(QStringLiteral("(id INT AUTO_INCREMENT PRIMARY KEY, ZVIRE VARCHAR(50), OTAZKA TEXT, ANO "
                                           "INT, NE INT, NEVIM INT, VOLATLEKARE CHAR(1)) CHARACTER SET %1")
                                .arg(charset));
        createWindows(s);
        QVERIFY(Form1->FDQuery1->Active());
        if (!warned) {
            QCOMPARE(m_boxes->texts(), QStringList());
            return;
        }
        QCOMPARE(m_boxes->shown().size(), 1);
        const ui::MessageRecord& box = m_boxes->shown().first();
        QCOMPARE(box.icon, ui::MsgIcon::Warning);
        QVERIFY2(box.text.startsWith(QStringLiteral("Tabulka hlavni ukládá text ve znakové sadě %1, která neumí česká "
                                                    "písmena")
                                         .arg(charset)),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(QLatin1String("ALTER TABLE hlavni CONVERT TO CHARACTER SET utf8mb4;")));
        QCOMPARE(box.details, QStringLiteral("ZVIRE: %1\nOTAZKA: %1\nVOLATLEKARE: %1").arg(charset));
    }

    // The box itself: the server's words behind a Czech button, whole in the details' text.
    void detailsButtonIsCzech()
    {
        m_boxes.reset();
        QStringList buttons;
        QString details;
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            press.stop();
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                buttons << b->text();
            details = box->detailedText();
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->text() == u"OK")
                    b->click();
        });
        press.start(10);
        ui::MessageBoxes::show(QStringLiteral("pawDesk"), QStringLiteral("Spojení se přerušilo."), ui::MsgIcon::Stop,
                               ui::mbOK, QStringLiteral("[MariaDB] 2013: Lost connection"));
        QVERIFY2(buttons.contains(QStringLiteral("Podrobnosti…")), qPrintable(buttons.join(QLatin1Char('|'))));
        QCOMPARE(details, QStringLiteral("[MariaDB] 2013: Lost connection"));
    }

    // The window's start-up knows its options and Qt's; anything else is said with the usage, exit 2,
    // before any window or connection.
    void unknownOptionGivesUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("mistyped") << QStringList{"--confg", "x.ini"} << "--confg";
        QTest::newRow("after a known one") << QStringList{"-platform", "offscreen", "--scrrenshot"} << "--scrrenshot";
        QTest::newRow("a word") << QStringList{"pawdesk.ini"} << "pawdesk.ini";
    }
    void unknownOptionGivesUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, unknown);
        const Outcome o = runProgram(arguments);
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.output, QString());
        QVERIFY2(o.errors.startsWith(
                     QStringLiteral("pawdesk: unknown option %1\nUsage: pawdesk [--config FILE]").arg(unknown)),
                 qPrintable(o.errors));
        QVERIFY(o.errors.contains(QLatin1String("pawdesk --create-table [--config FILE]")));
    }
};

PAWDESK_GUI_TEST_MAIN(TestMessages)
#include "tst_messages.moc"
