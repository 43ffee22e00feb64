/*
 * Converts between windows-1250 bytes and QString through one pair of tables, built from Qt's
 * decoder at the first call that needs them. Decoding indexes an array by byte and leaves the
 * tables alone for plain ASCII. Encoding looks characters up in the reverse map and throws at the
 * first one missing there. The check of typed text walks both texts with the same map and compares
 * how often each foreign character occurs.
 */
#include "db/Cp1250.h"

#include "db/Error.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace db {
namespace {

struct Tables
{
    std::array<char16_t, 256> toUnicode{};
    std::unordered_map<char16_t, unsigned char> fromUnicode;

    Tables()
    {
        QStringDecoder decoder("windows-1250");
        if (!decoder.isValid())
            throw Error(QStringLiteral("The code page windows-1250 is not available in this Qt build"));
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            decoder.resetState();
            // A byte that does not decode to exactly one UTF-16 unit becomes U+FFFD. Such bytes
            // stay out of the reverse map, so encoding never turns a replacement character into an
            // arbitrary byte.
            const char16_t u = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
            toUnicode[b] = u;
            if (u != 0xFFFD)
                fromUnicode.emplace(u, static_cast<unsigned char>(b));
        }
    }
};

const Tables& tables()
{
    // If the constructor throws, the static stays unset and the next call tries again.
    static const Tables t;
    return t;
}

[[noreturn]] void refuse(char32_t cp)
{
    throw Error(QStringLiteral("The character \"%1\" (U+%2) cannot be stored: the database uses the "
                               "code page cp1250, which does not hold it")
                    .arg(QString::fromUcs4(&cp, 1),
                         QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
}

// Calls `f` with every whole character of `text` that the code page cannot hold.
template <typename F> void forEachForeign(const QString& text, F f)
{
    const auto& map = tables().fromUnicode;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80 || map.contains(u))
            continue;
        // A surrogate pair is reported once as its full code point and its low half skipped; a
        // lone surrogate is reported as itself.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            f(QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
        } else {
            f(char32_t(u));
        }
    }
}

} // namespace

namespace {
bool isAscii(const char* data, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // The mask holds the top bit of eight bytes, so 19 bytes take two of these tests and three
        // single ones.
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    return true;
}
} // namespace

QString Cp1250::decode(const char* data, qsizetype size)
{
    // Most values (numbers, flags, many texts) are plain ASCII, which Qt's own Latin-1 path copies fastest.
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    const auto& map = tables().toUnicode;
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(map[static_cast<unsigned char>(data[i])]);
    return out;
}

QByteArray Cp1250::encode(const QString& text)
{
    const auto& map = tables().fromUnicode;
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            out[i] = char(u);
            continue;
        }
        const auto it = map.find(u);
        if (it == map.end()) {
            // Name the whole character, also one outside the basic plane.
            refuse(QChar::isHighSurrogate(u) && i + 1 < text.size()
                       ? QChar::surrogateToUcs4(u, text.at(i + 1).unicode())
                       : char32_t(u));
        }
        out[i] = char(it->second);
    }
    return out;
}

void Cp1250::checkTyped(const QString& text, const QString& stored)
{
    QHash<char32_t, int> allowed;
    // Each foreign character in `stored` allows one in `text`: with two stored, the third typed is
    // refused, wherever they stand.
    forEachForeign(stored, [&](char32_t cp) { ++allowed[cp]; });
    forEachForeign(text, [&](char32_t cp) {
        auto it = allowed.find(cp);
        if (it == allowed.end() || it.value() == 0)
            refuse(cp);
        --it.value();
    });
}

} // namespace db
