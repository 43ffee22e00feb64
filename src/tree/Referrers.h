#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace db {
class Connection;
}

namespace tree {

// An entry that links to another one (yes, no or don't-know).
struct Referrer
{
    qint64 id;
    QString text; // OTAZKA
};

struct Referrers
{
    QList<Referrer> first; // by id, up to the limit asked for
    qint64 total = 0;
};

// The other entries that link to entry `id`: the first `limit` of them by id, and how many there are.
Referrers findReferrers(db::Connection& connection, qint64 id, int limit = 10);

} // namespace tree
