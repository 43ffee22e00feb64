// Many users at once on one table, each its own process with its own connection, through the data
// layer as the windows use it (Locate, writing fields, Post, Append, Delete). Users share rows but
// never a column of a row, so the final table can be predicted exactly; the driver checks the server
// against that prediction row by row.
//   pawdesk-soak --config FILE [--config FILE ...] --users N [--seconds S] [--operations N] [--edits-only]
//   (--configs FILE:FILE:... names several at once)
// Each --config names the server a user connects to (users take them in turn: one node each of a
// cluster). Exit status: 0 when nothing was lost or duplicated, 1 otherwise, 2 on a setup failure.
#include "db/Connection.h"
#include "db/DeleteConflict.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Settings.h"
#include "db/Statement.h"
#include "schema/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace {

// The columns users write; each column of a row has exactly one writer.
const QStringList Columns = {schema::zvire, schema::otazka, schema::ano,
                             schema::ne,    schema::nevim,  schema::volatLekare};
// Both counts grow with the number of users: 4 users get 16 shared rows and 8 doomed ones, 24 in
// all.
constexpr int SharedPerUser = 4; // rows everybody edits
constexpr int DoomedPerUser = 2; // rows others edit while their owner deletes them

// The rows the driver sets up: first the shared ones, then each user's doomed ones.
struct Layout
{
    int users = 0;
    // A row's position here is its index in the layout, so the driver and every worker must hold
    // the ids in the same order. writer() and doomed() work on that index, not on the id.
    std::vector<int> ids; // as the server gave them (a cluster's nodes leave gaps)
    int shared() const { return SharedPerUser * users; }
    int rows() const { return (SharedPerUser + DoomedPerUser) * users; }
    // Who writes column `column` of set-up row `index`.
    int writer(int index, int column) const { return (index + column) % users; }
    // The doomed rows follow the shared ones, grouped by owner. With 4 users, user 1's are at
    // indexes 16 + 1 * 2 + 0 = 18 and 19.
    int doomed(int user, int n) const { return ids[std::size_t(shared() + user * DoomedPerUser + n)]; }
};

// Builds the text a user writes into a column, where `column` is an index into Columns. User and
// serial are both in the value, so a mismatch in the final table shows whose write is there; only
// column 5 has just two values, chosen by the serial's parity.
QString valueFor(int column, int user, int serial)
{
    switch (column) {
    case 0:
        return QStringLiteral("u%1-%2").arg(user).arg(serial);
    case 1:
        return QStringLiteral("Uživatel %1 píše %2: kůň úpěl").arg(user).arg(serial);
    case 5:
        return serial % 2 ? schema::flagYes : schema::flagNo;
    default:
        // User 3 with serial 17 gives 3000017; users' numbers stay apart while a serial is below a
        // million.
        return QString::number(user * 1000000 + serial);
    }
}

// Sorts a refusal by fragments of its message, and the first match wins, so the broad test for
// "connection" comes last. The kind matters beyond the report: drive() fails the run when "other"
// occurs, while the named kinds are only counted. A changed message text in the data layer
// therefore has to be followed here.
QString errorKind(const QString& message)
{
    if (message.contains(QLatin1String("instead of 1")))
        return QStringLiteral("one-row check");
    if (message.contains(QStringLiteral("mezitím smazal")))
        return QStringLiteral("deleted meanwhile");
    if (message.contains(QStringLiteral("mezitím změnil")))
        return QStringLiteral("changed meanwhile");
    if (message.contains(QStringLiteral("Položku právě zapisuje")))
        return QStringLiteral("lock wait");
    if (message.contains(QLatin1String("1213")) || message.contains(QLatin1String("1205")))
        return QStringLiteral("certification conflict");
    if (message.contains(QLatin1String("2006")) || message.contains(QLatin1String("2013")) ||
        message.contains(QLatin1String("2026")) || message.contains(QLatin1String("connection"), Qt::CaseInsensitive))
        return QStringLiteral("lost connection");
    return QStringLiteral("other");
}

