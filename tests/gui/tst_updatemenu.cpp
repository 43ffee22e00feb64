// "Kontrola nové verze" from the main window's menu, against a real HTTP server on loopback.
#include "common/TestDb.h"
#include "common/TestHttpServer.h"
#include "common/TestSupport.h"
#include "common/WriteProtectedFolder.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Button.h"
#include "ui/DownloadProgressDialog.h"
#include "update/UniqueFd.h"
#include "windows/Unit1.h"
#include "windows/otazka.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The lines that action writes to standard error, whose descriptor points at a file meanwhile.
QStringList standardErrorLinesOf(const std::function<void()>& action)
{
    QTemporaryFile capture;
    if (!capture.open())
        return {QStringLiteral("(standard error cannot be captured)")};
    std::fflush(stderr);
    const update::UniqueFd saved(update::FdCloser::pointer(::dup(STDERR_FILENO)));
    if (!saved || ::dup2(capture.handle(), STDERR_FILENO) < 0)
        return {QStringLiteral("(standard error cannot be captured)")};
    action();
    std::fflush(stderr);
    ::dup2(saved.get().fd, STDERR_FILENO);
    return QString::fromLocal8Bit(readFile(capture.fileName())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Watches for a progress window while the check runs (its calls keep the event loop going): keeps
// each new text of its figures and, when asked, once it has seen that many texts, clicks at "Přidat"
// in the main window and then at "Zrušit", both through the window system as a user would.
class ProgressWatch final : public QObject
{
public:
    explicit ProgressWatch(int cancelAtFigures = 0) : m_cancelAt(cancelAtFigures)
    {
        qApp->installEventFilter(this);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ProgressWatch::look);
        m_timer.start();
    }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    bool shown() const { return m_shown; }
    const QStringList& figures() const { return m_figures; }
    // The title of the window at each look that found one open.
    const QStringList& titles() const { return m_titles; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<ui::DownloadProgressDialog*>(watched))
            m_shown = true;
        return false;
    }

private:
    void look()
    {
        auto* dialog = qobject_cast<ui::DownloadProgressDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        const QString text = dialog->findChild<QLabel*>(QStringLiteral("figures"))->text();
        if (m_figures.isEmpty() || m_figures.last() != text)
            m_figures << text;
        m_titles << dialog->windowTitle();
        if (m_cancelAt == 0 || m_figures.size() < m_cancelAt)
            return;
        m_timer.stop();
        clickAt(Form1->Button1);
        clickAt(dialog->cancelButton());
    }

    static void clickAt(QWidget* widget)
    {
        QWindow* window = widget->window()->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), widget->rect().center()));
    }

    int m_cancelAt;
    bool m_shown = false;
    QStringList m_figures;
    QStringList m_titles;
    QTimer m_timer;
};

// The bytes received in each text of the progress window's figures.
QList<qint64> receivedIn(const QStringList& figures)
{
    static const QRegularExpression count(QStringLiteral("^Staženo (\\d+) "));
    QList<qint64> received;
    for (const QString& text : figures)
        received << count.match(text).captured(1).toLongLong();
    return received;
}

} // namespace

class TestUpdateMenu final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<BoxScript> m_boxes;
    QTemporaryDir m_keys;
    // The temporary folder of this run: the installers' private copies go with it.
    QTemporaryDir m_temporary;
    std::optional<QTemporaryDir> m_folder;
    QByteArray m_installer;
    QString m_marker;
    pawdesk::Configuration m_configuration;

    // Starts the windows again as the program would with the update settings changed so.
    void restartWith(const std::function<void(update::UpdateSettings&)>& change)
    {
        destroyWindows();
        change(m_configuration.update);
        createWindows(m_configuration);
    }

    void check(const QString& expectedText)
    {
        m_boxes->clear();
        Form1->Kontrolanovverze1->trigger();
        QCOMPARE(m_boxes->texts(), QStringList{expectedText});
    }

