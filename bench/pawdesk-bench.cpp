// Measures the data layer and the download the way the program uses them; scripts/bench runs it
// beside the mariadb and curl clients.
//   pawdesk-bench --config FILE open-main-list
//   pawdesk-bench download URL FILE
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Settings.h"
#include "schema/Schema.h"
#include "update/HttpDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>
#include <vector>

namespace {

int openMainList(const QString& configPath)
{
    QElapsedTimer timer;
    timer.start();
    db::Connection connection;
    connection.setSettings(db::Settings::load(configPath));
    connection.setConnected(true);
    db::Query list(&connection);
    list.SQL().Add(schema::selectAll());
    list.Open();
    const qint64 opened = timer.elapsed();
    // Every field of every row read once as text, as a grid scrolled through the whole list would.
    std::vector<db::Field> fields;
    for (int i = 0; i < list.FieldCount(); ++i)
        fields.push_back(list.FieldByName(list.fieldDef(i).name));
    // Walked as the program walks a list, so the rows are fetched as they are read.
    qsizetype characters = 0;
    for (list.First(); !list.IsEmpty(); list.Next()) {
        for (const db::Field& field : fields)
            characters += field.AsString().size();
        if (list.Eof())
            break;
    }
    std::printf("%d rows (%lld characters)\n", list.fetchedCount(), static_cast<long long>(characters));
    std::fprintf(stderr, "opened in %lld ms, every row fetched and every field read in %lld ms\n",
                 static_cast<long long>(opened), static_cast<long long>(timer.elapsed() - opened));
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: pawdesk-bench --config FILE open-main-list\n"
                         "       pawdesk-bench download URL FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 4 && args[1] == QLatin1String("--config") && args[3] == QLatin1String("open-main-list"))
            return openMainList(args[2]);
        if (args.size() == 4 && args[1] == QLatin1String("download")) {
            const bool ok = update::DownloadURL_NOCache(args[2], args[3]);
            std::printf("%s\n", ok ? "downloaded" : "could not open the URL");
            return ok ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pawdesk-bench: %s\n", e.what());
        return 1;
    }
    return usage();
}
