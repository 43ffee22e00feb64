#pragma once

#include <QString>

class QIODevice;

// Checks that an installer carries a valid minisign signature by the expected publisher.
//
// Layout of a signed installer: the installer's bytes P, then the text M of a minisign signature
// over P (prehashed "ED" form) whose trusted comment is "<name> build=YYYY-MM-DD hh:nn:ss", then
// M's length as 4 bytes little-endian, then the 8 bytes "PAWDSIG1" (scripts/sign-installer).
class InstallerVerifier final
{
public:
    // publicKey: the key line of a minisign public key (base64, the second line of minisign.pub).
    // Without a key every installer fails.
    explicit InstallerVerifier(QString publicKey);

    // True only when the file at path is signed as above by the key, for `name`, and its signed build
    // stamp is later than localStamp ("yyyy-MM-dd hh:mm:ss"). Anything malformed gives false.
    bool verify(const QString& path, const QString& name, const QString& localStamp) const;
    // The same for an installer already open for reading (random access).
    bool verify(QIODevice& installer, const QString& name, const QString& localStamp) const;

private:
    QString m_publicKey;
};