// One user: a list over the whole table on its own connection, edited as the windows edit it.
class Worker final
{
public:
    // The seed depends on the user's number alone, so a user draws from the same random sequence
    // in each run, though the timing between users still differs. The list is opened here, before
    // run() starts its timer, so opening it does not count in the reported time.
    Worker(const QString& config, const Layout& layout, int user, bool editsOnly)
        : m_layout(layout), m_user(user), m_editsOnly(editsOnly), m_random(quint32(user) * 7919u + 1u)
    {
        m_connection.setSettings(db::Settings::load(config));
        m_connection.setConnected(true);
        m_list = std::make_unique<db::Query>(&m_connection);
        m_list->SQL().Add(schema::selectAll());
        m_list->setPagingKey(schema::pagingKey);
        m_list->Open();
        // Collects each (id, column) pair this user may write, over shared and doomed rows alike.
        // Every column has 6 * users rows spread evenly over the writers, so each user ends up
        // with 36 pairs whatever the number of users, and m_mine is never empty.
        for (int i = 0; i < m_layout.rows(); ++i)
            for (int c = 0; c < Columns.size(); ++c)
                if (m_layout.writer(i, c) == m_user)
                    m_mine.push_back({m_layout.ids[std::size_t(i)], c});
        for (int d = 0; d < DoomedPerUser; ++d)
            m_myDoomed.push_back(m_layout.doomed(m_user, d));
    }

    // Stops at the time limit or the operation limit, whichever comes first. The clock is read
    // between steps only, so a slow last step makes "ms" longer than the limit. Refused
    // operations, and those that find nothing to do, count as operations too; "edits" counts the
    // confirmed calls of write() alone.
    QJsonObject run(qint64 milliseconds, int operations)
    {
        QElapsedTimer timer;
        timer.start();
        int done = 0;
        while (done < operations && timer.elapsed() < milliseconds) {
            step();
            ++done;
        }
        QJsonObject out;
        out[QStringLiteral("operations")] = done;
        out[QStringLiteral("edits")] = m_edits;
        out[QStringLiteral("ms")] = double(timer.elapsed());
        QJsonObject errors;
        for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it)
            errors[it.key()] = it.value();
        out[QStringLiteral("errors")] = errors;
        out[QStringLiteral("notPending")] = m_notPending;
        // Each write travels as a triple [id, column index, value], which drive() reads back by
        // position.
        QJsonArray writes;
        for (const auto& [key, value] : m_writes)
            writes.append(QJsonArray{key.first, key.second, value});
        out[QStringLiteral("writes")] = writes;
        QJsonArray inserted;
        for (const int id : m_inserted)
            inserted.append(id);
        out[QStringLiteral("inserted")] = inserted;
        QJsonArray deleted;
        for (const int id : m_deleted)
            deleted.append(id);
        out[QStringLiteral("deleted")] = deleted;
        return out;
    }

