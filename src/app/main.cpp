#include "Application.h"
#include "Startup.h"

#include <QIcon>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::Application Application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pawdesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PAWDESK_VERSION));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pawdesk.png")));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--version"))) {
        std::printf("pawDesk %s\n", PAWDESK_VERSION);
        return 0;
    }
    if (arguments.contains(QStringLiteral("--help"))) {
        std::printf("Usage: pawdesk [--config FILE] [--screenshot PNG]\n"
                    "Edits the pawDesk knowledge base. Settings are read from FILE, or from\n"
                    "pawdesk/pawdesk.ini in the user's configuration folder.\n"
                    "  --screenshot PNG  save a picture of the main window once shown, then quit\n"
                    "  --version         print the version\n");
        return 0;
    }
    return pawdesk::run(Application, arguments);
}