private slots:
    void initTestCase()
    {
        clearProxyEnvironment();
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
        m_db = std::make_unique<TestDb>();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(runProgram(QStringLiteral("minisign"), {"-G", "-W", "-p", "k.pub", "-s", "k.key"}, m_keys.path()));
        m_marker = m_keys.filePath(QStringLiteral("started"));
        // The installer also lists the descriptors it was started with.
        const QByteArray payload = QStringLiteral("#!/bin/sh\nls -l /proc/self/fd > '%1.fds'\n"
                                                  "echo \"${PAWDESK_PASSWORD-none}\" > '%1.env'\n"
                                                  "pwd > '%1.tmp' && mv '%1.tmp' '%1'\nexit 0\n")
                                       .arg(m_marker)
                                       .toUtf8();
        QVERIFY(writeFile(m_keys.filePath(QStringLiteral("payload")), payload));
        QVERIFY(runProgram(QStringLiteral(PAWDESK_SIGN_INSTALLER),
                           {m_keys.filePath("k.key"), m_keys.filePath("payload"), m_keys.filePath("signed"),
                            QStringLiteral("2030-01-01 00:00:00")},
                           m_keys.path()));
        m_installer = readFile(m_keys.filePath(QStringLiteral("signed")));
        QVERIFY(m_installer.endsWith("PAWDSIG1"));
    }

    void init()
    {
        m_db->reset({QStringLiteral("x")});
        m_folder.emplace();
        m_server->removeFile(QStringLiteral("soubory/setuppawd.ver"));
        m_server->removeFile(QStringLiteral("soubory/setuppawd.exe"));
        QFile::remove(m_marker);
        QFile::remove(m_marker + QStringLiteral(".fds"));
        QFile::remove(m_marker + QStringLiteral(".env"));
        m_boxes = std::make_unique<BoxScript>();
        m_configuration = configurationFor(TestDb::settings());
        m_configuration.update.updateHost = m_server->hostPort();
        m_configuration.update.publicKey =
            QString::fromLatin1(readFile(m_keys.filePath(QStringLiteral("k.pub"))).split('\n').value(1));
        m_configuration.programFolder = m_folder->path() + QLatin1Char('/');
        createWindows(m_configuration);
        m_server->setRoutes({});
        QVERIFY(writeFile(m_folder->filePath(QStringLiteral("pawdesk")), "program"));
    }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    // The server's 404 page is read as the version file: it gives no stamp.
    void noVersionFile()
    {
        check(QStringLiteral("Není nová verze.  "));
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Information"));
        QVERIFY(readFile(m_folder->filePath(QStringLiteral("verze.log"))).endsWith("Verze internet: \r\n"));
        // An update host that cannot be reached gives the same answer.
        restartWith([](update::UpdateSettings& u) { u.updateHost = QStringLiteral("127.0.0.1:%1").arg(closedPort()); });
        check(QStringLiteral("Není nová verze.  "));
    }

    // Without UpdateHost in [Update] nothing is asked of any host: the box says what the administrator
    // sets, and where.
    void noUpdateServerSet()
    {
        restartWith([](update::UpdateSettings& u) { u.updateHost.clear(); });
        const QStringList requests = m_server->requests();
        check(QStringLiteral("Server s novými verzemi programu není nastaven, takže novou verzi nelze zjistit.\n"
                             "Správce ho nastaví klíčem UpdateHost v sekci [Update] souboru nastavení %1.")
                  .arg(TestDb::settings().path));
        QCOMPARE(m_server->requests(), requests);
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("verze.log"))));
    }

    void newerBuildWithoutInstaller()
    {
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        check(QStringLiteral("Chyba připojení. "));
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Error"));
        QVERIFY(Form1->isVisible());
        QVERIFY(
            readFile(m_folder->filePath(QStringLiteral("verze.log"))).contains("Verze internet: 2029-01-01 00:00:00"));
    }

    void fewerThanTwoLinesGoesToTheErrorBox()
    {
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "jen jeden řádek");
        check(QStringLiteral("List index out of bounds (1)"));
        QCOMPARE(m_boxes->shown()[0].caption, ui::Application::instance()->Title());
    }

    // Installed where its user cannot write (as by root into /usr/local): the check says so, naming
    // the folder, and is not taken for a connection failure or "no new version".
    void programFolderNotWritable()
    {
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        m_server->putFile(QStringLiteral("soubory/setuppawd.exe"), m_installer);
        {
            WriteProtectedFolder protection(m_folder->path());
            QVERIFY2(protection.holds(), "the folder is still writable");
            check(QStringLiteral("The update check cannot write to the program folder \"%1/\": Permission denied.")
                      .arg(m_folder->path()));
        }
        QCOMPARE(m_boxes->shown()[0].caption, ui::Application::instance()->Title());
        QVERIFY(Form1->isVisible());
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("verze.log"))));
        QVERIFY(!QFile::exists(m_marker));
    }

    // A server that sends a byte every half second holds the window only until the fetch's deadline, and
    // what it sent of the version file is not read.
    // Its headers trickling in the same way end the same.
    void stallingServerGivesConnectionError_data()
    {
        QTest::addColumn<QString>("trickling");
        QTest::newRow("body") << "drip";
        QTest::newRow("headers") << "drip_headers";
    }
    void stallingServerGivesConnectionError()
    {
        QFETCH(QString, trickling);
        restartWith([](update::UpdateSettings& u) { u.versionTimeout = std::chrono::seconds(1); });
        m_server->setRoutes(
            {{"/soubory/setuppawd.ver",
              QJsonObject{{"body", "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n"}, {trickling, 0.5}}}});
        check(QStringLiteral("Chyba připojení. "));
        QVERIFY(Form1->isVisible());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("pawdesk")});
    }

    // A server that takes the request for the version file and sends nothing: the progress window opens
    // after half a second, and the check ends as a failed connection, with the cause behind the details.
    void silentServerGivesConnectionError()
    {
        restartWith([](update::UpdateSettings& u) { u.versionTimeout = std::chrono::seconds(1); });
        m_server->setRoutes({{"/soubory/setuppawd.ver", QJsonObject{{"silent", true}}}});
        ProgressWatch watch;
        check(QStringLiteral("Chyba připojení. "));
        QVERIFY(watch.shown());
        QCOMPARE(watch.titles().first(), QStringLiteral("Zjišťování nové verze programu pawDesk"));
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Error"));
        const QString details = m_boxes->shown()[0].details;
        const QString expected = QStringLiteral("The server at http://%1/soubory/setuppawd.ver sent nothing for 1 s (")
                                     .arg(m_server->hostPort());
        QVERIFY2(details.startsWith(expected), qPrintable(details));
        QVERIFY(Form1->isVisible());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("pawdesk")});
    }

    // "Zrušit" in the version file's progress window ends the check quietly, with nothing left behind.
    void versionFetchCanBeCancelled()
    {
        restartWith([](update::UpdateSettings& u) { u.versionTimeout = std::chrono::seconds(120); });
        m_server->setRoutes({{"/soubory/setuppawd.ver", QJsonObject{{"silent", true}}}});
        m_boxes->clear();
        ProgressWatch watch(1);
        const QStringList written = standardErrorLinesOf([] { Form1->Kontrolanovverze1->trigger(); });
        QVERIFY(watch.shown());
        QCOMPARE(m_boxes->texts(), QStringList{});
        QCOMPARE(
            written.filter(QStringLiteral("Update check (Z): the download of the version file was cancelled")).size(),
            1);
        QVERIFY(!Fotazka->isVisible());
        QVERIFY(Form1->isVisible());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("pawdesk")});
    }

    // An installer past MaxInstallerSize is not downloaded, nor started.
    void installerPastTheCeiling()
    {
        restartWith([this](update::UpdateSettings& u) { u.maxInstallerSize = m_installer.size() - 1; });
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        m_server->putFile(QStringLiteral("soubory/setuppawd.exe"), m_installer);
        check(QStringLiteral("Chyba připojení. "));
        QVERIFY(Form1->isVisible());
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("setuppawd.exe"))));
        QVERIFY(!QFile::exists(m_marker));
    }

    // Why the check ended as it did reaches standard error as one line, for a user at a terminal or a
    // support person: a forged installer is told from a missing one and from a server out of reach, while
    // the box says what it always said. "~" ends a line whose rest is libcurl's own words.
    void reasonOnStandardError_data()
    {
        QTest::addColumn<QByteArray>("installer"); // null: not on the server
        QTest::addColumn<QString>("host");         // empty: the test server
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("line");
        QByteArray forged = m_installer;
        forged[5] = char(forged[5] ^ 0x01);
        const QString installerUrl = QStringLiteral("http://%1/soubory/setuppawd.exe").arg(m_server->hostPort());
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        QTest::newRow("forged installer")
            << forged << QString() << QStringLiteral("Chyba připojení. ")
            << QStringLiteral("Update check (E): the installer from %1 does not match its signature: it was changed "
                              "or forged")
                   .arg(installerUrl);
        QTest::newRow("installer missing on the server")
            << QByteArray() << QString() << QStringLiteral("Chyba připojení. ")
            << QStringLiteral("Update check (E): the installer from %1 carries no signature (the server answered "
                              "with HTTP status 404)")
                   .arg(installerUrl);
        QTest::newRow("server out of reach")
            << m_installer << closed << QStringLiteral("Není nová verze.  ")
            << QStringLiteral("Update check (N): the version file could not be fetched from "
                              "http://%1/soubory/setuppawd.ver: ~")
                   .arg(closed);
    }
    void reasonOnStandardError()
    {
        QFETCH(QByteArray, installer);
        QFETCH(QString, host);
        QFETCH(QString, box);
        QFETCH(QString, line);
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        if (!installer.isNull())
            m_server->putFile(QStringLiteral("soubory/setuppawd.exe"), installer);
        if (!host.isEmpty())
            restartWith([&host](update::UpdateSettings& u) { u.updateHost = host; });
        m_boxes->clear();
        const QStringList written = standardErrorLinesOf([] { Form1->Kontrolanovverze1->trigger(); });
        QCOMPARE(m_boxes->texts(), QStringList{box});
        const QStringList reasons = written.filter(QRegularExpression(QStringLiteral("^Update check ")));
        QCOMPARE(reasons.size(), 1);
        // The box holds the same reason behind its details.
        QString details = m_boxes->shown()[0].details;
        QVERIFY(!details.isEmpty() && details[0].isUpper());
        details[0] = details[0].toLower();
        QCOMPARE(reasons[0].mid(QStringLiteral("Update check (E): ").size()), details);
        if (line.endsWith(QLatin1Char('~')))
            QVERIFY2(reasons[0].startsWith(line.chopped(1)) && reasons[0].size() > line.size(), qPrintable(reasons[0]));
        else
            QCOMPARE(reasons[0], line);
        QVERIFY(!QFile::exists(m_marker));
    }

    // An installer that takes long shows its progress; "Zrušit" stops it at once and ends the check
    // quietly: no box, no installer in the folder, nothing started. The main window takes no click meanwhile.
    void slowInstallerCanBeCancelled()
    {
        restartWith([](update::UpdateSettings& u) {
            u.lowSpeedLimit = 1;
            // Should the window never open, the fetch still ends, and the test fails instead of hanging.
            u.installerTimeout = std::chrono::seconds(120);
        });
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        m_server->setRoutes({{"/soubory/setuppawd.exe", QJsonObject{{"body", QString(10000, u'x')}, {"drip", 0.01}}}});
        m_boxes->clear();
        ProgressWatch watch(3);
        const QStringList written = standardErrorLinesOf([] { Form1->Kontrolanovverze1->trigger(); });
        QVERIFY(watch.shown());
        QVERIFY2(watch.figures().size() >= 3, qPrintable(watch.figures().join(" | ")));
        const QList<qint64> received = receivedIn(watch.figures());
        QVERIFY2(std::is_sorted(received.begin(), received.end()) && received.last() > received.first(),
                 qPrintable(watch.figures().join(" | ")));
        QVERIFY2(watch.figures().last().endsWith(QStringLiteral(" z 10000 bajtů")), qPrintable(watch.figures().last()));
        QCOMPARE(m_boxes->texts(), QStringList{});
        QVERIFY(
            written.filter(QStringLiteral("Update check (Z): the download of the installer was cancelled")).size() ==
            1);
        // The click on "Přidat" while the progress window was open did nothing.
        QVERIFY(!Fotazka->isVisible());
        QCOMPARE(Form1->FDQuery1->state(), db::Query::State::Browse);
        QVERIFY(Form1->isVisible());
        QVERIFY(!QFile::exists(m_marker));
        QCOMPARE(
            QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("pawdesk"), QStringLiteral("setuppawd.ver"), QStringLiteral("verze.log")}));
    }

    void newerBuildIsInstalled()
    {
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        m_server->putFile(QStringLiteral("soubory/setuppawd.exe"), m_installer);
        // A fetch as quick as this one shows no progress window.
        ProgressWatch watch;
        check(QStringLiteral("Nyní bude aktualizován program pawDesk. \nBude proveden restart programu!"));
        QVERIFY(!watch.shown());
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Information"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
        QCOMPARE(QString::fromUtf8(readFile(m_marker)).trimmed(), QDir::currentPath());
        QVERIFY(!Form1->isVisible());
    }

    // The installer in the program's folder replaced while "Nyní bude aktualizován…" is shown: the copy
    // that was verified starts, never the file put in its place, and without the database password.
    void swappedInstallerNeverRuns()
    {
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        m_server->putFile(QStringLiteral("soubory/setuppawd.exe"), m_installer);
        const QString swapped = m_marker + QStringLiteral(".swapped");
        const QString inFolder = m_folder->filePath(QStringLiteral("setuppawd.exe"));
        m_boxes->setOnShown([&](const ui::MessageRecord&) {
            QFile::remove(inFolder);
            writeFile(inFolder, "#!/bin/sh\ntouch '" + QFile::encodeName(swapped) + "'\n");
            QFile::setPermissions(inFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        qputenv("PAWDESK_PASSWORD", "Tajne-heslo");
        const auto unset = qScopeGuard([] { qunsetenv("PAWDESK_PASSWORD"); });
        check(QStringLiteral("Nyní bude aktualizován program pawDesk. \nBude proveden restart programu!"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
        QCOMPARE(readFile(m_marker + QStringLiteral(".env")).trimmed(), QByteArray("none"));
        QVERIFY(!QFile::exists(swapped));
    }

    // The installer gets standard input, output and error and nothing else: not the database
    // connection, nor any descriptor that was opened without close-on-exec.
    void installerInheritsOnlyStandardDescriptors()
    {
        const update::UniqueFd inheritable(update::FdCloser::pointer(::open("/dev/null", O_RDONLY)));
        QVERIFY(inheritable);
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 2029-01-01 00:00:00.000\r\n");
        m_server->putFile(QStringLiteral("soubory/setuppawd.exe"), m_installer);
        check(QStringLiteral("Nyní bude aktualizován program pawDesk. \nBude proveden restart programu!"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
        // "ls -l" lines end in "N -> target"; ls's own listing of the folder is left out.
        QStringList open;
        const QList<QByteArray> lines = readFile(m_marker + QStringLiteral(".fds")).split('\n');
        static const QRegularExpression entry(QStringLiteral(" (\\d+) -> (.*)$"));
        for (const QByteArray& line : lines) {
            const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
            if (m.hasMatch() && !QRegularExpression(QStringLiteral("^/proc/\\d+/fd$")).match(m.captured(2)).hasMatch())
                open << m.captured(1) + QStringLiteral(" -> ") + m.captured(2);
        }
        QCOMPARE(open.size(), 3);
        for (int fd = 0; fd < 3; ++fd)
            QVERIFY2(open.at(fd).startsWith(QString::number(fd) + QStringLiteral(" -> ")), qPrintable(open.join(", ")));
    }
};

PAWDESK_GUI_TEST_MAIN(TestUpdateMenu)
#include "tst_updatemenu.moc"
