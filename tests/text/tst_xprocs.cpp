/*
 * Checks the text helpers of xProcs, mostly with tables: QtTest runs a test once for each row of
 * the function with the same name and _data, and the test fetches the row's columns by name and
 * compares the result of the call. A column's type must be the one that QFETCH asks for, which is
 * why numbers in the rows are wrapped in qsizetype or qint64. The tests share no state, so their
 * order does not matter. The rows concentrate on the edges: empty text, negative numbers, and
 * characters whose upper case or decomposition would change the length of the text.
 */
#include "text/xProcs.h"

#include <QCoreApplication>
#include <QTest>

#include <limits>

using namespace xProcs;

class TestXProcs final : public QObject
{
    Q_OBJECT

private slots:
    void strLeftCuts_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<qsizetype>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter than text") << "otazka" << qsizetype(3) << "ota";
        QTest::newRow("longer than text") << "ne" << qsizetype(200) << "ne";
        QTest::newRow("exact length") << "ano" << qsizetype(3) << "ano";
        QTest::newRow("zero") << "ano" << qsizetype(0) << "";
        // Here strLeft differs from QString::left, which returns the whole text for a negative
        // length.
        QTest::newRow("negative") << "ano" << qsizetype(-1) << "";
        // The four bytes are one character that takes two UTF-16 code units, so the text has size
        // 3. Cutting at 2 leaves the letter and half of the pair; the expected value is made with
        // left() because half a pair cannot be written in UTF-8.
        QTest::newRow("code units, not letters")
            << QString::fromUtf8("a\xF0\x9F\x90\xBE") << qsizetype(2) << QString::fromUtf8("a\xF0\x9F\x90\xBE").left(2);
    }
    void strLeftCuts()
    {
        QFETCH(QString, s);
        QFETCH(qsizetype, n);
        QFETCH(QString, expected);
        QCOMPARE(strLeft(s, n), expected);
    }

    void strContainsMatchesExactly_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<bool>("expected");
        QTest::newRow("inside") << "KOČ"
                                << "MAČKA A KOČKA" << true;
        QTest::newRow("at start") << "PES"
                                  << "PES" << true;
        QTest::newRow("case differs") << "pes"
                                      << "PES" << false;
        // P and S both occur in PES, but not side by side, so a match has to be one unbroken run.
        QTest::newRow("not consecutive") << "PS"
                                         << "PES" << false;
        QTest::newRow("longer than haystack") << "PESS"
                                              << "PES" << false;
        QTest::newRow("diacritics differ") << "KOC"
                                           << "KOČKA" << false;
    }
    void strContainsMatchesExactly()
    {
        QFETCH(QString, needle);
        QFETCH(QString, haystack);
        QFETCH(bool, expected);
        // The needle comes first. Swapping the two QString arguments would still compile.
        QCOMPARE(strContains(needle, haystack), expected);
    }

    // One character for one, so that a match's place and length are the text's own.
    void searchFoldDropsCaseAndDiacritics_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Czech letters") << "Příliš žluťoučký kůň úpěl ďábelské ódy"
                                       << "PRILIS ZLUTOUCKY KUN UPEL DABELSKE ODY";
        QTest::newRow("upper case") << "KLÍŠTĚ"
                                    << "KLISTE";
        // Each letter decomposes in two steps, for example ǖ to ü and a macron, then ü to u and a
        // diaeresis. Stopping after the first step would leave Ü.
        QTest::newRow("two marks on one letter") << "ǖ ệ"
                                                 << "U E";
        // The Kelvin sign is a separate code point whose canonical decomposition is the plain
        // letter K.
        QTest::newRow("Kelvin sign is K") << "\u212A"
                                          << "K";
        // A combining mark is a character of its own here. Dropping it would turn two characters
        // into one and break the size check in the test.
        QTest::newRow("a mark on its own stays") << "u\u030A"
                                                 << "U\u030A";
        // Plain upper-casing would turn ı into I, and the long s below into S, so both have to be
        // kept out of it.
        QTest::newRow("dotless i stays apart from I") << "ı"
                                                      << "ı";
        QTest::newRow("long s stays apart from S") << "ſ"
                                                   << "ſ";
        // The strokes of ł and ø are not combining marks, so these letters only change case. The
        // full upper case of ß is SS, two characters for one, so it stays.
        QTest::newRow("letters not made of others") << "łøß"
                                                    << "ŁØß";
        QTest::newRow("no-break space stays") << "a\u00a0b"
                                              << "A\u00a0B";
        // The ligature's full upper case is FI, which would also lengthen the text.
        QTest::newRow("ligature stays") << "ﬁ"
                                        << "ﬁ";
        // Unicode decomposes this syllable into three parts. Keeping only the first, as is done
        // for an accented letter, would make different syllables equal.
        QTest::newRow("Hangul syllable stays") << "각"
                                               << "각";
        QTest::newRow("Greek accent") << "άλφα"
                                      << "ΑΛΦΑ";
        QTest::newRow("emoji untouched") << "pes 🐶"
                                         << "PES 🐶";
        QTest::newRow("digits and signs") << "50 % a_b\\"
                                          << "50 % A_B\\";
    }
    void searchFoldDropsCaseAndDiacritics()
    {
        QFETCH(QString, s);
        QFETCH(QString, expected);
        QCOMPARE(searchFold(s), expected);
        // Callers can use a position found in the folded text directly in the original only while
        // both have the same size.
        QCOMPARE(searchFold(s).size(), s.size());
    }

    void strChangeUReplacesIgnoringCase_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version line") << "PAWDESK.EXE 2019-03-01 08:15:42.000 1234567"
                                      << "pawdesk.exe"
                                      << "|"
                                      << "| 2019-03-01 08:15:42.000 1234567";
        QTest::newRow("every occurrence") << "a.000b.000"
                                          << ".000"
                                          << "|"
                                          << "a|b|";
        QTest::newRow("mixed case") << "xPaWdEsK.eXey"
                                    << "pawdesk.exe"
                                    << "|"
                                    << "x|y";
        // Ignoring case has to reach beyond ASCII: Čáp matches both čáp and ČÁP, although neither
        // is written like it.
        QTest::newRow("non-ASCII letters") << "čáp ČÁP"
                                           << "Čáp"
                                           << "-"
                                           << "- -";
        // Each a becomes aa, giving six letters from three. A search that looked again at the
        // inserted text would find a new a every time and never end.
        QTest::newRow("resumes behind the insertion") << "aaa"
                                                      << "a"
                                                      << "aa"
                                                      << "aaaaaa";
        // Matches are taken at 0 and 2, giving bb. The one at 1 overlaps the first and does not
        // count.
        QTest::newRow("no overlap") << "aaaa"
                                    << "aa"
                                    << "b"
                                    << "bb";
        QTest::newRow("not found") << "abc"
                                   << "x"
                                   << "y"
                                   << "abc";
        // An empty source could be found at every position, so it has to leave the text as it is.
        QTest::newRow("empty source") << "abc"
                                      << ""
                                      << "y"
                                      << "abc";
        QTest::newRow("empty text") << ""
                                    << "a"
                                    << "b"
                                    << "";
        QTest::newRow("dest empty") << "a.000"
                                    << ".000"
                                    << ""
                                    << "a";
    }
    void strChangeUReplacesIgnoringCase()
    {
        QFETCH(QString, s);
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(QString, expected);
        QCOMPARE(strChangeU(s, source, dest), expected);
    }

    void strTokenAtCountsEmptyFields_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<QString>("expected");
        // The separator at the start makes field 0 empty, so the date is field 1, with its leading
        // space kept. Text of this shape results when strChangeU puts a bar in place of both
        // pawdesk.exe and .000 in a version line.
        QTest::newRow("field 1") << "| 2019-03-01 08:15:42| 1234567" << qsizetype(1) << " 2019-03-01 08:15:42";
        QTest::newRow("field 0") << "a|b|c" << qsizetype(0) << "a";
        QTest::newRow("last field") << "a|b|c" << qsizetype(2) << "c";
        QTest::newRow("past the end") << "a|b|c" << qsizetype(3) << "";
        QTest::newRow("empty field counts") << "a||c" << qsizetype(2) << "c";
        // The field behind a trailing separator is empty, and so is one past the end: the result
        // alone does not tell them apart.
        QTest::newRow("trailing separator") << "2019-03-01 08:15:42|" << qsizetype(1) << "";
        QTest::newRow("no separator, field 1") << "abc" << qsizetype(1) << "";
        QTest::newRow("no separator, field 0") << "abc" << qsizetype(0) << "abc";
        QTest::newRow("empty text") << "" << qsizetype(0) << "";
        QTest::newRow("negative") << "a|b" << qsizetype(-1) << "";
    }
    void strTokenAtCountsEmptyFields()
    {
        QFETCH(QString, s);
        QFETCH(qsizetype, at);
        QFETCH(QString, expected);
        QCOMPARE(strTokenAt(s, QLatin1Char('|'), at), expected);
    }

    void fileProgramPathIsTheProgramFolder()
    {
        // The path ends with a slash, so a file name can be appended directly.
        QCOMPARE(fileProgramPath(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    void czechPluralPicksTheForm_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 verzí";
        QTest::newRow("1") << qint64(1) << "1 verze";
        QTest::newRow("2") << qint64(2) << "2 verze";
        QTest::newRow("4") << qint64(4) << "4 verze";
        QTest::newRow("5") << qint64(5) << "5 verzí";
        QTest::newRow("11") << qint64(11) << "11 verzí";
        // Czech counts by the whole number: 21, 22 and 101 take the form of 5, not of 1 or 2.
        QTest::newRow("21") << qint64(21) << "21 verzí";
        QTest::newRow("22") << qint64(22) << "22 verzí";
        QTest::newRow("101") << qint64(101) << "101 verzí";
        // The form goes by the size of the number without its sign, while the sign stays in the
        // printed number.
        QTest::newRow("-1") << qint64(-1) << "-1 verze";
        QTest::newRow("-3") << qint64(-3) << "-3 verze";
        // The magnitude of the lowest qint64 does not fit into a qint64, so the form cannot be
        // chosen by simply negating the number.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min()
                                << QString::number(std::numeric_limits<qint64>::min()) + " verzí";
    }
    void czechPluralPicksTheForm()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        // The forms for 1 and for 2 to 4 read alike in this noun, so the table separates only
        // these two from the third.
        QCOMPARE(czechPlural(n, QStringLiteral("%1 verze"), QStringLiteral("%1 verze"), QStringLiteral("%1 verzí")),
                 expected);
    }
};

// The macro creates a QCoreApplication, which applicationDirPath() needs, and no GUI.
QTEST_GUILESS_MAIN(TestXProcs)
#include "tst_xprocs.moc"
