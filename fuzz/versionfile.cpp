// The update server's version file: decoding (marks, UTF-16, zero characters, line breaks) and the
// server stamp taken from line 2, through the same calls as the update check, and the log written
// from them read back.
#include "update/VersionFile.h"
#include "fuzz/FuzzCheck.h"
#include "update/ListIndexError.h"
#include "update/UpdateCheck.h"
#include "update/VersionFileError.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program reads files without a mark in the character set of the user's locale.
    std::setlocale(LC_ALL, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<update::VersionFile> version;
    try {
        version.emplace(update::VersionFile::fromBytes(bytes, QStringLiteral("fuzz.ver")));
    } catch (const update::VersionFileError&) {
        return 0;
    }
    for (const QString& line : version->lines())
        fuzzCheck(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(0)),
                  "lines hold no line break and no zero character", line);

    if (version->lines().size() < 2) {
        bool raised = false;
        try {
            version->line(1);
        } catch (const update::ListIndexError& e) {
            raised = QString::fromUtf8(e.what()) == QLatin1String("List index out of bounds (1)");
        }
        fuzzCheck(raised, "a file of fewer than two lines raises the index error for line 2");
        return 0;
    }

    const QString stamp = update::UpdateCheck::serverStamp(version->line(1), QStringLiteral("pawdesk.exe"));
    fuzzCheck(stamp.isEmpty() || (stamp.front().unicode() > 32 && stamp.back().unicode() > 32),
              "the stamp has no blank or control character at its ends", stamp);
    fuzzCheck(!stamp.contains(u'|'), "the stamp is one field", stamp);
    fuzzCheck(stamp.size() <= version->line(1).size(), "the stamp comes from line 2", stamp);

    // The log is written in the file's own encoding (a UTF-8 locale adds the UTF-8 mark) and must read
    // back as its two lines.
    const QString first = QStringLiteral("Verze programu: 2019-02-27 16:03:10");
    const QString second = QStringLiteral("Verze internet: ") + stamp;
    const QByteArray log = version->encode(first + QStringLiteral("\r\n") + second + QStringLiteral("\r\n"));
    std::optional<update::VersionFile> reread;
    try {
        reread.emplace(update::VersionFile::fromBytes(log));
    } catch (const update::VersionFileError&) {
        fuzzCheck(false, "the log can be read back", stamp);
    }
    fuzzCheck(reread->lines().size() == 2 && reread->lines().at(0) == first &&
                  reread->lines().at(1).startsWith(QStringLiteral("Verze internet: ")),
              "the log reads back as its two lines", reread->lines().join(u'\n'));
    return 0;
}
