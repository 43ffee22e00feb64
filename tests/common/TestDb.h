#pragma once

#include "db/MysqlPtr.h"
#include "db/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The test database seen from outside the program: a second connection in UTF-8, as another user
// of the shared table would have, for preparing rows and checking what the program wrote.
class TestDb final
{
public:
    // The program's user, or the server's administrator over the private socket (for users and grants).
    enum class Role { User, Admin };
    explicit TestDb(Role role = Role::User);
    // The program's user on the server that `settings` name (a node of a cluster, say).
    explicit TestDb(const db::Settings& settings);

    // The settings the tests connect with (PAWDESK_TEST_CONFIG, written by scripts/test).
    static db::Settings settings();
    static QString configPath();

    void exec(const QString& sql);
    QList<QVariantList> rows(const QString& sql);

    // Runs sql on a UTF-8 session of the test's own and returns its rows as texts (null for NULL),
    // none for a statement without rows; raises std::runtime_error naming the statement.
    static QList<QVariantList> rowsOf(st_mysql* session, const QString& sql);
    QVariant value(const QString& sql);

    // Empties `hlavni` (and restarts its ids) and inserts the given texts as OTAZKA.
    void reset(const QStringList& texts = {});
    // Inserts one row; returns its id.
    int insert(const QString& otazka, const QVariant& ano = {}, const QVariant& ne = {}, const QVariant& flag = {});

    static QString quote(const QVariant& v);

private:
    void connectAs(const db::Settings& settings);

    db::MysqlPtr m_mysql;
};
