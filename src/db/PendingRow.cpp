/*
 * Keeps three arrays in step, one slot per column, for the row being inserted or edited. startNew
 * or startEdit must size them before take or write, which index them unchecked.
 */
#include "db/PendingRow.h"

#include "db/ValueCodec.h"

#include <algorithm>

namespace db {

void PendingRow::startNew(int columns)
{
    values.assign(std::size_t(columns), QString());
    isNull.assign(std::size_t(columns), 1);
    changed.assign(std::size_t(columns), 0);
}

void PendingRow::startEdit(const ValueCodec& codec, RowStore::Record read, int columns)
{
    values.resize(std::size_t(columns));
    isNull.resize(std::size_t(columns));
    // Resizing is enough for the other two arrays because the loop below fills every slot.
    changed.assign(std::size_t(columns), 0);
    for (int i = 0; i < columns; ++i)
        take(codec, read, i);
}

void PendingRow::take(const ValueCodec& codec, RowStore::Record record, int column)
{
    const auto i = std::size_t(column);
    isNull[i] = codec.isNull(record, column) ? 1 : 0;
    values[i] = isNull[i] ? QString() : codec.text(record, column);
}

void PendingRow::write(const ValueCodec& codec, RowStore::Record read, int column, const QString& value, bool null)
{
    const auto i = std::size_t(column);
    values[i] = null ? QString() : value;
    isNull[i] = null ? 1 : 0;
    // Over a read 5, writing 7 sets the flag and writing 5 again clears it.
    changed[i] = !read || codec.differs(read, column, null, value) ? 1 : 0;
}

bool PendingRow::anyChanged() const
{
    return std::find(changed.begin(), changed.end(), 1) != changed.end();
}

} // namespace db
