#pragma once

#include "kb/MysqlPtr.h"

#include <mysql.h>

#include <memory>

// The client library's handles in owners; only the data layer's own sources include this.
namespace kb {

struct MysqlStmtClose
{
    void operator()(MYSQL_STMT* s) const noexcept { mysql_stmt_close(s); }
};

using MysqlStmtPtr = std::unique_ptr<MYSQL_STMT, MysqlStmtClose>;

} // namespace kb
