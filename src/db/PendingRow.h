#pragma once

#include "db/InsertOnce.h"
#include "db/RowStore.h"

#include <QString>

#include <vector>

namespace db {

class ValueCodec;

// The row being inserted or edited: its values as written so far, which of them are null, and which
// count as changed, that is, are written when the row is posted.
struct PendingRow
{
    std::vector<QString> values;
    std::vector<char> isNull;
    std::vector<char> changed;
    InsertOnce insert; // a new row's insert, also across attempts whose answer was lost

    // A new row: every column null, none changed.
    void startNew(int columns);
    // An edit of the row `read` holds: its values, none changed yet.
    void startEdit(const ValueCodec& codec, RowStore::Record read, int columns);
    // Takes the column's value from `record`.
    void take(const ValueCodec& codec, RowStore::Record record, int column);
    // Writes a value as the column holds it (ValueCodec::typed). In a new row (`read` none) every value
    // written counts as changed; in an edited row a column counts as changed only while it differs from
    // the value read: writing back a value the user merely retyped would undo what another user saved
    // meanwhile.
    void write(const ValueCodec& codec, RowStore::Record read, int column, const QString& value, bool null);
    bool anyChanged() const;
};

} // namespace db
