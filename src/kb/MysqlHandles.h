#pragma once

#include <mysql.h>

#include <memory>

namespace kb {

struct MysqlCloser
{
    void operator()(MYSQL* m) const noexcept { mysql_close(m); }
};
struct MysqlResultFree
{
    void operator()(MYSQL_RES* r) const noexcept { mysql_free_result(r); }
};
struct MysqlStmtClose
{
    void operator()(MYSQL_STMT* s) const noexcept { mysql_stmt_close(s); }
};

using MysqlPtr = std::unique_ptr<MYSQL, MysqlCloser>;
using MysqlResultPtr = std::unique_ptr<MYSQL_RES, MysqlResultFree>;
using MysqlStmtPtr = std::unique_ptr<MYSQL_STMT, MysqlStmtClose>;

} // namespace kb
