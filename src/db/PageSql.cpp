#include "db/PageSql.h"

#include "db/Identifier.h"

#include <QRegularExpression>
#include <QStringList>

namespace db {

namespace {

QString unquoteIdentifier(QString name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`')))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
    return name;
}

} // namespace

std::optional<PageSql> PageSql::parse(const QString& statement, const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    static const QRegularExpression plain(
        QStringLiteral(R"(^\s*(select\s[^;]+?\sfrom\s+([^\s;]+))\s*(?:order\s+by\s+([^\s;,]+)\s*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = plain.match(statement);
    if (!m.hasMatch())
        return std::nullopt;
    PageSql sql;
    sql.m_select = m.captured(1);
    sql.m_table = m.captured(2);
    sql.m_key = quoteIdentifier(key);
    const QString order = m.captured(3);
    if (!order.isEmpty() && unquoteIdentifier(order).compare(key, Qt::CaseInsensitive) != 0)
        sql.m_orderColumn = order;
    return sql;
}

namespace {

// The server sorts a text by the first max_sort_length bytes of its collation's weights, and breaks ties
// by the key. Pages go on in exactly that order, so they sort and compare by those bytes themselves:
// comparing whole texts would skip or repeat rows whose texts differ only further on. A collation that
// pads with blanks ignores trailing blanks.
QString sortKey(const QString& text)
{
    return QStringLiteral("left(weight_string(if(collation(%1) = 'binary' or collation(%1) like '%nopad%', %1, "
                          "rtrim(%1))), @@max_sort_length)")
        .arg(text);
}

} // namespace

QString PageSql::where(const Page& page) const
{
    const QString& key = m_key;
    QStringList where;
    if (!page.condition.isEmpty())
        where << QLatin1Char('(') + page.condition + QLatin1Char(')');
    // Keys are integers read from the server, so they are written into the statement as digits.
    if (byKey()) {
        if (page.after)
            where << key + QStringLiteral(" > ") + QString::number(*page.after);
        if (page.before)
            where << key + QStringLiteral(" < ") + QString::number(*page.before);
        if (page.upTo)
            where << key + QStringLiteral(" <= ") + QString::number(*page.upTo);
        return where.join(QStringLiteral(" and "));
    }
    if (page.nowhere) {
        where << QStringLiteral("false");
        return where.join(QStringLiteral(" and "));
    }
    const QString column = sortKey(m_orderColumn);
    // Compared as the server has it: the list holds its text only as the connection's code page could
    // carry it. Ascending order puts nulls first.
    const auto compared = [&](const Place& place, bool after, bool included) {
        const QString k = QString::number(place.key);
        const QString keyOrder =
            key + (after ? (included ? QStringLiteral(" >= ") : QStringLiteral(" > ")) : QStringLiteral(" < ")) + k;
        if (!place.weight)
            return after ? QStringLiteral("(%1 is not null or %2)").arg(column, keyOrder)
                         : QStringLiteral("(%1 is null and %2)").arg(column, keyOrder);
        const QString w = QStringLiteral("x'") + QString::fromLatin1(*place.weight) + QLatin1Char('\'');
        return after ? QStringLiteral("(%1 > %2 or (%1 = %2 and %3))").arg(column, w, keyOrder)
                     : QStringLiteral("(%1 is null or %1 < %2 or (%1 = %2 and %3))").arg(column, w, keyOrder);
    };
    if (page.from)
        where << compared(*page.from, true, page.fromIncluded);
    if (page.until)
        where << compared(*page.until, false, false);
    return where.join(QStringLiteral(" and "));
}

QString PageSql::page(const Page& page) const
{
    const QString direction = page.backward ? QStringLiteral(" desc") : QString();
    const QString order =
        byKey() ? m_key + direction : sortKey(m_orderColumn) + direction + QStringLiteral(", ") + m_key + direction;
    QString sql = m_select;
    const QString condition = where(page);
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    sql += QStringLiteral(" order by ") + order;
    if (page.limit > 0)
        sql += QStringLiteral(" limit ") + QString::number(page.limit);
    return sql;
}

QString PageSql::count(const Page& page) const
{
    QString sql = QStringLiteral("select count(*) from ") + m_table;
    const QString condition = where(page);
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    return sql;
}

QString PageSql::place(const std::vector<qlonglong>& keys) const
{
    QStringList digits;
    for (const qlonglong k : keys)
        digits << QString::number(k);
    const QString list = digits.join(QLatin1Char(','));
    return QStringLiteral("select hex(%1), %2 from %3 where %2 in (%4) order by field(%2, %4) limit 1")
        .arg(sortKey(m_orderColumn), m_key, m_table, list);
}

QString PageSql::maxKey() const
{
    return QStringLiteral("select max(%1) from %2").arg(m_key, m_table);
}

QString PageSql::keyExists() const
{
    return QStringLiteral("select 1 from %1 where %2 = ?").arg(m_table, m_key);
}

QString PageSql::row(qlonglong key, const QString& condition) const
{
    QStringList where;
    if (!condition.isEmpty())
        where << QLatin1Char('(') + condition + QLatin1Char(')');
    where << m_key + QStringLiteral(" = ") + QString::number(key);
    return m_select + QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
}

} // namespace db
