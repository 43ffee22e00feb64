#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace db {

// The statement of a query, one line at a time. It changes only while its query is closed: the
// query's check runs before every change and raises on an open list.
class SqlText final
{
public:
    explicit SqlText(std::function<void()> beforeChange) : m_beforeChange(std::move(beforeChange)) {}

    void Clear()
    {
        m_beforeChange();
        m_lines.clear();
    }
    void Add(const QString& line)
    {
        m_beforeChange();
        m_lines.append(line);
    }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    std::function<void()> m_beforeChange;
    QStringList m_lines;
};

} // namespace db
