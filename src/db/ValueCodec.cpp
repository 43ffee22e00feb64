#include "db/ValueCodec.h"

#include "db/Cp1250.h"
#include "db/Error.h"

#include <charconv>
#include <optional>

namespace db {

QString ValueCodec::decode(int column, std::string_view bytes) const
{
    // A binary column holds the code page's bytes; every other column arrives in the connection's
    // Unicode, whatever its own character set.
    if (m_fields[std::size_t(column)].binary)
        return Cp1250::decode(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QByteArray ValueCodec::encode(int column, const QString& value) const
{
    return m_fields[std::size_t(column)].binary ? Cp1250::encode(value) : value.toUtf8();
}

QString ValueCodec::text(RowStore::Record record, int column) const
{
    return decode(column, RowStore::value(record, count(), column));
}

QString ValueCodec::textPrefix(RowStore::Record record, int column, qsizetype limit) const
{
    if (limit <= 0)
        return {};
    std::string_view bytes = RowStore::value(record, count(), column);
    // A character is at most four bytes in UTF-8 and one in the code page: decoding that many bytes
    // gives at least `limit` characters, cut where no character is split.
    const bool binary = m_fields[std::size_t(column)].binary;
    const std::size_t most = std::size_t(limit) * (binary ? 1 : 4);
    if (bytes.size() > most) {
        std::size_t end = most;
        while (!binary && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes = bytes.substr(0, end + (binary ? 1 : 0));
    }
    QString shown = decode(column, bytes);
    if (shown.size() <= limit)
        return shown;
    shown.truncate(shown.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
    return shown + QChar(0x2026);
}

bool ValueCodec::isNull(RowStore::Record record, int column) const
{
    bool null = false;
    RowStore::value(record, count(), column, &null);
    return null;
}

QString ValueCodec::typed(int column, const QString& value, bool& null) const
{
    const FieldDef& def = m_fields.at(std::size_t(column));
    null = value.isNull();
    if (!def.isNumeric || null)
        return value;
    const QString v = value.trimmed();
    if (v.isEmpty()) {
        null = true;
        return v;
    }
    bool ok = false;
    if (def.isInteger)
        v.toLongLong(&ok);
    else
        v.toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                        .arg(value, def.isInteger ? QStringLiteral("integer") : QStringLiteral("numeric"), def.name));
    return v;
}

namespace {

// Null equals only null; in an integer column two numbers are equal by their number, so that
// how one was written makes no change; anything else is compared as it is.
template <typename Value, typename ToNumber>
bool equal(bool integer, const Value& a, bool aNull, const Value& b, bool bNull, ToNumber toNumber)
{
    if (aNull || bNull)
        return aNull == bNull;
    if (integer) {
        const std::optional<qlonglong> x = toNumber(a);
        const std::optional<qlonglong> y = toNumber(b);
        if (x && y)
            return *x == *y;
    }
    return a == b;
}

std::optional<qlonglong> textNumber(const QString& text)
{
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

std::optional<qlonglong> ValueCodec::number(std::string_view bytes)
{
    qlonglong n = 0;
    const auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), n);
    return ec == std::errc() && end == bytes.data() + bytes.size() ? std::optional(n) : std::nullopt;
}

bool ValueCodec::differs(RowStore::Record stored, int column, bool null, const QString& value) const
{
    const bool storedNull = isNull(stored, column);
    const QString before = storedNull ? QString() : text(stored, column);
    return !equal(m_fields[std::size_t(column)].isInteger, before, storedNull, value, null, textNumber);
}

bool ValueCodec::sameValue(int column, std::string_view a, bool aNull, std::string_view b, bool bNull) const
{
    return equal(m_fields[std::size_t(column)].isInteger, a, aNull, b, bNull, number);
}

QByteArray ValueCodec::checked(int column, const QString& value, const QString& stored) const
{
    // Characters another program stored pass through; the user may add only what the code page holds.
    // A new row has no stored value, so everything in it is the user's.
    if (!m_fields[std::size_t(column)].binary)
        Cp1250::checkTyped(value, stored);
    return encode(column, value);
}

} // namespace db
