#pragma once

#include <memory>

// The client library's connection, statement and result, declared without its header, which stays
// inside the data layer.
struct st_mysql;
struct st_mysql_stmt;
struct st_mysql_res;

namespace db {

// Owners' deleters, defined beside the client library's header.
struct MysqlCloser
{
    void operator()(st_mysql* mysql) const noexcept;
};
struct MysqlResultFree
{
    void operator()(st_mysql_res* result) const noexcept;
};

using MysqlPtr = std::unique_ptr<st_mysql, MysqlCloser>;
using MysqlResultPtr = std::unique_ptr<st_mysql_res, MysqlResultFree>;

} // namespace db
