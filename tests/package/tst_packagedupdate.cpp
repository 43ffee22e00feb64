// "Kontrola nové verze" in a program built for a system package, beside the per-user build's check, against
// a real HTTP server on loopback: the packaged one says where updates come from and asks the server nothing.
#include "common/TestDb.h"
#include "common/TestHttpServer.h"
#include "common/TestSupport.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "windows/Unit1.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

using update::UpdateChannel;

class TestPackagedUpdate final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_server;

private slots:
    void initTestCase()
    {
        clearProxyEnvironment();
        m_server = std::make_unique<TestHttpServer>();
    }

    void cleanup() { destroyWindows(); }

    // The per-user row shows that the server does see the check's request, so that the packaged row's
    // empty log means nothing was asked.
    void menuCommand_data()
    {
        QTest::addColumn<UpdateChannel>("channel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("folder"); // what the program folder holds afterwards
        QTest::newRow("packaged") << UpdateChannel::SystemPackages
                                  << QStringLiteral("Tato instalace programu pawDesk se aktualizuje balíčky systému "
                                                    "(apt).\nNovou verzi získáte aktualizací systému.")
                                  << QStringList() << QStringList{QStringLiteral("pawdesk")};
        QTest::newRow("per-user") << UpdateChannel::Program << QStringLiteral("Není nová verze.  ")
                                  << QStringList{QStringLiteral("GET /soubory/setuppawd.ver HTTP/1.1")}
                                  << QStringList{QStringLiteral("pawdesk"), QStringLiteral("setuppawd.ver"),
                                                 QStringLiteral("verze.log")};
    }
    void menuCommand()
    {
        QFETCH(UpdateChannel, channel);
        QFETCH(QString, text);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, folder);
        const qsizetype asked = m_server->requests().size();
        // The server has a version file, which the per-user check fetches and the packaged one does not.
        m_server->putFile(QStringLiteral("soubory/setuppawd.ver"), "v\r\npawdesk.exe 1999-01-01 00:00:00.000\r\n");
        QTemporaryDir programFolder;
        QVERIFY(writeFile(programFolder.filePath(QStringLiteral("pawdesk")), "program"));
        BoxScript boxes;
        pawdesk::Configuration configuration = configurationFor(TestDb::settings());
        configuration.update.updateHost = m_server->hostPort();
        configuration.programFolder = programFolder.path() + QLatin1Char('/');
        configuration.updateChannel = channel;
        createWindows(configuration);

        Form1->Kontrolanovverze1->trigger();

        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(boxes.shown()[0].caption, QStringLiteral("Information"));
        QCOMPARE(boxes.shown()[0].icon, ui::MsgIcon::Information);
        QCOMPARE(boxes.shown()[0].buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(m_server->requests().mid(asked), requests);
        QCOMPARE(QDir(programFolder.path()).entryList(QDir::Files | QDir::Hidden), folder);
        QVERIFY(Form1->isVisible());
    }
};

PAWDESK_GUI_TEST_MAIN(TestPackagedUpdate)
#include "tst_packagedupdate.moc"
