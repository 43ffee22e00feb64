#pragma once

#include "db/FieldDef.h"
#include "db/PendingRow.h"
#include "db/RowStore.h"
#include "db/Statement.h"
#include "db/UpdateConflict.h"

#include <QByteArray>

#include <optional>
#include <string_view>
#include <vector>

namespace db {

class Connection;
class RowBuffer;
class ValueCodec;

// Writes a list's rows back to their table by its auto-increment key, one row at a time: the insert of
// a new row, the update of an edited one (each column written checked to still hold the value read),
// the delete. An update that matches no row reads the row again and keeps it as a conflict until the
// user decides. The list's states stay the list's: the caller says which row is pending and how.
class RowWriter final
{
    Q_DISABLE_COPY_MOVE(RowWriter)

public:
    // The list's columns, the codec of its values and the rows it holds, which this writes into.
    RowWriter(const std::vector<FieldDef>& fields, const ValueCodec& codec, RowBuffer& buffer)
        : m_fields(fields), m_codec(codec), m_buffer(buffer)
    {}

    // The auto-increment key's column, or -1.
    int keyColumn() const;

    // Writes the pending row `row`: a new one by an insert, which gives the pending row its key, an
    // edited one by an update of its changed columns. The row written, read back, then takes the place
    // of `row`. Raises UncertainInsert, UpdateConflict (without resolvers: the list gives them), RowGone
    // or the one-row error. Returns false, having written nothing, when another user had saved the very
    // values of this change: the row read again then waits as a conflict, to be adopted and written
    // again.
    bool write(Connection& connection, int row, PendingRow& pending, bool inserting);

    // After write() raised UpdateConflict for `row` (the row being edited, -1 for none), the row read
    // again takes the place of the row read. Columns left alone show what is stored now, and `theirs`
    // takes the other user's values of the conflicting columns into the pending row; which columns
    // differ is worked out anew. Raises when `row` is not the row that met the conflict or was
    // replaced since.
    void adoptConflict(int row, PendingRow& pending, bool theirs);
    // The row that met a conflict was written, cancelled or left.
    void forgetConflict() { m_conflict.reset(); }

    // Reads the row `held` holds again, by its key; its columns that are no column of the table keep
    // their values. Returns it stored, or nullptr when it is gone from the table.
    RowStore::Record readAgain(Connection& connection, RowStore::Record held);

    // Deletes the row `row` by its key, when every column still holds the value read. A delete whose
    // answer was lost counts as done when the next attempt finds the row gone. Raises RowGone when another
    // user deleted it, DeleteConflict when another user changed it (the row read again waits for
    // adoptFresh()), and the one-row error when it matches for no reason known.
    void remove(Connection& connection, int row);
    // After remove() raised DeleteConflict for `row`, the row read again takes the place of the row read.
    void adoptFresh(int row);

    // The value the user saw in the column of `row` (none for null) stands for the value read: what is
    // written is checked against it.
    void restate(int row, int column, const std::optional<QString>& value);

private:
    using Values = std::vector<std::optional<QByteArray>>;

    QByteArray qualifiedTable() const;
    QByteArray key(RowStore::Record held) const;
    // Adds the condition that the column still holds the value `read` holds, and binds that value.
    void checkHolds(int column, RowStore::Record read, std::vector<QByteArray>& checks,
                    Statement::Params& params) const;
    // A column of the table the list writes, not an expression or another table's.
    bool ofTable(int column) const;
    // A column of the table whose value read can be checked to be still stored (a delete checks them).
    bool checked(int column) const;
    // The values `held` holds, in the list's order.
    Values valuesOf(RowStore::Record held) const;
    // A column that another user changed since it was read: its name, the value read and theirs.
    UpdateConflict::Column changedColumn(int column, std::string_view before, bool readNull,
                                         const std::optional<QByteArray>& theirs) const;
    // Sends the update of the changed columns; returns false as write() does.
    bool update(Connection& connection, int row, const PendingRow& pending, const std::vector<QByteArray>& columns,
                Values params);
    // Reads the row `held` holds again, its columns in the list's order (none when it is gone).
    std::optional<Values> readRow(Connection& connection, RowStore::Record held);
    RowStore::Record storeRow(const Values& values);
    // The update of the pending row matched no row: raises RowGone when it is gone, UpdateConflict when
    // another user changed a column this one changed, or the one-row error when nothing differs.
    // Returns where another user saved the very values of this change.
    void raiseNoMatch(Connection& connection, int row, const PendingRow& pending);

    const std::vector<FieldDef>& m_fields;
    const ValueCodec& m_codec;
    RowBuffer& m_buffer;
    // The row read again after an update met another user's change, kept until the user decides.
    struct Conflict
    {
        int row = -1;
        RowStore::Record read = nullptr; // the record the update was checked against
        RowStore::Record fresh = nullptr;
        std::vector<int> columns; // changed here and there
    };
    std::optional<Conflict> m_conflict;
    // The key of a row whose delete was sent when the connection broke: found gone, it was deleted.
    QByteArray m_unansweredDelete;
};

} // namespace db
