#pragma once

#include <QString>

namespace db {

class Query;

// A column of a query's current row, found by name. Reading a list with no current row, or a null
// value, gives 0 and the empty text. Writing requires the list to be in insert or edit state.
class Field final
{
public:
    Field(Query* query, int index) : m_query(query), m_index(index) {}

    int index() const { return m_index; }

    int AsInteger() const;
    QString AsString() const;
    bool IsNull() const;

    void setAsInteger(int value);
    void setAsString(const QString& value);

private:
    Query* m_query;
    int m_index;
};

} // namespace db