private:
    void step()
    {
        // Out of 100 rolls, 55 edit a set-up row, 15 add, 15 edit an own new row, 8 delete one and
        // 7 delete a doomed row. A roll of 72, for example, goes to editOwnNew(). With edits only,
        // the roll is drawn but has no effect.
        const int roll = int(m_random.bounded(100));
        if (m_editsOnly || roll < 55)
            editShared();
        else if (roll < 70)
            add();
        else if (roll < 85)
            editOwnNew();
        else if (roll < 93)
            deleteOwnNew();
        else
            deleteDoomed();
    }

    // Writes one column of a row as the grid does, and keeps the row's fate.
    void write(int id, int column, const QString& value)
    {
        if (!m_list->Locate(schema::id, id))
            return; // deleted by this user's own list
        try {
            m_list->FieldByName(Columns[column]).setAsString(value);
            m_list->Post();
            // Reached only when Post() has returned without an error. A refused write thus leaves
            // the earlier confirmed value in the prediction, and a later confirmed one replaces
            // it.
            m_writes[{id, column}] = value;
            ++m_edits;
        } catch (const db::Error& e) {
            refused(e);
        }
    }

    void refused(const db::Error& e)
    {
        ++m_errors[errorKind(e.message())];
        // The refused row stays pending, as the program shows it, until it is dropped.
        const auto state = m_list->state();
        // The state has to be looked at before Cancel() drops the pending row. A single refusal
        // that finds the query in another state makes the whole run fail.
        if (state != db::Query::State::Edit && state != db::Query::State::Insert)
            ++m_notPending;
        // Ends the refused edit so that the next operation does not begin with it still pending.
        m_list->Cancel();
    }

    // A refused delete leaves the row in the list, as it was.
    void deleteRefused(const db::Error& e, int id)
    {
        ++m_errors[errorKind(e.message())];
        // Both the state and the current id are checked, since a list that had dropped the row or
        // moved to a neighbour would be browsing as well, but on another id.
        if (m_list->state() != db::Query::State::Browse || m_list->FieldByName(schema::id).AsInteger() != id)
            ++m_notPending;
    }

    void editShared()
    {
        // The binding refers into m_mine, which does not change after the constructor. The pair
        // may belong to a doomed row that its owner has deleted in the meantime; the write is then
        // refused or, for this user's own row, skipped by write().
        const auto& [id, column] = m_mine[std::size_t(m_random.bounded(int(m_mine.size())))];
        write(id, column, valueFor(column, m_user, ++m_serial));
    }

    void add()
    {
        try {
            m_list->Append();
            m_list->FieldByName(schema::otazka).setAsString(valueFor(1, m_user, ++m_serial));
            // Draws from the first shared() ids only. No user deletes those rows, so the number
            // stored here keeps naming an existing entry.
            m_list->FieldByName(schema::ano)
                .setAsInteger(m_layout.ids[std::size_t(m_random.bounded(m_layout.shared()))]);
            m_list->FieldByName(schema::zvire).setAsString(QStringLiteral("nový"));
            m_list->Post();
            // The id is read after Post(), when the server has given it; it is the key under which
            // the driver later looks the row up.
            const int id = m_list->FieldByName(schema::id).AsInteger();
            m_inserted.push_back(id);
            // Both texts are taken from the list after the insert rather than from what was passed
            // in, so the prediction has the form in which the list returns them. Column 3 gets no
            // prediction until editOwnNew() writes it.
            m_writes[{id, 1}] = m_list->FieldByName(schema::otazka).AsString();
            m_writes[{id, 2}] = m_list->FieldByName(schema::ano).AsString();
            m_writes[{id, 0}] = QStringLiteral("nový");
        } catch (const db::Error& e) {
            refused(e);
        }
    }

    void editOwnNew()
    {
        // With nothing added yet there is no row to edit, so the operation becomes an insert.
        if (m_inserted.empty())
            return add();
        const int id = m_inserted[std::size_t(m_random.bounded(int(m_inserted.size())))];
        // Deleted ids stay in m_inserted, because the driver needs the full list of confirmed
        // inserts; drawing one of them simply ends the operation.
        if (m_deleted.contains(id))
            return;
        // Other users write only to set-up rows, so this user remains the sole writer of every
        // column of a row it added.
        write(id, int(m_random.bounded(2)) ? 1 : 3, valueFor(3, m_user, ++m_serial));
    }

    void deleteOwnNew()
    {
        if (m_inserted.empty())
            return;
        const int id = m_inserted[std::size_t(m_random.bounded(int(m_inserted.size())))];
        remove(id);
    }

    void deleteDoomed()
    {
        // Deletes at most one row per call, the first that is not yet confirmed as deleted. A
        // refused delete is therefore tried again on a later call, and once both rows are gone the
        // call does nothing.
        for (const int id : m_myDoomed)
            if (!m_deleted.contains(id))
                return remove(id);
    }

    void remove(int id)
    {
        if (m_deleted.contains(id) || !m_list->Locate(schema::id, id))
            return;
        try {
            m_list->Delete();
            // Recorded only after the delete has succeeded, here as well as after deleteAnyway().
            // The driver demands that such a row is gone, so an id entered too early would be
            // reported as lost.
            m_deleted.insert(id);
        } catch (const db::DeleteConflict& conflict) {
            // Others edit the doomed rows: asked again, the owner deletes the row as it is stored now.
            try {
                conflict.deleteAnyway();
                m_deleted.insert(id);
            } catch (const db::Error& e) {
                deleteRefused(e, id);
            }
        } catch (const db::Error& e) {
            deleteRefused(e, id);
        }
    }

    Layout m_layout;
    int m_user;
    bool m_editsOnly;
    QRandomGenerator m_random;
    db::Connection m_connection;
    // Declared after m_connection, so it is destroyed first and the query does not outlive the
    // connection it was built on.
    std::unique_ptr<db::Query> m_list;
    // Pairs of a row's id and an index into Columns.
    std::vector<std::pair<int, int>> m_mine;
    std::vector<int> m_myDoomed;
    std::vector<int> m_inserted;
    QSet<int> m_deleted;
    std::map<std::pair<int, int>, QString> m_writes; // the last confirmed value of each column written
    QMap<QString, int> m_errors;
    int m_notPending = 0; // refused writes that did not keep their row as it was
    int m_serial = 0;
    int m_edits = 0;
};

