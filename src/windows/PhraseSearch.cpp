#include "windows/PhraseSearch.h"

#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/Statement.h"
#include "schema/Schema.h"
#include "text/xProcs.h"

namespace {
// Accent- and case-blind, and without contractions: "ch" is two letters, so a letter of the phrase
// meets each letter of the text on its own, as the program compares them. A server older than
// MariaDB 10.10 lacks it; the older Unicode collation is as blind, for fewer characters.
constexpr QStringView Collation = u"utf8mb4_uca1400_ai_ci";
constexpr QStringView OlderCollation = u"utf8mb4_unicode_520_ci";
} // namespace

PhraseSearch::PhraseSearch(db::Connection& connection, const QString& column)
{
    const db::Statement::Rows rows = db::Statement::rows(
        connection,
        "select (select coalesce(character_set_name, 'binary') from information_schema.columns where table_schema = "
        "database() and table_name = ? and column_name = ?), (select count(*) from information_schema.collations "
        "where collation_name in ('uca1400_ai_ci', 'utf8mb4_uca1400_ai_ci'))",
        {QByteArray(schema::table.data(), schema::table.size()), column.toUtf8()},
        QStringLiteral("Cannot read the column's character set"));
    const bool answered = !rows.empty() && rows[0].size() == 2;
    const QString charset = answered && rows[0][0] ? QString::fromUtf8(*rows[0][0]) : QString();
    const QStringView collation = answered && rows[0][1] && rows[0][1]->toInt() > 0 ? Collation : OlderCollation;
    const QString c = db::quoteIdentifier(column);
    // A column decided once, rather than for every row: a utf8mb4 column takes the collation as it is,
    // another character set is converted, and the bytes of a binary column are the program's code page.
    if (charset == QLatin1String("utf8mb4"))
        m_text = QStringLiteral("%1 collate %2").arg(c, collation);
    else if (charset == QLatin1String("binary"))
        m_text = QStringLiteral("convert(convert(%1 using cp1250) using utf8mb4) collate %2").arg(c, collation);
    else
        m_text = QStringLiteral("convert(%1 using utf8mb4) collate %2").arg(c, collation);
}

QString PhraseSearch::condition(const QString& phrase) const
{
    if (phrase.isEmpty())
        return {};
    // The pattern holds only letters, digits, blanks and wildcards, so it goes into the statement as it is.
    return QStringLiteral("%1 like '%2'").arg(m_text, pattern(phrase));
}

QString PhraseSearch::pattern(const QString& phrase)
{
    // An ASCII letter, digit or blank of the folded phrase matches, in the collation, every character
    // that folds to it. Any other character matches any one character: the collation may tell apart
    // what the fold pairs. A character outside the basic plane is one character to the server, though
    // two halves to the program.
    const QString folded = xProcs::searchFold(phrase);
    QString out = QStringLiteral("%");
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t u = folded.at(i).unicode();
        const bool literal = (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ';
        out += literal ? QChar(u) : QLatin1Char('_');
        if (QChar::isHighSurrogate(u) && i + 1 < folded.size() && QChar::isLowSurrogate(folded.at(i + 1).unicode()))
            ++i;
    }
    out += QLatin1Char('%');
    return out;
}

bool PhraseSearch::accepts(const QString& phrase, const QString& text)
{
    return phrase.isEmpty() || xProcs::strContains(xProcs::searchFold(phrase), xProcs::searchFold(text));
}
