/*
 * Reads one entry as an editable row and writes changes back through that row. save(), setLink()
 * and restore() all end in write(), which puts the changed columns into the row and posts it.
 * m_entry holds what the user is taken to have seen: it is set on reading, by saw() and sawLink(),
 * and after a successful post. After a conflict the row stays in its edit state, for postPending()
 * to post or the next write() to cancel.
 */
#include "tree/EntryRow.h"

#include "db/Error.h"
#include "db/Query.h"
#include "db/RowGone.h"
#include "db/UpdateConflict.h"
#include "schema/Schema.h"
#include "tree/SavedLinks.h"

namespace tree {

namespace {

// Writes the value when it differs from the stored one, so that only changed columns are posted.
void put(db::Query& row, const QString& column, const QString& value)
{
    const int index = row.fieldIndex(column);
    const bool wasNull = row.currentIsNull(index);
    // An empty text is what a null shows as: leaving it empty changes nothing.
    if (value.isEmpty() ? wasNull || row.storedText(index).isEmpty() : (!wasNull && row.storedText(index) == value))
        return;
    // A link of 7 cleared with a null `value` gets here, since the stored text is not empty.
    row.setCurrentText(index, value);
}

QString gone(qint64 id)
{
    return QStringLiteral("Položku %1 mezitím smazal jiný uživatel.").arg(id);
}

} // namespace

EntryRow::EntryRow(db::Connection& connection, qint64 id)
    : m_connection(connection), m_row(std::make_unique<db::Query>(&connection))
{
    m_row->SQL().Add(schema::selectAll() + QStringLiteral(" where %1 = %2").arg(schema::id).arg(id));
    m_row->Open();
    if (m_row->IsEmpty())
        throw db::RowGone(gone(id), QString::number(id));
    // Only this window's rules: a link to itself is refused here as in "Změnit odkaz".
    m_row->setWriteCheck([this](const db::Query& row) { checkSavedLinks(m_connection, row, true); });
    m_entry = current();
}

EntryRow::~EntryRow() = default;

bool EntryRow::linkIsNull(Link link) const
{
    return m_row->currentIsNull(m_row->fieldIndex(linkColumn(link)));
}

Entry EntryRow::current() const
{
    auto text = [this](const QString& column) { return m_row->currentText(m_row->fieldIndex(column)); };
    Entry e;
    e.id = text(schema::id).toLongLong();
    e.animal = text(schema::zvire);
    e.text = text(schema::otazka);
    // A null link has no digits to read and becomes 0, so an Entry cannot tell null from 0;
    // linkIsNull() can.
    for (Link link : allLinks)
        e.links[int(link)] = text(linkColumn(link)).toLongLong();
    e.doctor = text(schema::volatLekare);
    return e;
}

void EntryRow::saw(const Entry& seen)
{
    const auto text = [this](const QString& column, const QString& value) {
        const int index = m_row->fieldIndex(column);
        if (m_row->currentText(index) != value)
            m_row->assumeRead(index, value);
    };
    text(schema::zvire, seen.animal);
    text(schema::otazka, seen.text);
    text(schema::volatLekare, seen.doctor);
    for (Link link : allLinks)
        sawLink(link, seen.link(link));
    m_entry = seen;
}

void EntryRow::sawLink(Link link, qint64 target)
{
    const int index = m_row->fieldIndex(linkColumn(link));
    // Compared as numbers, not as texts: a null link seen as 0 matches, and so stays null in the
    // row.
    if (m_row->currentText(index).toLongLong() != target)
        m_row->assumeRead(index, QString::number(target));
    m_entry.links[int(link)] = target;
}

void EntryRow::save(const Entry& changed, const QString& emptyLink)
{
    write(changed, [&](Link) { return emptyLink; });
}

void EntryRow::setLink(Link link, std::optional<qint64> target, const QString& emptyLink)
{
    // Starting from the entry as seen leaves the other columns equal to the row, so put() skips
    // them.
    Entry changed = m_entry;
    changed.links[int(link)] = target.value_or(0);
    write(changed, [&](Link) { return emptyLink; });
}

void EntryRow::restore(const Entry& version, const std::function<QString(Link)>& emptyLink)
{
    write(version, emptyLink);
}

void EntryRow::write(const Entry& changed, const std::function<QString(Link)>& emptyLink)
{
    // A row left pending by an earlier conflict is written afresh from what the window holds now.
    if (m_row->state() == db::Query::State::Edit)
        m_row->Cancel();
    m_row->Edit();
    try {
        put(*m_row, schema::zvire, changed.animal);
        put(*m_row, schema::otazka, changed.text);
        for (Link link : allLinks) {
            const qint64 target = changed.link(link);
            // Empty before and after: without this, an `emptyLink` of "0" would differ from a
            // stored null and be written over it.
            if (target == 0 && m_entry.link(link) == 0)
                continue;
            // A target of 12 is written as "12"; a 0 here means that the user cleared a link that
            // was set, and takes the caller's empty form.
            put(*m_row, linkColumn(link), target != 0 ? QString::number(target) : emptyLink(link));
        }
        put(*m_row, schema::volatLekare, changed.doctor);
        m_row->Post();
    } catch (const db::UpdateConflict&) {
        // The user decides on the pending row.
        throw;
    } catch (const db::RowGone&) {
        throw;
    } catch (...) {
        // Any other failure, such as a refused link, leaves nothing for the user to decide, so the
        // edit is undone.
        if (m_row->state() == db::Query::State::Edit)
            m_row->Cancel();
        throw;
    }
    // Reached only after a successful post; on a conflict m_entry keeps what the user saw.
    m_entry = current();
}

void EntryRow::postPending()
{
    // With nothing pending there is nothing to post, and m_entry stays as it was.
    if (m_row->state() != db::Query::State::Edit)
        return;
    m_row->Post();
    m_entry = current();
}

void EntryRow::remove()
{
    m_row->Delete();
}

} // namespace tree