// The driver's own session: sets the table up before and reads it back after.
class Table final
{
public:
    explicit Table(const QString& config)
    {
        m_connection.setSettings(db::Settings::load(config));
        m_connection.setConnected(true);
    }

    // Empties the table and adds the layout's rows, each with its initial text.
    void setUp(Layout& layout)
    {
        // Removes every row of the table in the configured database, so the soak must be pointed
        // at one whose contents may go.
        db::Statement::execute(m_connection, (QStringLiteral("TRUNCATE TABLE ") + schema::table).toUtf8(), {},
                               QStringLiteral("Cannot empty the table"));
        db::Query list(&m_connection);
        list.SQL().Add(schema::selectAll());
        list.Open();
        layout.ids.clear();
        // rows() is computed from the number of users, not from ids, so the bound stays fixed
        // while ids grows.
        for (int i = 0; i < layout.rows(); ++i) {
            list.Append();
            // Only columns 1 and 0 are filled. The check in drive() repeats these initial values
            // and expects null in columns 2 to 5, so a change here needs the same change there.
            list.FieldByName(schema::otazka).setAsString(initialText(i));
            list.FieldByName(schema::zvire).setAsString(QStringLiteral("pes"));
            list.Post();
            layout.ids.push_back(list.FieldByName(schema::id).AsInteger());
        }
    }
    static QString initialText(int index) { return QStringLiteral("Výchozí %1").arg(index); }

    // Every row, as id -> the users' columns as text ("\x01" for null).
    QHash<int, QStringList> rows()
    {
        // A new query for each call reads the table as it is now, after the workers' changes.
        db::Query list(&m_connection);
        list.SQL().Add(schema::selectAll());
        list.Open();
        QHash<int, QStringList> out;
        const int key = list.fieldIndex(schema::id);
        const int n = list.RecordCount();
        for (int r = 0; r < n; ++r) {
            QStringList values;
            for (const QString& c : Columns) {
                const int f = list.fieldIndex(c);
                // The marker keeps null apart from an empty text, which would otherwise compare as
                // equal.
                values << (list.isNull(r, f) ? QStringLiteral("\x01") : list.text(r, f));
            }
            out.insert(list.text(r, key).toInt(), values);
        }
        return out;
    }

private:
    db::Connection m_connection;
};

