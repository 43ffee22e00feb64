/*
 * Judges an installer by reading it from its end: the trailer gives the length of the signature
 * text, that text lies just before the trailer, and the bytes ahead of both are the payload. The
 * payload's hash is checked against the signature, then the trusted comment against the global
 * signature, and only after that are the product name and build stamp taken from the comment. The
 * first check that fails decides the verdict, so reordering the checks changes what callers are
 * told. The public key is kept as text and parsed anew on each examination.
 */
#include "update/InstallerVerifier.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace update {

namespace {

constexpr QByteArrayView trailerMagic = "PAWDSIG1";
// The 4 length bytes plus the 8 characters of trailerMagic: the last 12 bytes of a signed
// installer.
constexpr qint64 trailerSize = 4 + 8;
// minisign's comments are at most 1 KiB each, so a signature text is far below this.
constexpr quint32 maxSignatureSize = 16 * 1024;
constexpr qint64 chunkSize = 64 * 1024;

constexpr std::size_t keyIdBytes = 8;
constexpr std::size_t publicKeyBytes = 2 + keyIdBytes + crypto_sign_PUBLICKEYBYTES;
// Two tag letters, the key ID and an Ed25519 signature: 2 + 8 + 64 = 74 bytes, which is 100
// characters of base64.
constexpr std::size_t signatureBytes = 2 + keyIdBytes + crypto_sign_BYTES;

struct PublicKey
{
    std::array<unsigned char, keyIdBytes> keyId{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// signature covers the payload's hash, while globalSignature covers signature followed by
// trustedComment. The comment therefore proves nothing until both have been checked.
struct Signature
{
    std::array<unsigned char, keyIdBytes> keyId{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    QByteArray trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Decodes base64 that must come to exactly out.size() bytes, with nothing left over.
template <std::size_t N> bool decodeExact(QByteArrayView text, std::array<unsigned char, N>& out)
{
    // libsodium 1.0.18 reads every byte above 0x7F as '/', so such text would decode as if it were valid.
    if (!std::all_of(text.begin(), text.end(), isBase64Character))
        return false;
    std::size_t length = 0;
    const char* end = nullptr;
    if (text.isEmpty() || sodium_base642bin(out.data(), out.size(), text.data(), static_cast<size_t>(text.size()),
                                            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Given an end pointer, the decoder reports where it stopped instead of failing on leftover
    // text, and input that is too short decodes without an error. Both cases are caught only by
    // this comparison.
    return length == N && end == text.data() + text.size();
}

std::optional<PublicKey> parsePublicKey(const QString& line)
{
    // Characters outside Latin-1 turn into '?', which decodeExact refuses, as it does an empty
    // line.
    const QByteArray text = line.trimmed().toLatin1();
    std::array<unsigned char, publicKeyBytes> raw{};
    if (!decodeExact(text, raw) || raw[0] != 'E' || raw[1] != 'd')
        return std::nullopt;
    PublicKey key;
    std::memcpy(key.keyId.data(), raw.data() + 2, keyIdBytes);
    std::memcpy(key.key.data(), raw.data() + 2 + keyIdBytes, key.key.size());
    return key;
}

// minisign's signature file: untrusted comment, signature, trusted comment, global signature.
std::optional<Signature> parseSignature(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // Text that ends in a newline splits into a fifth, empty piece. Just one such piece is
    // dropped, so a further blank line at the end leaves five and is refused.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 4)
        return std::nullopt;
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    static constexpr QByteArrayView untrustedPrefix = "untrusted comment: ";
    static constexpr QByteArrayView trustedPrefix = "trusted comment: ";
    if (!lines[0].startsWith(untrustedPrefix) || !lines[2].startsWith(trustedPrefix))
        return std::nullopt;

    std::array<unsigned char, signatureBytes> raw{};
    // Only the prehashed form ("ED"): the legacy one signs the whole file in memory.
    if (!decodeExact(lines[1], raw) || raw[0] != 'E' || raw[1] != 'D')
        return std::nullopt;
    Signature sig;
    std::memcpy(sig.keyId.data(), raw.data() + 2, keyIdBytes);
    std::memcpy(sig.signature.data(), raw.data() + 2 + keyIdBytes, sig.signature.size());
    // The prefix is cut off because the global signature covers only the text after it.
    sig.trustedComment = lines[2].sliced(trustedPrefix.size());
    if (!decodeExact(lines[3], sig.globalSignature))
        return std::nullopt;
    return sig;
}

// BLAKE2b-512 of the first `length` bytes, read in chunks so a large installer is never held whole.
bool hashPayload(QIODevice& file, qint64 length, std::array<unsigned char, crypto_generichash_BYTES_MAX>& hash)
{
    crypto_generichash_state state;
    // The caller has just read the signature text near the end of the file, so hashing must first
    // go back to the start.
    if (crypto_generichash_init(&state, nullptr, 0, hash.size()) != 0 || !file.seek(0))
        return false;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    while (length > 0) {
        // The smaller of the two sizes stops the hash exactly at the payload's end, leaving out
        // the signature text and trailer. With full reads, 150000 bytes are taken as 65536, 65536
        // and 18928. A read of nothing before length reaches 0 means the data ended early or
        // failed.
        const qint64 got = file.read(chunk.data(), std::min(length, chunkSize));
        if (got <= 0)
            return false;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  static_cast<unsigned long long>(got));
        length -= got;
    }
    return crypto_generichash_final(&state, hash.data(), hash.size()) == 0;
}

using Verdict = InstallerVerifier::Verdict;

// The trusted comment names the product and the build; only a later build of this one passes.
Verdict judgeTrustedComment(const QByteArray& trustedComment, const QString& name, const QString& localStamp)
{
    // The first group is greedy, so a name that itself contains " build=" still splits at the last
    // one. "Foo build=2024-05-01 10:00:00" gives the name "Foo" and the stamp "2024-05-01
    // 10:00:00".
    static const QRegularExpression pattern(QStringLiteral("^(.+) build=(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(trustedComment));
    if (!match.hasMatch())
        return Verdict::MalformedSignature;
    if (match.captured(1) != name)
        return Verdict::OtherProduct;
    const QString stamp = match.captured(2);
    // The pattern checks digits only and would let month 13 through. Once the date is known to be
    // real, the stamps can be compared as text, because each field has a fixed width and the
    // largest unit comes first: "2024-10-02 ..." sorts after "2024-09-30 ...". localStamp must
    // have the same form, and an equal stamp counts as not newer.
    if (!QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid())
        return Verdict::MalformedSignature;
    // A genuine but older installer replayed by a server must not downgrade the program.
    return stamp.compare(localStamp) > 0 ? Verdict::Accepted : Verdict::NotNewer;
}

Verdict verifyFile(QIODevice& file, const PublicKey& key, const QString& name, const QString& localStamp)
{
    const qint64 size = file.size();
    if (size < trailerSize)
        return Verdict::NoSignature;
    if (!file.seek(size - trailerSize))
        return Verdict::Unreadable;
    const QByteArray trailer = file.read(trailerSize);
    if (trailer.size() != trailerSize)
        return Verdict::Unreadable;
    if (QByteArrayView(trailer).sliced(4) != trailerMagic)
        return Verdict::NoSignature;
    const auto* lengthBytes = reinterpret_cast<const unsigned char*>(trailer.constData());
    // Assembled byte by byte, so the result does not depend on the machine's byte order: 2C 01 00
    // 00 gives 44 + 256 = 300.
    const quint32 signatureLength = quint32(lengthBytes[0]) | quint32(lengthBytes[1]) << 8 |
                                    quint32(lengthBytes[2]) << 16 | quint32(lengthBytes[3]) << 24;
    // The last condition keeps payloadSize from going negative. For a file of 1000 bytes and a
    // length of 300, the payload is bytes 0 to 687, the signature text 688 to 987 and the trailer
    // 988 to 999.
    if (signatureLength == 0 || signatureLength > maxSignatureSize || signatureLength > size - trailerSize)
        return Verdict::MalformedSignature;
    const qint64 payloadSize = size - trailerSize - signatureLength;
    if (!file.seek(payloadSize))
        return Verdict::Unreadable;
    const QByteArray signatureText = file.read(signatureLength);
    if (signatureText.size() != qint64(signatureLength))
        return Verdict::Unreadable;

    const std::optional<Signature> sig = parseSignature(signatureText);
    if (!sig)
        return Verdict::MalformedSignature;
    // The key ID is only a label and proves nothing, but comparing it here gives a clearer verdict
    // than BadSignature and spares hashing the whole payload.
    if (sig->keyId != key.keyId)
        return Verdict::OtherKey;

    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    if (!hashPayload(file, payloadSize, hash))
        return Verdict::Unreadable;
    // In the prehashed form the signed message is the 64-byte hash, not the payload itself.
    if (crypto_sign_verify_detached(sig->signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
        return Verdict::BadSignature;

    // Rebuilds the message of the global signature: the 64 raw signature bytes, then the comment
    // text without its prefix. Any other order or an added separator would make genuine installers
    // fail.
    QByteArray global(reinterpret_cast<const char*>(sig->signature.data()), qsizetype(sig->signature.size()));
    global += sig->trustedComment;
    if (crypto_sign_verify_detached(sig->globalSignature.data(),
                                    reinterpret_cast<const unsigned char*>(global.constData()),
                                    static_cast<unsigned long long>(global.size()), key.key.data()) != 0)
        return Verdict::BadTrustedComment;

    return judgeTrustedComment(sig->trustedComment, name, localStamp);
}

} // namespace

InstallerVerifier::InstallerVerifier(QString publicKey) : m_publicKey(std::move(publicKey)) {}

// The file is opened before the key is parsed, so a missing file gives Unreadable even when the
// key is unusable too.
InstallerVerifier::Verdict InstallerVerifier::examine(const QString& path, const QString& name,
                                                      const QString& localStamp) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Unreadable;
    return examine(file, name, localStamp);
}

// Seeks to the positions it needs, so the device's position on entry does not matter, and it is
// not restored afterwards.
InstallerVerifier::Verdict InstallerVerifier::examine(QIODevice& installer, const QString& name,
                                                      const QString& localStamp) const
{
    try {
        // sodium_init returns 1 when the library is already running, so repeated calls are fine
        // and only a negative result is a failure.
        if (sodium_init() < 0)
            return Verdict::LibraryFailure;
        const std::optional<PublicKey> key = parsePublicKey(m_publicKey);
        if (!key)
            return Verdict::NoPublicKey;
        return verifyFile(installer, *key, name, localStamp);
    } catch (const std::exception&) {
        // Out of memory while reading it.
        return Verdict::Unreadable;
    }
}

bool InstallerVerifier::verify(const QString& path, const QString& name, const QString& localStamp) const
{
    return examine(path, name, localStamp) == Verdict::Accepted;
}

bool InstallerVerifier::verify(QIODevice& installer, const QString& name, const QString& localStamp) const
{
    return examine(installer, name, localStamp) == Verdict::Accepted;
}

QString InstallerVerifier::describe(Verdict verdict)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // verdict without a text. LibraryFailure leaves the switch and takes the final return.
    switch (verdict) {
    case Verdict::Accepted:
        return QStringLiteral("passed the verification");
    case Verdict::NoPublicKey:
        return QStringLiteral("cannot be verified: UpdatePublicKey is empty or not a minisign public key");
    case Verdict::Unreadable:
        return QStringLiteral("is missing or cannot be read");
    case Verdict::NoSignature:
        return QStringLiteral("carries no signature");
    case Verdict::MalformedSignature:
        return QStringLiteral("carries a signature that cannot be read");
    case Verdict::OtherKey:
        return QStringLiteral("is signed by another key than UpdatePublicKey");
    case Verdict::BadSignature:
        return QStringLiteral("does not match its signature: it was changed or forged");
    case Verdict::BadTrustedComment:
        return QStringLiteral("carries a signature whose build line was changed after signing");
    case Verdict::OtherProduct:
        return QStringLiteral("is signed for another program");
    case Verdict::NotNewer:
        return QStringLiteral("is a genuine build no later than the installed one");
    case Verdict::LibraryFailure:
        break;
    }
    return QStringLiteral("cannot be verified: the signature library could not start");
}

} // namespace update
