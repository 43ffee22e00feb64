/*
 * Turns the command line into one of three outcomes: a text printed at once, a command that runs
 * without a window, or the window itself. main tests the options in a fixed order and the first
 * one found decides, wherever it stands among the arguments. Each windowless command gets a
 * QCoreApplication, the full argument list and the standard streams it needs, and its return value
 * becomes the exit code. Only the way to the window passes through unknownOption. The update
 * channel is fixed at compile time and shapes the version text, the help text and the start-up
 * alike.
 */
#include "app/CheckLinks.h"
#include "app/CreateTable.h"
#include "app/HistoryCommands.h"
#include "app/Startup.h"
#include "db/Settings.h"
#include "text/xProcs.h"
#include "ui/Application.h"
#include "update/UpdateChannel.h"

#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

#ifdef PAWDESK_PACKAGED
// Defining PAWDESK_PACKAGED is enough to choose this branch, whatever value it has.
constexpr update::UpdateChannel builtChannel = update::UpdateChannel::SystemPackages;
#else
constexpr update::UpdateChannel builtChannel = update::UpdateChannel::Program;
#endif
// The texts of --version and --help both test this constant, so they agree with the channel that
// run() receives.
constexpr bool packaged = builtChannel == update::UpdateChannel::SystemPackages;

// Compares whole arguments exactly, so "--help=x" does not count as "--help". The search starts at
// 1 because argv[0] is the program.
bool hasOption(int argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// The lines of the help that show how the program is called.
QString usageText()
{
    // Ends with a newline because both users continue on a fresh line: the help with its
    // description, the unknown-option message with its "More:" line.
    return QStringLiteral("Usage: pawdesk [--config FILE] [--screenshot PNG]\n"
                          "       pawdesk --check-links [--config FILE] [--roots]\n"
                          "       pawdesk --create-table [--config FILE]\n"
                          "       pawdesk --enable-history [--config FILE] [--yes]\n"
                          "       pawdesk --prune-history DAYS [--config FILE] [--yes]\n");
}

// The first argument of the window's start-up that is neither the program's nor one of Qt's standard
// options, or null: a mistyped option must not open the window as if it had been understood.
const char* unknownOption(int argc, char** argv)
{
    // Names are listed without dashes, since they are compared after the dashes are cut off. A
    // name missing from both lists ends the start-up with exit code 2; one in the wrong list makes
    // the loop skip, or examine, the argument after it wrongly.
    static constexpr std::string_view withValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowtitle",
        "title",    "qwindowicon",        "icon",          "session", "display",         "style",    "stylesheet"};
    static constexpr std::string_view alone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--config" || a == "--screenshot") {
            // Steps over the value, so that a file name is not taken for a stray word. When the
            // option is the last argument, the index simply passes argc and the loop ends.
            ++i;
            continue;
        }
        // Only --config has this form: "--screenshot=x.png" falls through to the lists below, is
        // in neither and is reported as unknown.
        if (a.starts_with("--config="))
            continue;
        // Qt takes its options with one dash or two, and a value after "=" or as the next argument.
        std::string_view name = a.substr(a.starts_with("--") ? 2 : a.starts_with("-") ? 1 : 0);
        // Equal sizes mean that no dash was cut off: a plain word such as "notes.txt", or an empty
        // argument, is refused.
        if (name.size() == a.size())
            return argv[i];
        const std::size_t equals = name.find('=');
        const bool valueGiven = equals != std::string_view::npos;
        // For "--platform=offscreen" the "=" is at 8, which leaves "platform". Without "=" the
        // position is npos and the whole name stays.
        name = name.substr(0, equals);
        if (std::find(std::begin(withValue), std::end(withValue), name) != std::end(withValue)) {
            // "-platform offscreen" uses up two arguments, "-platform=offscreen" one; skipping
            // after the second form would let the next argument go unchecked.
            if (!valueGiven)
                ++i;
            continue;
        }
        if (std::find(std::begin(alone), std::end(alone), name) != std::end(alone) || name.starts_with("qmljsdebugger"))
            continue;
        // The argument as typed, with its dashes and any "=value", so the message can quote it.
        return argv[i];
    }
    return nullptr;
}

