#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace db {
class Connection;
}

namespace tree {

// An entry whose yes, no or don't-know link names another one.
struct Referrer
{
    qint64 id;
    QString text;
};

// The first few entries that link to an entry, and how many do in all.
struct Referrers
{
    QList<Referrer> first;
    qint64 total = 0;
};

// The entries whose links name `id`, the first `limit` of them in id order with their first line of
// text; an entry's link to itself counts too.
Referrers findReferrers(db::Connection& connection, qint64 id, int limit = 10);

} // namespace tree
