#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace history {

// One version of an entry as the server's system versioning kept it: the entry's values from the
// moment they were written until they were replaced (or deleted).
struct Version
{
    // The entry's columns after `id`, in the table's order: ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE.
    static constexpr int ColumnCount = 6;
    // The column's name (schema), for column 0 to ColumnCount - 1.
    static QString columnName(int column);

    qint64 id = 0;
    std::array<std::optional<QString>, ColumnCount> values; // none for null
    QDateTime written;                                      // the period's start (row_start)
    QDateTime replaced;                                     // its end; invalid while the version is current
    // The same two times to the microsecond, since the epoch: they tell a version's successor (it starts
    // the moment its predecessor ends) and find the version again, which `written` and `replaced`,
    // shown to the second, cannot.
    qint64 writtenAt = 0;
    qint64 replacedAt = 0;
    bool current = false;
    // Ended without a successor: the entry was deleted at `replaced`.
    bool deleted = false;

    // The value as the windows show it: null and the empty text alike.
    QString shown(int column) const { return values[std::size_t(column)].value_or(QString()); }
    // The columns whose shown value differs from `other`'s.
    std::vector<int> changedFrom(const Version& other) const;
    // The same values, null apart from the empty text: what a restore writes holds them exactly.
    bool sameValues(const Version& other) const { return values == other.values; }
};

} // namespace history
