#pragma once

#include "db/MysqlPtr.h"

#include <mysql.h>

#include <memory>

// The client library's handles in owners; only the data layer's own sources include this.
namespace db {

struct MysqlStmtClose
{
    void operator()(MYSQL_STMT* s) const noexcept { mysql_stmt_close(s); }
};

using MysqlStmtPtr = std::unique_ptr<MYSQL_STMT, MysqlStmtClose>;

} // namespace db
