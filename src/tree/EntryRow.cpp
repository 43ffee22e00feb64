#include "tree/EntryRow.h"

#include "db/Error.h"
#include "db/Query.h"
#include "schema/Schema.h"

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
    row.setCurrentText(index, value);
}

} // namespace

EntryRow::EntryRow(db::Connection& connection, qint64 id) : m_row(std::make_unique<db::Query>(&connection))
{
    m_row->SQL().Add(schema::selectAll() + QStringLiteral(" where %1 = %2").arg(schema::id).arg(id));
    m_row->Open();
    if (m_row->IsEmpty())
        throw db::Error(QStringLiteral("Položka %1 v databázi už není.").arg(id));
    auto text = [this](const QString& column) { return m_row->storedText(m_row->fieldIndex(column)); };
    m_entry.id = id;
    m_entry.animal = text(schema::zvire);
    m_entry.text = text(schema::otazka);
    for (Link link : allLinks)
        m_entry.links[int(link)] = text(linkColumn(link)).toLongLong();
    m_entry.doctor = text(schema::volatLekare);
}

EntryRow::~EntryRow() = default;

void EntryRow::save(const Entry& changed, const QString& emptyLink)
{
    m_row->Edit();
    try {
        put(*m_row, schema::zvire, changed.animal);
        put(*m_row, schema::otazka, changed.text);
        for (Link link : allLinks) {
            const qint64 target = changed.link(link);
            if (target == 0 && m_entry.link(link) == 0)
                continue;
            put(*m_row, linkColumn(link), target != 0 ? QString::number(target) : emptyLink);
        }
        put(*m_row, schema::volatLekare, changed.doctor);
        m_row->Post();
    } catch (...) {
        if (m_row->state() == db::Query::State::Edit)
            m_row->Cancel();
        throw;
    }
    m_entry = changed;
}

void EntryRow::remove()
{
    m_row->Delete();
}

} // namespace tree
