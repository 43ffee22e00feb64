#pragma once

#include <QChar>
#include <QString>

// Small text and path helpers shared by the windows and the update check.
namespace xProcs {

// The first n UTF-16 code units of s, or all of s when it is shorter.
QString strLeft(const QString& s, qsizetype n);

// True when needle occurs in haystack as a run of consecutive characters, compared exactly.
bool strContains(const QString& needle, const QString& haystack);

// Every character upper-cased by the simple one-to-one mapping, so the length never changes.
QString AnsiUpperCase(const QString& s);

// s as searches compare it, blind to case and diacritics: each character stands for the letter it is
// made of ("í", "Ě" and "e" all for "E"), upper-cased by the simple mapping, so the length never
// changes and a combining mark on its own stays a character, as the server's LIKE counts them. A
// character becomes ASCII only as the server's accent-blind comparison agrees ("ı" stays "ı").
QString searchFold(const QString& s);

// Replaces every occurrence of source in s by dest, ignoring letter case (each code unit upper-cased
// on its own); the search resumes behind the text just inserted. An empty source changes nothing.
QString strChangeU(const QString& s, const QString& source, const QString& dest);

// Field `at` (from 0) of s, where every separator ends a field and empty fields count;
// the empty text when s has fewer fields.
QString strTokenAt(const QString& s, QChar separator, qsizetype at);

// The Czech form of a word or phrase counted n times: `one` for 1, `few` for 2 to 4, `many` for 0 and 5
// on ("1 verze", "3 verze", "5 verzí"), chosen by the count's magnitude. A form may hold "%1" for n.
QString czechPlural(qint64 n, const QString& one, const QString& few, const QString& many);

// The folder of the running program file, with a trailing separator.
QString fileProgramPath();

} // namespace xProcs