int worker(const QStringList& args)
{
    // --worker CONFIG USERS USER MS OPERATIONS EDITSONLY IDS
    Layout layout{args[3].toInt(), {}};
    // The ids arrive in the driver's order, which makes writer() and doomed() give the same
    // answers in every process.
    for (const QString& id : args[8].split(QLatin1Char(',')))
        layout.ids.push_back(id.toInt());
    Worker w(args[2], layout, args[4].toInt(), args[7] == QLatin1String("1"));
    const QJsonObject out = w.run(args[5].toLongLong(), args[6].toInt());
    // Standard output has to carry this one JSON object and nothing else, because drive() parses
    // all of it. Messages belong on standard error, which the driver forwards.
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// Prepares the table, starts one process per user, merges their reports into a prediction and
// compares the server with it. The table must be set up before the first process starts, since its
// ids are passed on the command line, and read back only after the last one has ended, or writes
// under way would look like losses.
int drive(const QStringList& configs, int users, double seconds, int operations, bool editsOnly)
{
    Layout layout{users, {}};
    Table table(configs.first());
    table.setUp(layout);
    QStringList ids;
    for (const int id : layout.ids)
        ids << QString::number(id);

    std::vector<std::unique_ptr<QProcess>> processes;
    // All processes are started before any is waited for, so they work at the same time. The
    // servers are dealt out in turn: with 3 configurations, user 4 gets configs[4 % 3], the
    // second.
    for (int u = 0; u < users; ++u) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), configs[u % configs.size()], QString::number(users), QString::number(u),
                  QString::number(qint64(seconds * 1000)), QString::number(operations),
                  editsOnly ? QStringLiteral("1") : QStringLiteral("0"), ids.join(QLatin1Char(','))});
        processes.push_back(std::move(p));
    }

    // Merging needs no order between workers: a set-up column has one writer and an added row is
    // written by its own user, so two reports do not compete for one key.
    std::map<std::pair<int, int>, QString> expected;
    QSet<int> inserted;
    QSet<int> deleted;
    QMap<QString, int> errors;
    int duplicated = 0;
    int notPending = 0;
    qint64 operationsDone = 0;
    qint64 edits = 0;
    double slowest = 0;
    bool workersOk = true;
    for (auto& p : processes) {
        // Bounded: a worker ends by itself after its time; one that hangs is killed.
        if (!p->waitForFinished(int(seconds * 1000) + 120000))
            p->kill();
        // Collects a process that was just killed; it then counts as failed through its exit
        // status. With 5 seconds of work, the wait before that is 125 seconds for each process.
        p->waitForFinished();
        // The report of a failed worker is left out, so changes it did make are missing from the
        // prediction and can appear below as overwritten values or unexpected rows.
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            workersOk = false;
            continue;
        }
        const QJsonObject out = QJsonDocument::fromJson(p->readAllStandardOutput()).object();
        operationsDone += out[QStringLiteral("operations")].toInteger();
        edits += out[QStringLiteral("edits")].toInteger();
        // The users overlap in time, so the longest run, not the sum, is what the rates are based
        // on.
        slowest = std::max(slowest, out[QStringLiteral("ms")].toDouble());
        notPending += out[QStringLiteral("notPending")].toInt();
        const QJsonObject e = out[QStringLiteral("errors")].toObject();
        for (auto it = e.begin(); it != e.end(); ++it)
            errors[it.key()] += it.value().toInt();
        for (const QJsonValue w : out[QStringLiteral("writes")].toArray()) {
            const QJsonArray a = w.toArray();
            expected[{a[0].toInt(), a[1].toInt()}] = a[2].toString();
        }
        for (const QJsonValue id : out[QStringLiteral("inserted")].toArray()) {
            if (inserted.contains(id.toInt()))
                ++duplicated; // two users were told they added the same entry
            inserted.insert(id.toInt());
        }
        for (const QJsonValue id : out[QStringLiteral("deleted")].toArray())
            deleted.insert(id.toInt());
    }

    // The server against the prediction, row by row.
    const QHash<int, QStringList> rows = table.rows();
    // A confirmed write or row that the server does not show counts as lost; a changed value in a
    // column without a confirmed write counts as overwritten.
    int lost = 0;
    int overwritten = 0;
    int unexpectedRows = 0;
    QStringList findings;
    const QSet<int> setUp(layout.ids.begin(), layout.ids.end());
    for (int i = 0; i < layout.rows(); ++i) {
        const int id = layout.ids[std::size_t(i)];
        // Comes before the column check because others may have confirmed writes to a doomed row
        // before its owner deleted it; those predictions no longer apply.
        if (deleted.contains(id)) {
            // The comma joins the counter to the finding, so both depend on the same condition
            // without braces.
            if (rows.contains(id))
                findings << QStringLiteral("entry %1 was deleted but is still there").arg(id), ++lost;
            continue;
        }
        if (!rows.contains(id)) {
            findings << QStringLiteral("entry %1 is missing").arg(id), ++lost;
            continue;
        }
        for (int c = 0; c < Columns.size(); ++c) {
            const auto it = expected.find({id, c});
            const QString initial = c == 0   ? QStringLiteral("pes")
                                    : c == 1 ? Table::initialText(i)
                                             : QStringLiteral("\x01");
            // Without a confirmed write, the column must still hold what setUp() stored.
            const QString want = it != expected.end() ? it->second : initial;
            if (rows[id][c] != want) {
                findings << QStringLiteral("entry %1 %2: \"%3\" instead of \"%4\"")
                                .arg(id)
                                .arg(Columns[c], rows[id][c], want);
                // If "u2-9" was confirmed for column 0 and the server has "pes", that is a loss.
                // If nothing was confirmed and "u1-4" stands where "pes" is wanted, it is an
                // overwrite.
                it != expected.end() ? ++lost : ++overwritten;
            }
        }
    }
    for (const int id : inserted) {
        if (deleted.contains(id)) {
            if (rows.contains(id))
                findings << QStringLiteral("added entry %1 was deleted but is still there").arg(id), ++lost;
            continue;
        }
        if (!rows.contains(id)) {
            findings << QStringLiteral("added entry %1 is missing").arg(id), ++lost;
            continue;
        }
        // These are the columns workers write in added rows: add() fills 0, 1 and 2, and
        // editOwnNew() writes 1 or 3. A column without a confirmed value is not checked.
        for (int c : {0, 1, 2, 3}) {
            const auto it = expected.find({id, c});
            if (it != expected.end() && rows[id][c] != it->second)
                findings << QStringLiteral("added entry %1 %2: \"%3\" instead of \"%4\"")
                                .arg(id)
                                .arg(Columns[c], rows[id][c], it->second),
                    ++lost;
        }
    }
    // Catches rows that no user was told about, such as an insert reported as refused although the
    // server stored it. They are added to the duplicates and fail the run.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (!setUp.contains(it.key()) && !inserted.contains(it.key()))
            findings << QStringLiteral("entry %1 was added by nobody's confirmed insert").arg(it.key()),
                ++unexpectedRows;
    duplicated += unexpectedRows;

    for (const QString& f : std::as_const(findings))
        std::printf("finding: %s\n", qPrintable(f));
    // The lower bound of 1 ms avoids a division by zero when no worker reported a time. A slowest
    // run of 5000 ms gives s = 5, so 10000 operations print as 2000 a second.
    const double s = std::max(slowest, 1.0) / 1000.0;
    std::printf("users: %d, operations: %lld (%.0f a second), confirmed edits: %lld (%.0f a second)\n", users,
                static_cast<long long>(operationsDone), double(operationsDone) / s, static_cast<long long>(edits),
                double(edits) / s);
    QStringList kinds;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        kinds << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    std::printf("refused writes: %s%s\n", kinds.isEmpty() ? "none" : qPrintable(kinds.join(QStringLiteral(", "))),
                notPending
                    ? qPrintable(QStringLiteral(" (%1 did not keep the row as the program shows it)").arg(notPending))
                    : "");
    std::printf("%d lost, %d duplicated%s\n", lost, duplicated,
                overwritten
                    ? qPrintable(QStringLiteral(", %1 overwritten by a user who did not write them").arg(overwritten))
                    : "");
    if (!workersOk)
        std::printf("a user's process failed\n");
    const bool other = errors.contains(QStringLiteral("other"));
    // Refusals of a named kind are a normal result of users meeting on one row and do not affect
    // the exit status; one unnamed kind or one failed process does.
    return lost == 0 && duplicated == 0 && overwritten == 0 && notPending == 0 && workersOk && !other ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: pawdesk-soak --config FILE [--config FILE ...] --users N [--seconds S] "
                         "[--operations N] [--edits-only]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        // Checked before the options, since drive() starts this same program for each user. The 9
        // arguments are the program's name, "--worker" and its seven values.
        if (args.size() == 9 && args[1] == QLatin1String("--worker"))
            return worker(args);
        QStringList configs;
        // Text such as "abc" converts to 0, which the range check after the loop turns down, so a
        // mistyped number shows the usage instead of starting a run.
        int users = 4;
        double seconds = 5;
        int operations = 1000000;
        bool editsOnly = false;
        for (int i = 1; i < args.size(); ++i) {
            // An option that needs a value but comes last matches no branch and ends in usage().
            const bool hasValue = i + 1 < args.size();
            if (args[i] == QLatin1String("--config") && hasValue)
                configs << args[++i];
            else if (args[i] == QLatin1String("--configs") && hasValue)
                configs << args[++i].split(QLatin1Char(':'), Qt::SkipEmptyParts);
            else if (args[i] == QLatin1String("--users") && hasValue)
                users = args[++i].toInt();
            else if (args[i] == QLatin1String("--seconds") && hasValue)
                seconds = args[++i].toDouble();
            else if (args[i] == QLatin1String("--operations") && hasValue)
                operations = args[++i].toInt();
            else if (args[i] == QLatin1String("--edits-only"))
                editsOnly = true;
            else
                return usage();
        }
        // Bounded in users, time and operations.
        if (configs.isEmpty() || users < 1 || users > 256 || seconds <= 0 || seconds > 3600 || operations < 1)
            return usage();
        return drive(configs, users, seconds, operations, editsOnly);
    } catch (const std::exception& e) {
        // Also covers a worker that cannot load its settings or connect: it exits with 2, and the
        // driver counts it as a failed process.
        std::fprintf(stderr, "pawdesk-soak: %s\n", e.what());
        return 2;
    }
}
