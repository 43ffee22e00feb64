#include "app/CheckLinks.h"

#include "app/Configuration.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"
#include "tree/LinkReader.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pawdesk {

namespace {

void print(std::FILE* file, const QString& line)
{
    std::fputs(line.toUtf8().constData(), file);
    std::fputc('\n', file);
}

// Tab-separated: kind, entry, link, target; a loop gives its entries in the entry column.
void printReport(const tree::LinkReport& report, bool roots, std::FILE* out)
{
    for (const auto& b : report.broken)
        print(out, QStringLiteral("broken\t%1\t%2\t%3").arg(b.entry).arg(tree::linkColumn(b.link)).arg(b.target));
    for (const auto& s : report.selfLinks)
        print(out, QStringLiteral("self\t%1\t%2\t%1").arg(s.entry).arg(tree::linkColumn(s.link)));
    for (const auto& loop : report.loops) {
        QStringList ids;
        for (qint64 id : loop)
            ids << QString::number(id);
        print(out, QStringLiteral("loop\t") + ids.join(QLatin1Char(' ')));
    }
    if (roots)
        for (qint64 root : report.roots)
            print(out, QStringLiteral("root\t%1").arg(root));
    print(out, QStringLiteral("summary\t%1 entries, %2 broken links, %3 self-links, %4 loops, %5 roots")
                   .arg(report.entries)
                   .arg(report.broken.size())
                   .arg(report.selfLinks.size())
                   .arg(report.loops.size())
                   .arg(report.roots.size()));
}

// The first argument that the check does not know, or nothing.
std::optional<QString> unknownOption(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--config"))
            ++i; // its file name, checked when the settings are read
        else if (a != QLatin1String("--check-links") && a != QLatin1String("--roots") &&
                 !a.startsWith(QLatin1String("--config=")))
            return a;
    }
    return std::nullopt;
}

} // namespace

int checkLinks(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    if (const auto unknown = unknownOption(arguments)) {
        print(err, QStringLiteral("pawdesk: unknown option %1\n"
                                  "Usage: pawdesk --check-links [--config FILE] [--roots]")
                       .arg(*unknown));
        return 2;
    }
    try {
        db::Connection connection;
        // The whole file is read, as at start-up, so that a fault in [Update] is not passed over here.
        connection.setSettings(Configuration::load(db::Settings::pathFromArguments(arguments)).connection);
        connection.setConnected(true);
        const auto report = tree::LinkReader(connection).check();
        printReport(*report, arguments.contains(QStringLiteral("--roots")), out);
        // A report cut short (a full disk, a closed pipe) is no report: the caller must not trust it.
        if (std::fflush(out) != 0 || std::ferror(out)) {
            print(err, QStringLiteral("pawdesk: cannot write the report: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return 2;
        }
        return report->clean() ? 0 : 1;
    } catch (const db::Error& e) {
        // The administrator reads the server's own words too.
        print(err, QStringLiteral("pawdesk: ") + QString::fromUtf8(e.what()));
        return 2;
    }
}

} // namespace pawdesk
