// The database code page both ways. Bytes decode as Qt's own windows-1250 converter decodes them, and
// every text that encodes decodes back to itself (and every byte string that decodes without a gap
// encodes back to itself).
//
// Input: the bytes as they come from the server; the same bytes read as UTF-16 are the text to encode.
#include "db/Cp1250.h"
#include "db/Error.h"
#include "fuzz/FuzzCheck.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>

namespace {
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString decoded = db::Cp1250::decode(bytes);
    fuzzCheck(decoded.size() == bytes.size(), "one character per byte", hex(bytes));
    QStringDecoder reference("windows-1250");
    QString expected;
    // Byte by byte: Qt's converter gives the same character for a byte wherever it stands.
    for (const char byte : bytes) {
        const QString one = reference.decode(QByteArrayView(&byte, 1));
        reference.resetState();
        expected += one.size() == 1 ? one : QString(QChar(0xFFFD));
    }
    fuzzCheck(decoded == expected, "decoding agrees with Qt's windows-1250", hex(bytes));
    if (!decoded.contains(QChar(0xFFFD))) {
        const QByteArray again = db::Cp1250::encode(decoded);
        fuzzCheck(again == bytes, "decoded bytes encode back to themselves", hex(bytes) + " -> " + hex(again));
    }

    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    QByteArray encoded;
    try {
        encoded = db::Cp1250::encode(text);
    } catch (const db::Error&) {
        return 0; // a character the code page does not hold
    }
    fuzzCheck(encoded.size() == text.size(), "one byte per character");
    const QString back = db::Cp1250::decode(encoded);
    fuzzCheck(back == text, "every text that encodes decodes to itself",
              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toHex(' ')));
    return 0;
}
