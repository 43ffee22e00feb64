#include "app/Startup.h"

#include "app/Configuration.h"
#include "db/Connection.h"
#include "ui/Application.h"
#include "ui/StyleManager.h"
#include "windows/ConnectionWindow.h"
#include "windows/Unit1.h"
#include "windows/hledat.h"
#include "windows/otazka.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPixmap>
#include <QTimer>

namespace pawdesk {

namespace {
// The windows live until the program ends; whatever start-up created is destroyed on the way out.
struct Windows
{
    ~Windows() { destroyWindows(); }
};
// The windows are laid out for Tahoma. Where the system has no such face, the one that comes with
// Debian's fonts-wine is loaded; failing that, the default sans-serif face stands in.
void useTahoma()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return;
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

// "--screenshot FILE": saves a picture of the main window once it has been shown, then ends the
// program (for the demo on a machine without a display).
void scheduleScreenshot(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= arguments.size())
        return;
    const QString file = arguments.at(at + 1);
    QTimer::singleShot(1500, Form1, [file] {
        if (Form1 && !Form1->grab().save(file))
            qWarning("Cannot save the screenshot to %s", qPrintable(file));
        if (Form1)
            Form1->close();
    });
}
} // namespace

void applyLook()
{
    useTahoma();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    ui::StyleManager::TrySetStyle(QStringLiteral("Slate Classico"));
}

bool createForms(ui::Application& application, const Configuration& configuration)
{
    application.CreateForm(Form1, configuration.connection, configuration.update, configuration.programFolder,
                           configuration.updateChannel);
    // The main window has shown why it could not connect; the other windows need the connection.
    if (!Form1->FDConnection1->Connected())
        return false;
    application.CreateForm(Fotazka, Form1->FDConnection1);
    application.CreateForm(Fhledat, Form1->FDConnection1);
    return true;
}

void destroyWindows()
{
    delete Fhledat;
    Fhledat = nullptr;
    delete Fotazka;
    Fotazka = nullptr;
    delete Form1;
    Form1 = nullptr;
}

int run(ui::Application& Application, const QStringList& arguments, update::UpdateChannel updateChannel)
{
    Windows windows;
    return ui::Application::guardedStartup([&] {
        Application.Initialize();
        Application.setMainFormOnTaskBar(true);
        applyLook();
        const QString path = db::Settings::pathFromArguments(arguments);
        Configuration configuration = Configuration::load(path);
        // A first run asks for the connection and writes the file; a file present is the administrator's.
        if (!configuration.connection.fileFound) {
            if (!ConnectionWindow::firstRun(path))
                return 0;
            configuration = Configuration::load(path);
        }
        configuration.updateChannel = updateChannel;
        if (!createForms(Application, configuration))
            return 1;
        scheduleScreenshot(arguments);
        return Application.Run();
    });
}

} // namespace pawdesk
