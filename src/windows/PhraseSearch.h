#pragma once

#include <QString>

namespace db {
class Connection;
}

// Looking for a phrase in one text column of the table, blind to case and diacritics ("kliste" finds
// "Klíště"), in a column of any character set and in a binary column of cp1250 bytes. The server lets
// through, by an accent-blind collation, every entry that may hold the phrase; the program decides on
// each (accepts), so that a blank tells itself from a no-break space and "%" or "_" is itself.
class PhraseSearch final
{
public:
    // Reads the column's character set, which decides how its text reaches the collation.
    PhraseSearch(db::Connection& connection, const QString& column);

    // The column's text as utf8mb4 under the accent-blind collation: what `condition` and `pattern`
    // compare, and what a search reads to decide with `accepts`.
    const QString& text() const { return m_text; }
    // `text` like the phrase's pattern, the pattern written into the condition; empty for an empty
    // phrase.
    QString condition(const QString& phrase) const;

    // The LIKE pattern that every text holding the phrase matches: the phrase's ASCII letters, digits
    // and blanks as they fold, any other character one "_". It holds no quote or backslash.
    static QString pattern(const QString& phrase);
    // True when the text holds the phrase, up to case and diacritics; an empty phrase is in every text.
    static bool accepts(const QString& phrase, const QString& text);

private:
    QString m_text;
};
