// "Připojení": the connection window at a first run and from "Servis", the settings file it writes,
// "Vyzkoušet spojení" against the test server, and the password in the desktop's keyring. The test runs
// twice: with a Secret Service of its own on a private session bus (PAWDESK_TEST_KEYRING=1, see
// with-keyring.sh), and with no session bus at all, where the password falls back to the file.
// Passwords are compared with QVERIFY, never QCOMPARE, so that a failure does not print them.
#include "app/Startup.h"
#include "common/TestDb.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Keyring.h"
#include "db/Settings.h"
#include "db/SettingsWriter.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "windows/ConnectionWindow.h"
#include "windows/Unit1.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

bool withKeyring()
{
    return qEnvironmentVariable("PAWDESK_TEST_KEYRING") == u"1";
}

int mode(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a field's text as a user does: select all, type.
void retype(const QString& text)
{
    typeKey(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        typeKey(Qt::Key_Delete);
    else
        typeText(text);
}

// Fills the window from the focused server field on, by keys only: server, port, database, user,
// password, then the encryption mode by its place in the list.
void fillByKeys(const db::Settings& s, const QString& password)
{
    const db::Settings::Address a = *db::Settings::address(s.servers().first());
    retype(a.host);
    typeKey(Qt::Key_Tab);
    retype(QString::number(a.port));
    typeKey(Qt::Key_Tab);
    retype(s.database);
    typeKey(Qt::Key_Tab);
    retype(s.userName);
    typeKey(Qt::Key_Tab);
    retype(password);
    typeKey(Qt::Key_Tab);
    typeKey(Qt::Key_Home);
    for (int i = 0; i < int(s.sslMode); ++i)
        typeKey(Qt::Key_Down);
}

ConnectionWindow* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ConnectionWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

class TestConnectionWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The keyring is what is tested; a password from the environment would stand in for it.
        qunsetenv("PAWDESK_PASSWORD");
        if (withKeyring()) {
            QString why;
            QVERIFY2(db::Keyring::write(QStringLiteral("probe"), QStringLiteral("probe"), &why), qPrintable(why));
            db::Keyring::remove(QStringLiteral("probe"));
        }
    }

    // A first run without a settings file: the window filled by keys writes a private file in a private
    // folder, even under a umask that would let everyone read it, and start-up connects with it.
    void firstRunWritesTheFile()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk/pawdesk.ini"));
        const db::Settings test = TestDb::settings();
        bool windowSeen = false;
        bool mainConnected = false;
        auto watch = whenShown("ConnectionWindow", [&] {
            windowSeen = true;
            QCOMPARE(QApplication::focusWidget(), openWindow()->m_server);
            fillByKeys(test, test.password);
            // Enter in a field is OK.
            openWindow()->m_password->setFocus();
            typeKey(Qt::Key_Return);
        });
        struct MainWatch : QObject
        {
            bool* connected;
            explicit MainWatch(bool* c) : connected(c) {}
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show)
                    if (auto* main = qobject_cast<TForm1*>(o)) {
                        *connected = main->FDConnection1->Connected();
                        QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
                    }
                return false;
            }
        } mainWatch(&mainConnected);
        qApp->installEventFilter(&mainWatch);
        const mode_t before = ::umask(0);
        pawdesk::run(*ui::Application::instance(), {"pawdesk", "--config", ini});
        ::umask(before);
        qApp->removeEventFilter(&mainWatch);

        QVERIFY(windowSeen);
        QVERIFY(mainConnected);
        QCOMPARE(mode(ini), 0600);
        QCOMPARE(mode(dir.filePath(QStringLiteral("pawdesk"))), 0700);
        const QByteArray text = contents(ini);
        QCOMPARE(text.contains("PasswordStore=keyring"), withKeyring());
        QCOMPARE(text.contains("Password="), !withKeyring());
        const db::Settings saved = db::Settings::load(ini);
        QCOMPARE(saved.servers(), test.servers());
        QCOMPARE(saved.database, test.database);
        QCOMPARE(saved.userName, test.userName);
        QCOMPARE(saved.sslMode, test.sslMode);
        QVERIFY(saved.password == test.password);
        if (withKeyring())
            db::Keyring::remove(db::Keyring::entryName(saved.userName, saved.server, saved.database));
    }

    // Esc at a first run ends the program without a file and without a window.
    void firstRunCancelled()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        auto watch = whenShown("ConnectionWindow", [] { typeKey(Qt::Key_Escape); });
        QCOMPARE(pawdesk::run(*ui::Application::instance(), {"pawdesk", "--config", ini}), 0);
        QVERIFY(!QFile::exists(ini));
        QVERIFY(!Form1);
    }

    // "Vyzkoušet spojení" connects for real and says the outcome in the window, without the password.
    void tryConnection_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("said");
        QTest::newRow("right password") << true << QStringLiteral("Spojení funguje: ");
        QTest::newRow("wrong password") << false << QStringLiteral("Spojení se nepodařilo.");
    }
    void tryConnection()
    {
        QFETCH(bool, rightPassword);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        const db::Settings test = TestDb::settings();
        const QString password = rightPassword ? test.password : test.password + QStringLiteral("x");
        ConnectionWindow window(db::Settings{}, ini);
        window.show();
        QApplication::setActiveWindow(&window);
        window.m_server->setFocus();
        fillByKeys(test, password);
        QTest::mouseClick(window.m_test, Qt::LeftButton);
        QVERIFY2(window.m_result->text().startsWith(said), qPrintable(window.m_result->text()));
        QVERIFY(!window.m_result->text().contains(password));
        QVERIFY(window.isVisible());
        QVERIFY(!QFile::exists(ini));
    }

    // What OK refuses is said in the window, which stays open with the focus on the field to mend.
    void okRefusesIncompleteSettings_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("field");
        QTest::newRow("no server") << ""
                                   << "u"
                                   << "server";
        QTest::newRow("server with a space") << "db host"
                                             << "u"
                                             << "server";
        QTest::newRow("no user") << "db"
                                 << ""
                                 << "user";
    }
    void okRefusesIncompleteSettings()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, field);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        ConnectionWindow window(db::Settings{}, ini);
        window.show();
        QApplication::setActiveWindow(&window);
        window.m_server->setText(server);
        window.m_user->setText(user);
        QTest::mouseClick(window.m_ok, Qt::LeftButton);
        QVERIFY(window.isVisible());
        QVERIFY(!window.m_result->text().isEmpty());
        QCOMPARE(QApplication::focusWidget()->objectName(), field);
        QVERIFY(!QFile::exists(ini));
    }

    // "Servis" → "Připojení…" on a file an administrator wrote: "Zrušit" leaves it byte for byte; OK
    // changes only the window's keys, and keeps the comments, the other keys and [Update].
    void servisMenuKeepsTheAdministratorsFile()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        const db::Settings test = TestDb::settings();
        const QByteArray handWritten = "; written by hand\n[Connection]\nServer=" + test.server.toUtf8() +
                                       "\n# the account\nUser_Name=" + test.userName.toUtf8() +
                                       "\nPassword=" + test.password.toUtf8() + "\nDatabase=" + test.database.toUtf8() +
                                       "\nConnectTimeout=7\n\n[Update]\nUpdateHost=https://example.invalid/\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(handWritten);
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        createWindows(db::Settings::load(ini));
        QVERIFY(Form1 && Form1->FDConnection1->Connected());
        QCOMPARE(Form1->Pipojen1->text(), QStringLiteral("&Připojení…"));
        QVERIFY(Form1->Servis1->actions().contains(Form1->Pipojen1));

        auto cancel = whenShown("ConnectionWindow", [] { typeKey(Qt::Key_Escape); });
        Form1->Pipojen1->trigger();
        QCOMPARE(contents(ini), handWritten);

        BoxScript boxes;
        auto save = whenShown("ConnectionWindow", [] {
            ConnectionWindow* w = openWindow();
            QVERIFY(w->m_password->text().size() > 0);
            w->m_user->setFocus();
            retype(QStringLiteral("jiny"));
            QTest::mouseClick(w->m_ok, Qt::LeftButton);
        });
        Form1->Pipojen1->trigger();
        destroyWindows();

        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY2(boxes.shown()[0].text.contains(QStringLiteral("příštího spuštění")), qPrintable(boxes.texts()[0]));
        const QByteArray text = contents(ini);
        QVERIFY(text.startsWith("; written by hand\n[Connection]\n"));
        QVERIFY(text.contains("# the account\n"));
        QVERIFY(text.contains("\nConnectTimeout=7\n"));
        QVERIFY(text.contains("\n[Update]\nUpdateHost=https://example.invalid/\n"));
        QCOMPARE(text.count("User_Name="), 1);
        QCOMPARE(mode(ini), 0600);
        const db::Settings saved = db::Settings::load(ini);
        QCOMPARE(saved.userName, QStringLiteral("jiny"));
        QCOMPARE(saved.connectTimeout, 7);
        QCOMPARE(saved.passwordInKeyring, withKeyring());
        QVERIFY(saved.password == test.password);
        if (withKeyring())
            db::Keyring::remove(db::Keyring::entryName(saved.userName, saved.server, saved.database));
    }

    // Values the file's dialect would read otherwise are quoted, and read back as typed.
    void valuesReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("blanks around") << " a b ";
        QTest::newRow("quotes around") << "\"q\"";
        QTest::newRow("comment and key marks") << "p;#=\\x";
        QTest::newRow("Czech") << "žluťoučký";
    }
    void valuesReadBackAsWritten()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        db::Settings s;
        s.server = QStringLiteral("db.example");
        s.database = value;
        s.userName = value;
        s.password = value;
        db::SettingsWriter::save(ini, s);
        const db::Settings back = db::Settings::load(ini);
        QCOMPARE(back.database, value);
        QCOMPARE(back.userName, value);
        QVERIFY(back.password == value);
    }

    // A file that says the password is in the keyring, where the keyring has none or does not run, is
    // refused naming the file; one with both places is refused too.
    void keyringFileWithoutItsPassword_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("said");
        QTest::newRow("not in the keyring")
            << QByteArray("PasswordStore=keyring\n")
            << (withKeyring() ? QStringLiteral("není v klíčence") : QStringLiteral("klíčenka neodpovídá"));
        QTest::newRow("both") << QByteArray("PasswordStore=keyring\nPassword=x\n")
                              << QStringLiteral("both Password and PasswordStore");
        QTest::newRow("unknown store") << QByteArray("PasswordStore=wallet\n") << QStringLiteral("\"wallet\"");
    }
    void keyringFileWithoutItsPassword()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\nServer=db.example\nUser_Name=nikdo\n" + lines);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        try {
            db::Settings::load(ini);
            QFAIL("loaded");
        } catch (const db::Error& e) {
            QVERIFY2(e.message().contains(said) && e.message().contains(ini), qPrintable(e.message()));
        }
    }
};

PAWDESK_GUI_TEST_MAIN(TestConnectionWindow)
#include "tst_connectionwindow.moc"