// Called before any application object exists, so nothing used here may depend on one.
QString helpText()
{
    // A packaged build's folder belongs to the package manager, which also updates the program.
    const QString programFolderNote =
        packaged ? QStringLiteral("  the system's packages own it and update the program (apt); the update check\n"
                                  "  (\"Kontrola nové verze\") fetches nothing and writes nothing there.\n")
                 : QStringLiteral("  the update check (\"Kontrola nové verze\") keeps its files there, so it must be "
                                  "writable.\n");
    // Both paths go in through one arg() call, so a "%2" inside the settings path is not replaced.
    // The call applies to this literal alone, not to the usage text or the folder note.
    return usageText() +
           QStringLiteral("Edits the pawDesk knowledge base of veterinary questions and answers (the table hlavni\n"
                          "on a MariaDB or MySQL server).\n"
                          "\n"
                          "Options:\n"
                          "  --config FILE     read the settings from FILE (also --config=FILE) instead of the\n"
                          "                    settings file below\n"
                          "  --screenshot PNG  save a picture of the main window once it is shown, then quit\n"
                          "  --check-links     check every link of the knowledge base without a window: print\n"
                          "                    one finding a line, tab-separated (broken ENTRY LINK TARGET,\n"
                          "                    self ENTRY LINK ENTRY, loop ENTRIES...), then a summary line;\n"
                          "                    exit 0 when nothing is broken, self-linked or looped, 1 when\n"
                          "                    something is, 2 when the database cannot be reached, an\n"
                          "                    option is unknown or the report cannot be written\n"
                          "  --roots           with --check-links: list the roots too (root ENTRY), the\n"
                          "                    entries that no other entry links to\n"
                          "  --create-table    make the table hlavni, empty, with its seven columns in utf8mb4,\n"
                          "                    in the database of the settings; needs the CREATE privilege.\n"
                          "                    Exit 0 when the table is there, 2 when it cannot be made\n"
                          "  --enable-history  make the server keep every version of the table (its system\n"
                          "                    versioning), for \"Historie\" and \"Smazané položky\": says what it\n"
                          "                    costs (every change keeps a row, the table grows with the edits)\n"
                          "                    and asks first; needs the ALTER privilege on the table\n"
                          "  --prune-history DAYS  drop the versions replaced more than DAYS days ago, after\n"
                          "                    saying how many and asking; needs the DELETE HISTORY privilege\n"
                          "  --yes             with --enable-history or --prune-history: do not ask (for scripts)\n"
                          "                    Both exit 0 when done, 1 when the answer was no, 2 when they\n"
                          "                    cannot run (no connection, no privilege)\n"
                          "  --help            print this help and quit\n"
                          "  --version         print the version and quit\n"
                          "Qt's standard options, such as -platform NAME, are accepted as well.\n"
                          "\n"
                          "Settings file: %1\n"
                          "  without one, the window \"Připojení\" asks for the connection and writes it (also\n"
                          "  \"Servis\" > \"Připojení…\"), the password into the desktop's keyring when one runs;\n"
                          "  one that holds a password must not be readable by other users.\n"
                          "  Server in [Connection] names a host (a name, an IPv4 address or an IPv6 address, with\n"
                          "  :port where it is not 3306, an IPv6 address then in brackets), or several separated\n"
                          "  by commas; they are tried in order at start-up and at each reconnect, and the main\n"
                          "  window's title names the one in use.\n"
                          "  The environment variable PAWDESK_PASSWORD may give the password instead.\n"
                          "Program folder: %2\n")
               .arg(db::Settings::defaultPath(), xProcs::fileProgramPath()) +
           programFolderNote;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists: that needs a display, and these must work without one.
    if (hasOption(argc, argv, "--version")) {
        // The second line says who updates this build.
        std::printf("pawDesk %s\n%s\n", PAWDESK_VERSION,
                    packaged ? "Build: packaged; updates come through the system's packages (apt)"
                             : "Build: per-user; \"Kontrola nové verze\" updates the program");
        return 0;
    }
    if (hasOption(argc, argv, "--help")) {
        // fputs, not printf: a "%" in one of the paths must not be read as a format.
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    if (hasOption(argc, argv, "--check-links")) {
        // Needs no display, and must live until the command returns. While it exists,
        // Connection::attempt connects in a thread and waits in an event loop instead of blocking.
        QCoreApplication application(argc, argv);
        return pawdesk::checkLinks(QCoreApplication::arguments(), stdout, stderr);
    }
    if (hasOption(argc, argv, "--create-table")) {
        QCoreApplication application(argc, argv);
        return pawdesk::createTable(QCoreApplication::arguments(), stdout, stderr);
    }
    if (hasOption(argc, argv, "--enable-history")) {
        QCoreApplication application(argc, argv);
        // Unlike the two commands above, this one and --prune-history also get stdin, to read the
        // answer to their question.
        return pawdesk::enableHistory(QCoreApplication::arguments(), stdin, stdout, stderr);
    }
    if (hasOption(argc, argv, "--prune-history")) {
        QCoreApplication application(argc, argv);
        return pawdesk::pruneHistory(QCoreApplication::arguments(), stdin, stdout, stderr);
    }
    // Runs on the raw argv, before the application object takes Qt's own options out of it.
    if (const char* unknown = unknownOption(argc, argv)) {
        std::fprintf(stderr, "pawdesk: unknown option %s\n%sMore: pawdesk --help\n", unknown, qPrintable(usageText()));
        // The same code that the windowless commands give when they cannot run.
        return 2;
    }
    ui::Application Application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pawdesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PAWDESK_VERSION));
    // Has to follow the application object, because Qt's pixmaps need one.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pawdesk.png")));
    // The channel is passed explicitly: run() defaults to Program, which would be wrong for a
    // packaged build.
    return pawdesk::run(Application, QCoreApplication::arguments(), builtChannel);
}
