// The signed installer's trailer: the length field, the signature text, its base64, the key id and the
// trusted comment, checked by the verifier the update check uses. Whatever the bytes, an installer
// verifies only when it carries the genuine payload, signature, trusted comment and global signature;
// a changed untrusted comment is all that may differ.
//
// Input: byte 0 chooses. Even: the rest is an installer. Odd: the rest is a list of changes
// (two bytes offset, one byte XOR mask) made to a validly signed installer.
#include "fuzz/FuzzCheck.h"
#include "update/InstallerVerifier.h"

#include <QBuffer>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// scripts/sign-installer's output for a small script, build 2030-01-01 00:00:00, and its key.
const char signedInstaller[] =
    "#!/bin/sh\n"
    "echo installed\n"
    "exit 0\n"
    "untrusted comment: signature of setuppawd\n"
    "RUQDnVef5dUV6xoAdhXXROaJ+TG7aEObmnydMl4uQO5M0gox4vHAiRAAGpIhNZfWxNe5Fi43rzYcuBLnSqbjK22xz6zMKxSVmA8=\n"
    "trusted comment: setuppawd build=2030-01-01 00:00:00\n"
    "5rNwHKFbQ4cz39XmEOHh2oi10TZjNn2mPIa3pOyuvX5n/GkIf0V9nfgS82RaoAFOKGnQyJJtLZXrUBSKWEh9Ag==\n"
    "\035\001\000\000PAWDSIG1";
const QString publicKey = QStringLiteral("RWQDnVef5dUV61pn40NZysavTQdN70ZxX69m9X9EW09WETB+Lpbluktk");

const QByteArray& good()
{
    static const QByteArray bytes(signedInstaller, qsizetype(sizeof signedInstaller - 1));
    return bytes;
}

bool verifies(const QByteArray& installer)
{
    QBuffer buffer;
    buffer.setData(installer);
    buffer.open(QIODevice::ReadOnly);
    return update::InstallerVerifier(publicKey).verify(buffer, QStringLiteral("setuppawd"),
                                                       QStringLiteral("2019-02-27 16:03:10"));
}

// What the signature vouches for, taken apart here by plain means.
struct Signed
{
    QByteArray payload;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature;

    bool operator==(const Signed&) const = default;
};

std::optional<QByteArray> base64(const QByteArray& text)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return result ? std::optional<QByteArray>(*result) : std::nullopt;
}

std::optional<Signed> signedParts(const QByteArray& installer)
{
    const qsizetype size = installer.size();
    if (size < 12 || !installer.endsWith("PAWDSIG1"))
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(installer.constData()) + size - 12;
    const qint64 length = qint64(p[0]) | qint64(p[1]) << 8 | qint64(p[2]) << 16 | qint64(p[3]) << 24;
    if (length > size - 12)
        return std::nullopt;
    QList<QByteArray> lines = installer.mid(size - 12 - length, length).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 4)
        return std::nullopt;
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const auto signature = base64(lines[1]);
    const auto global = base64(lines[3]);
    if (!signature || !global)
        return std::nullopt;
    return Signed{installer.first(size - 12 - length), *signature, lines[2], *global};
}

void checkVerdict(const QByteArray& installer)
{
    if (!verifies(installer))
        return;
    const std::optional<Signed> parts = signedParts(installer);
    fuzzCheck(parts && *parts == *signedParts(good()), "only the genuine signed parts verify",
              QString::fromLatin1(installer.toHex(' ')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!verifies(good()) || !signedParts(good())) {
        fuzzCheck(false, "the genuine installer verifies");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        checkVerdict(rest);
        return 0;
    }
    QByteArray changed = good();
    for (qsizetype i = 0; i + 3 <= rest.size(); i += 3) {
        const auto offset = qsizetype((uchar(rest[i]) | uchar(rest[i + 1]) << 8) % changed.size());
        changed[offset] = char(changed[offset] ^ rest[i + 2]);
    }
    checkVerdict(changed);
    return 0;
}
