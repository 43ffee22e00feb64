/*
 * Switches on the server's history of the table and prunes it, from the command line. Both
 * commands run their work as a lambda inside withConnection, which opens the connection and turns
 * a db::Error into a message and exit code 2. Each first looks at the table's state, tells the
 * user what the change means, asks through confirmed, and only then changes anything. A refused
 * privilege is caught closer to the call, so that the message can name the privilege needed.
 */
#include "app/HistoryCommands.h"

#include "app/Configuration.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"
#include "history/EntryHistory.h"
#include "schema/Schema.h"

#include <QString>

#include <functional>

namespace pawdesk {

namespace {

// Adds no line break, so the texts carry their own and a question can leave the cursor on its
// line. Without the flush a question could stay in the buffer while fgets already waits for the
// answer.
void print(std::FILE* file, const QString& text)
{
    std::fputs(text.toUtf8().constData(), file);
    std::fflush(file);
}

// The answer to a question on the terminal: yes only when said so ("y", "yes", or Czech "a", "ano").
bool confirmed(const QString& question, const QStringList& arguments, std::FILE* in, std::FILE* out)
{
    if (arguments.contains(QStringLiteral("--yes")))
        return true;
    print(out, question + QStringLiteral(" [y/N] "));
    // A longer answer is cut at 63 bytes and the rest stays unread, which does not matter as a
    // command asks only one question.
    char line[64] = {};
    // End of input counts as no, so a run without a terminal changes nothing unless --yes is
    // given.
    if (!std::fgets(line, sizeof line, in))
        return false;
    const QString answer = QString::fromUtf8(line).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes") || answer == QLatin1String("a") ||
           answer == QLatin1String("ano");
}

// 100 years of 365.25 days. It lies above 36500, the most that pruneHistory accepts, so its trial
// prune cannot reach versions that the requested prune would keep.
constexpr int centuryInDays = 36525;

// Rounded to one decimal: 1572864 bytes give "1.5 MiB".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

// Connects as the settings file says and runs `command`; what fails is said on `err`, with exit code 2.
int withConnection(const QStringList& arguments, std::FILE* err,
                   const std::function<int(db::Connection&, history::EntryHistory&)>& command)
{
    // The connection and the history end with this block, so command must not keep references to
    // them. An exception other than db::Error passes through to the caller.
    try {
        db::Connection connection;
        connection.setSettings(Configuration::load(db::Settings::pathFromArguments(arguments)).connection);
        connection.setConnected(true);
        history::EntryHistory history(connection);
        return command(connection, history);
    } catch (const db::Error& e) {
        print(err, QStringLiteral("pawdesk: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n'));
        return 2;
    }
}

// The text says that nothing was changed, so call this only when isDenied has confirmed the
// refusal and no earlier step has altered the table. The single arg call keeps percent signs in
// the server's message from being read as placeholders.
QString denied(const db::Connection& connection, const QString& privilege, const db::Error& e)
{
    return QStringLiteral("pawdesk: the database user %1 may not change the table %2: that needs the %3 privilege "
                          "on it. Nothing was changed. (%4)\n")
        .arg(connection.settings().userName, schema::table, privilege, e.message());
}

} // namespace

int enableHistory(const QStringList& arguments, std::FILE* in, std::FILE* out, std::FILE* err)
{
    return withConnection(arguments, err, [&](db::Connection& connection, history::EntryHistory& history) {
        // Asked first, so that running the command again ends with 0, without a question or
        // another rebuild.
        if (history.versioned()) {
            print(out, QStringLiteral("The table %1 keeps its history already.\n").arg(schema::table));
            return 0;
        }
        // Read before the question because the number of entries and the size are part of what the
        // user has to weigh.
        const auto size = history.size();
        print(out, QStringLiteral("The server will keep the history of the table %1 (database %2, %3 entries, %4).\n"
                                  "What it costs: every change of an entry keeps the entry's old values as a row of\n"
                                  "their own, and a deleted entry keeps its last values, so the table grows with\n"
                                  "each edit and never shrinks by itself; \"pawdesk --prune-history DAYS\" drops the\n"
                                  "versions older than DAYS days. The table is rebuilt once now, which takes a while\n"
                                  "on a large table, and other users' changes wait until it is done.\n")
                       .arg(schema::table, connection.settings().database, QString::number(size.entries),
                            megabytes(size.bytes)));
        if (!confirmed(QStringLiteral("Keep the history of the table %1?").arg(schema::table), arguments, in, out)) {
            print(out, QStringLiteral("Nothing was changed.\n"));
            return 1;
        }
        try {
            history.enable();
        } catch (const db::Error& e) {
            // Only a refused privilege gets the special text. Any other error goes on to
            // withConnection, which prints it and returns 2 as well.
            if (!history::EntryHistory::isDenied(e))
                throw;
            print(err, denied(connection, QStringLiteral("ALTER"), e));
            return 2;
        }
        print(out, QStringLiteral("The table %1 keeps its history from now on: \"Historie\" and \"Smazané položky\" "
                                  "show it.\n")
                       .arg(schema::table));
        return 0;
    });
}

int pruneHistory(const QStringList& arguments, std::FILE* in, std::FILE* out, std::FILE* err)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--prune-history"));
    bool isNumber = false;
    // When nothing follows the option, value gives an empty string and toInt fails, so a missing
    // number is refused just like "abc". If the option itself is absent, isNumber stays false with
    // the same result. 0 is accepted and means that no replaced version is kept for its age.
    const int days = at >= 0 ? arguments.value(at + 1).toInt(&isNumber) : 0;
    if (!isNumber || days < 0 || days > 36500) {
        print(err, QStringLiteral("pawdesk: --prune-history needs the number of days to keep, a whole number "
                                  "from 0 to 36500 (pawdesk --prune-history DAYS)\n"));
        return 2;
    }
    return withConnection(arguments, err, [&](db::Connection& connection, history::EntryHistory& history) {
        if (!history.versioned()) {
            print(err, QStringLiteral("pawdesk: the table %1 keeps no history, so there is nothing to prune; "
                                      "\"pawdesk --enable-history\" makes it keep one\n")
                           .arg(schema::table));
            return 2;
        }
        // Counted before anything else is tried: with nothing to drop, neither the privilege nor
        // an answer is needed, and the command ends with 0.
        const qint64 old = history.countOlderThan(days);
        if (old == 0) {
            print(out, QStringLiteral("No version of an entry of %1 was replaced more than %2 days ago.\n")
                           .arg(schema::table, QString::number(days)));
            return 0;
        }
        // The privilege first, by a prune that drops nothing (no version ended a century ago): a user
        // who may not prune is not told first what pruning would drop.
        try {
            // The result is of no interest, only whether the server refuses. This has to stay
            // ahead of the message and the question below.
            history.prune(centuryInDays);
        } catch (const db::Error& e) {
            if (!history::EntryHistory::isDenied(e))
                throw;
            print(err, denied(connection, QStringLiteral("DELETE HISTORY"), e));
            return 2;
        }
        print(out, QStringLiteral("%1 versions of entries of %2 were replaced more than %3 days ago. Dropped, they\n"
                                  "are gone for good: \"Historie\" no longer shows them and a deleted entry among\n"
                                  "them can no longer be restored. The entries as they are now stay.\n")
                       .arg(QString::number(old), schema::table, QString::number(days)));
        if (!confirmed(QStringLiteral("Drop these %1 versions?").arg(old), arguments, in, out)) {
            print(out, QStringLiteral("Nothing was changed.\n"));
            return 1;
        }
        try {
            history.prune(days);
        } catch (const db::Error& e) {
            // Checked again although the trial prune went through, since the privilege may be
            // withdrawn while the question waits for its answer.
            if (!history::EntryHistory::isDenied(e))
                throw;
            print(err, denied(connection, QStringLiteral("DELETE HISTORY"), e));
            return 2;
        }
        print(out, QStringLiteral("Dropped the versions replaced more than %1 days ago.\n").arg(days));
        return 0;
    });
}

} // namespace pawdesk
