#pragma once

#include <QString>

class QIODevice;

namespace update {

// Checks that an installer carries a valid minisign signature by the expected publisher.
//
// Layout of a signed installer: the installer's bytes P, then the text M of a minisign signature
// over P (prehashed "ED" form) whose trusted comment is "<name> build=YYYY-MM-DD hh:nn:ss", then
// M's length as 4 bytes little-endian, then the 8 bytes "PAWDSIG1" (scripts/sign-installer).
class InstallerVerifier final
{
public:
    // What the verification found; everything but Accepted refuses the installer.
    enum class Verdict {
        Accepted,
        NoPublicKey,        // the key setting is empty or not a minisign public key
        Unreadable,         // the installer is missing or cannot be read
        NoSignature,        // nothing signed: no trailer at the end (an error page, a plain file)
        MalformedSignature, // a trailer, but no readable prehashed minisign signature behind it
        OtherKey,           // signed by a key other than the configured one
        BadSignature,       // the bytes do not match the signature: changed or forged
        BadTrustedComment,  // the trusted comment was changed after signing
        OtherProduct,       // signed for another program
        NotNewer,           // a genuine build no later than the installed one: a replayed older installer
        LibraryFailure,     // the signature library could not start
    };

    // publicKey: the key line of a minisign public key (base64, the second line of minisign.pub).
    // Without a key every installer fails.
    explicit InstallerVerifier(QString publicKey);

    // Accepted only when the file at path is signed as above by the key, for `name`, and its signed build
    // stamp is later than localStamp ("yyyy-MM-dd hh:mm:ss"); otherwise the first fault found.
    Verdict examine(const QString& path, const QString& name, const QString& localStamp) const;
    // The same for an installer already open for reading (random access).
    Verdict examine(QIODevice& installer, const QString& name, const QString& localStamp) const;

    // Whether examine() accepts the installer.
    bool verify(const QString& path, const QString& name, const QString& localStamp) const;
    bool verify(QIODevice& installer, const QString& name, const QString& localStamp) const;

    // The verdict in plain words, to follow "the installer ...": "is signed by another key".
    static QString describe(Verdict verdict);

private:
    QString m_publicKey;
};

} // namespace update
