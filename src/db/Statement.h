#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace db {

class Connection;

// The statements that write one row back: built from quoted names, run as prepared statements with
// every value bound as text in the connection's character set (a missing value binds null).
namespace Statement {

struct Result
{
    quint64 affected = 0; // matched rows, as the connection counts them
    quint64 insertId = 0;
};

using Params = std::vector<std::optional<QByteArray>>;

// "INSERT INTO table (columns) VALUES (?, ...)"; table and columns already quoted.
QByteArray insert(const QByteArray& table, const std::vector<QByteArray>& columns);
// "UPDATE table SET column=?, ... WHERE key=?", and " AND condition" for each condition, whose values
// are bound after the key's.
QByteArray update(const QByteArray& table, const std::vector<QByteArray>& columns, const QByteArray& key,
                  const std::vector<QByteArray>& conditions = {});
// "DELETE FROM table WHERE key=?", and " AND condition" for each condition, whose values are bound
// after the key's.
QByteArray remove(const QByteArray& table, const QByteArray& key, const std::vector<QByteArray>& conditions = {});

// Runs a query that returns rows; true when it returned any.
bool returnsRows(Connection& connection, const QByteArray& sql, const Params& params, const QString& context = {});

// The first column of every row, as integers (null as 0).
QList<qlonglong> integers(Connection& connection, const QByteArray& sql, const Params& params,
                          const QString& context = {});

// Runs a query with bound values and returns its rows whole, each value as the server sent it in
// the connection's character set (none for null).
using Rows = std::vector<std::vector<std::optional<QByteArray>>>;
Rows rows(Connection& connection, const QByteArray& sql, const Params& params, const QString& context = {});

// Prepares, binds and runs sql; raises the database error, prefixed with context.
Result execute(Connection& connection, const QByteArray& sql, const Params& params, const QString& context);

} // namespace Statement

} // namespace db
