#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace history {

// Which deleted versions are back. A deleted version counts as back when a life of an entry (its
// versions from an insert on, each starting where the one before ended) began at or after the deletion
// with exactly the deleted version's values: a restore inserts exactly those, under the old id or a
// new one, so the data tell a restore without a mark of our own. Each such life brings back one deleted
// version only: entries alike in every value (two answers "Ihned k lékaři") are deleted and restored one
// by one. A life under the deleted version's own id is taken for its restore first; otherwise the latest
// deletion before the life began. An entry another user typed anew with the same values counts as a
// restore too: a second one would be its copy.
namespace Restores {

struct Deleted
{
    qint64 id = 0;
    qint64 endedAt = 0; // microseconds since the epoch
    QByteArray values;  // the values' digest: alike for equal values, null apart from the empty text
};

struct Life
{
    qint64 id = 0;
    qint64 beganAt = 0;
    QByteArray values;  // the first version's digest
    bool there = false; // the life goes on now: the entry exists
};

struct Back
{
    qint64 id = 0;
    bool there = false;
};

// For each deleted version, in the order given, the life that brought it back, if one did.
std::vector<std::optional<Back>> match(const std::vector<Deleted>& deleted, std::vector<Life> lives);

} // namespace Restores

} // namespace history
