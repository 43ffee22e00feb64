/*
 * Compares two versions by their shown values, and takes column names from the schema, skipping
 * its first column, `id`.
 */
#include "history/Version.h"

#include "schema/Schema.h"

namespace history {

QString Version::columnName(int column)
{
    return schema::columns[1 + column];
}

std::vector<int> Version::changedFrom(const Version& other) const
{
    std::vector<int> changed;
    for (int c = 0; c < ColumnCount; ++c)
        if (shown(c) != other.shown(c))
            changed.push_back(c);
    return changed;
}

} // namespace history
