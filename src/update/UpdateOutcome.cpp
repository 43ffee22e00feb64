/*
 * Maps the kind of an update check's result to a status letter, and joins that letter with the
 * reason into one line of text whose length is bounded.
 */
#include "update/UpdateOutcome.h"

#include <utility>

namespace update {

namespace {

// Enough for any URL, path and libcurl message; a server's stamp can be far longer.
constexpr qsizetype maxLineLength = 1000;

} // namespace

UpdateOutcome::UpdateOutcome(Kind kind, QString reason, QString installer)
    : m_kind(kind), m_reason(std::move(reason)), m_installer(std::move(installer))
{}

QString UpdateOutcome::letter() const
{
    return letter(m_kind);
}

QString UpdateOutcome::letter(Kind kind)
{
    switch (kind) {
    case Kind::Newer:
        return QStringLiteral("A");
    case Kind::NotNewer:
    case Kind::NoVersionFile:
        return QStringLiteral("N");
    case Kind::VersionFileCancelled:
    case Kind::InstallerCancelled:
        return QStringLiteral("Z");
    case Kind::VersionFileStalled:
    case Kind::VersionFileFailed:
    case Kind::InstallerUnreachable:
    case Kind::InstallerFailed:
    case Kind::InstallerTooLarge:
    case Kind::InstallerRefused:
        break;
    }
    // The switch has no default, so a compiler can warn about a new kind left out; until it is
    // listed, it reads as a failure.
    return QStringLiteral("E");
}

QString UpdateOutcome::line() const
{
    // Both arguments go in at one pass, so a "%1" inside the reason, as in a percent-encoded URL,
    // stays as it is.
    QString text = QStringLiteral("Update check (%1): %2").arg(letter(), m_reason);
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char('?');
    }
    if (text.size() > maxLineLength) {
        // Leaves room for the dots: 997 units and "..." make 1000. If unit 996 opens a surrogate
        // pair, it goes too, giving 999, so no half character is left.
        qsizetype keep = maxLineLength - 3;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text = text.left(keep) + QStringLiteral("...");
    }
    return text;
}

} // namespace update
