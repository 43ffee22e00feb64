#pragma once

namespace db {
class Connection;
class Query;
} // namespace db

namespace tree {

// Refuses the pending row of `row`, a list of the entries, when a link it writes names no entry: the
// entry chosen may have been deleted since. With `refuseSelf`, a link of an entry to itself is refused
// too, as the tree's windows do. Links left as they were are not looked at.
void checkSavedLinks(db::Connection& connection, const db::Query& row, bool refuseSelf);

} // namespace tree
