#include "update/VersionFile.h"

#include "update/FileSystemError.h"
#include "update/ListIndexError.h"
#include "update/VersionFileError.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <langinfo.h>
#include <utility>

namespace update {

namespace {

struct Mark
{
    VersionFile::Encoding encoding;
    QByteArrayView bom;
    QStringConverter::Encoding converter;
};

// Tested in this order.
const Mark marks[] = {
    {VersionFile::Encoding::Utf8Bom, "\xEF\xBB\xBF", QStringConverter::Utf8},
    {VersionFile::Encoding::Utf16LeBom, "\xFF\xFE", QStringConverter::Utf16LE},
    {VersionFile::Encoding::Utf16BeBom, "\xFE\xFF", QStringConverter::Utf16BE},
};

// The 8-bit character set of the user's locale, or an empty name where that is UTF-8 (the C locale
// counts as UTF-8, as it does for Qt).
QByteArray localeCharset()
{
    const QByteArray name = QByteArray(nl_langinfo(CODESET)).toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" || name == "US-ASCII" ||
        !QStringDecoder(name.constData()).isValid())
        return {};
    return name;
}

QStringDecoder decoderFor(VersionFile::Encoding encoding)
{
    for (const Mark& mark : marks)
        if (mark.encoding == encoding)
            return QStringDecoder(mark.converter, QStringConverter::Flag::ConvertInitialBom);
    const QByteArray charset = localeCharset();
    return charset.isEmpty() ? QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
                             : QStringDecoder(charset.constData(), QStringConverter::Flag::ConvertInitialBom);
}

QStringEncoder encoderFor(VersionFile::Encoding encoding)
{
    for (const Mark& mark : marks)
        if (mark.encoding == encoding)
            return QStringEncoder(mark.converter);
    const QByteArray charset = localeCharset();
    return charset.isEmpty() ? QStringEncoder(QStringConverter::Utf8) : QStringEncoder(charset.constData());
}

// The mark that leads the log: the version file's own, or the UTF-8 one where the locale's
// character set is UTF-8.
QByteArrayView bomFor(VersionFile::Encoding encoding)
{
    for (const Mark& mark : marks)
        if (mark.encoding == encoding)
            return mark.bom;
    return localeCharset().isEmpty() ? QByteArrayView("\xEF\xBB\xBF") : QByteArrayView();
}

// The text ends at its first zero character; in UTF-16 that is an aligned pair of zero bytes.
QByteArrayView cutAtZero(QByteArrayView bytes, bool utf16)
{
    if (!utf16) {
        const qsizetype at = bytes.indexOf('\0');
        return at < 0 ? bytes : bytes.first(at);
    }
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == '\0' && bytes[i + 1] == '\0')
            return bytes.first(i);
    return bytes;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            i += (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

const char* encodingName(VersionFile::Encoding encoding)
{
    switch (encoding) {
    case VersionFile::Encoding::Utf8Bom:
        return "UTF-8";
    case VersionFile::Encoding::Utf16LeBom:
        return "UTF-16LE";
    case VersionFile::Encoding::Utf16BeBom:
        return "UTF-16BE";
    case VersionFile::Encoding::System:
        break;
    }
    return "the system character set";
}

} // namespace

VersionFile::VersionFile(QStringList lines, Encoding encoding) : m_lines(std::move(lines)), m_encoding(encoding) {}

VersionFile VersionFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open file"), path, file.errorString());
    // One byte past the limit tells an over-long file without reading it whole.
    const QByteArray bytes = file.read(MaxSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("Cannot read file"), path, file.errorString());
    if (bytes.size() > MaxSize)
        throw VersionFileError(QStringLiteral("Version file \"%1\" is larger than 1 MiB").arg(path));
    return fromBytes(bytes, path);
}

VersionFile VersionFile::fromBytes(const QByteArray& bytes, const QString& name)
{
    Encoding encoding = Encoding::System;
    QByteArrayView body(bytes);
    for (const Mark& mark : marks) {
        if (body.startsWith(mark.bom)) {
            encoding = mark.encoding;
            body = body.sliced(mark.bom.size());
            break;
        }
    }
    const bool utf16 = encoding == Encoding::Utf16LeBom || encoding == Encoding::Utf16BeBom;
    body = cutAtZero(body, utf16);
    // The mark is already skipped; a second one belongs to the text.
    QStringDecoder decoder = decoderFor(encoding);
    const QString text = decoder.decode(body);
    // Without a mark the bytes may be in any 8-bit set (line 1 written in cp1250, an error page in
    // Latin-1): what cannot be decoded stays as U+FFFD, as an 8-bit read never fails.
    if (decoder.hasError() && encoding != Encoding::System)
        throw VersionFileError(QStringLiteral("Version file \"%1\" is not valid text in %2")
                                   .arg(name, QLatin1String(encodingName(encoding))));
    return VersionFile(splitLines(text), encoding);
}

const QString& VersionFile::line(qsizetype index) const
{
    if (index < 0 || index >= m_lines.size())
        throw ListIndexError(index);
    return m_lines.at(index);
}

QByteArray VersionFile::encode(const QString& text) const
{
    QStringEncoder encoder = encoderFor(m_encoding);
    QByteArray out = bomFor(m_encoding).toByteArray();
    out += encoder.encode(text);
    return out;
}

} // namespace update
