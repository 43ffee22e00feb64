// The settings file that a user writes by hand, read by the parser that the program's settings
// format uses. Whatever the bytes, every entry comes out as "section/key" in lower case; and a value
// is read literally, checked against the rule written out plainly here.
//
// Input: the file. Its first line, as a value behind "Server=", is the literal-value case.
#include "db/IniFormat.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

// The text after "=", blanks trimmed; a value wholly inside double quotes is the text between them.
QString literalValue(const QString& written)
{
    const QString value = written.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariantMap entries = db::IniFormat::parse(bytes);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString& key = it.key();
        fuzzCheck(key.count(u'/') == 1 && !key.endsWith(u'/'), "an entry is one section and one key", key);
        fuzzCheck(key == key.toLower(), "names are in lower case", key);
        fuzzCheck(!it.value().toString().contains(u'\n'), "a value is one line", key);
    }

    const QString written = QString::fromUtf8(bytes).section(u'\n', 0, 0);
    const QByteArray file = "[Connection]\r\nServer=" + written.toUtf8() + "\r\n";
    const QString read = db::IniFormat::parse(file).value(QStringLiteral("connection/server")).toString();
    fuzzCheck(read == literalValue(written), "a value is read as written", written + QStringLiteral(" -> ") + read);
    return 0;
}
