/*
 * Creates the program's table from the command line, without a window. The arguments are checked
 * first, so an unknown option ends the run before the settings are read or the server is
 * contacted. After connecting, the table is created only if it is not there yet, so a second run
 * changes nothing and still returns 0.
 */
#include "app/CreateTable.h"

#include "app/Configuration.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"
#include "schema/Schema.h"
#include "windows/TableCheck.h"

#include <QString>

namespace pawdesk {

namespace {

void print(std::FILE* file, const QString& line)
{
    std::fputs(line.toUtf8().constData(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

} // namespace

int createTable(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    // Starts at 1 because argument 0 is the program's own name. A trailing --config without a file
    // name simply ends the loop here.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--config"))
            ++i; // its file name, checked when the settings are read
        else if (a != QLatin1String("--create-table") && !a.startsWith(QLatin1String("--config="))) {
            print(err,
                  QStringLiteral("pawdesk: unknown option %1\nUsage: pawdesk --create-table [--config FILE]").arg(a));
            return 2;
        }
    }
    try {
        db::Connection connection;
        connection.setSettings(Configuration::load(db::Settings::pathFromArguments(arguments)).connection);
        connection.setConnected(true);
        // Built after connecting, so that the messages can name the server actually in use.
        const QString where = QStringLiteral("%1 on %2").arg(connection.settings().database, connection.serverInUse());
        if (TableCheck::exists(connection)) {
            print(out,
                  QStringLiteral("The table %1 exists already in %2; nothing was changed.").arg(schema::table, where));
        } else {
            TableCheck::create(connection);
            print(out, QStringLiteral("The table %1 was created in %2 (utf8mb4, empty).").arg(schema::table, where));
        }
        return 0;
    } catch (const db::Error& e) {
        print(err, QStringLiteral("pawdesk: ") + QString::fromUtf8(e.what()));
        return 2;
    }
}

} // namespace pawdesk
