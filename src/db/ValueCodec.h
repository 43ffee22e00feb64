#pragma once

#include "db/FieldDef.h"
#include "db/RowStore.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace db {

// How a list's values look on each side: the bytes a row holds as the server sent them, and the text
// the user sees and types. Decides what a typed value changes and what the code page lets through.
class ValueCodec final
{
    Q_DISABLE_COPY_MOVE(ValueCodec)

public:
    // The columns of the list, which may change as the list reads another statement.
    explicit ValueCodec(const std::vector<FieldDef>& fields) : m_fields(fields) {}

    QString decode(int column, std::string_view bytes) const;
    QByteArray encode(int column, const QString& value) const;

    // An integer column's value as the server sends it (decimal digits); none for anything else.
    static std::optional<qlonglong> number(std::string_view bytes);

    QString text(RowStore::Record record, int column) const;
    // At most the first `limit` characters of the value, and "…" when there are more; only those are
    // decoded.
    QString textPrefix(RowStore::Record record, int column, qsizetype limit) const;
    bool isNull(RowStore::Record record, int column) const;

    // The typed text as the row holds it: a number trimmed, an empty number null (`null` says so);
    // raises for text that the column's type cannot take.
    QString typed(int column, const QString& value, bool& null) const;
    // True when the value differs from the one `stored` holds: an integer by its number, so that `02`
    // over `2` is no change, anything else by its text.
    bool differs(RowStore::Record stored, int column, bool null, const QString& value) const;
    // The same for two values as the server holds them: a number the list wrote is held as typed
    // ("007"), the server sends it as it stores it.
    bool sameValue(int column, std::string_view a, bool aNull, std::string_view b, bool bNull) const;
    // The value as sent to the server; raises for a character the code page cannot hold that the value
    // read (`stored`) does not hold already.
    QByteArray checked(int column, const QString& value, const QString& stored) const;

private:
    int count() const { return int(m_fields.size()); }

    const std::vector<FieldDef>& m_fields;
};

} // namespace db
