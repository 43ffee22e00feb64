#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace update {

// The update server's version file read as text: a byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE; without one the bytes are in the system's 8-bit character set. A zero character ends
// the text; CR LF, LF and CR end lines, and a break after the last line adds no empty line.
class VersionFile final
{
public:
    enum class Encoding { System, Utf8Bom, Utf16LeBom, Utf16BeBom };

    // Larger files are refused rather than read whole.
    static constexpr qint64 MaxSize = 1024 * 1024;

    // Throws update::FileSystemError when the file cannot be read, update::VersionFileError when it is larger than
    // MaxSize or, behind a byte-order mark, cannot be decoded. Without a mark, bytes that cannot be
    // decoded read as U+FFFD.
    static VersionFile read(const QString& path);

    // Decodes bytes as read() does (no size limit).
    static VersionFile fromBytes(const QByteArray& bytes, const QString& name = QString());

    const QStringList& lines() const { return m_lines; }

    // Line `index` (from 0); throws update::ListIndexError when there is no such line.
    const QString& line(qsizetype index) const;

    // text in the encoding the file was read in, led by the same byte-order mark when it had one.
    QByteArray encode(const QString& text) const;

private:
    VersionFile(QStringList lines, Encoding encoding);

    QStringList m_lines;
    Encoding m_encoding;
};

} // namespace update
