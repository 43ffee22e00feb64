// The answer search dialog on a real server: the filter, the typing pause (counted in statements
// the server ran), the current row after a refresh, and taking an entry.
#include "common/TestDb.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/AutoSelectEdit.h"
#include "ui/Button.h"
#include "ui/DBGrid.h"
#include "windows/PhraseSearch.h"
#include "windows/Unit1.h"
#include "windows/hledat.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QTimer>

#include <mysql.h>

#include <memory>

class TestSearch final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;

    db::Query* list() { return Fhledat->FDQuery2; }
    bool m_columnChanged = false;

    QList<int> heldIds()
    {
        QList<int> out;
        const int column = list()->fieldIndex(QStringLiteral("id"));
        for (int r = 0; r < list()->fetchedCount(); ++r)
            out << list()->text(r, column).toInt();
        return out;
    }
    // Every entry as the program reads it without any condition, in the order the dialog lists them.
    QList<std::pair<int, QString>> everyEntry()
    {
        db::Query all(Form1->FDConnection1);
        all.SQL().Add(QStringLiteral("select id, `otazka` as nazev from hlavni order by `otazka`, id"));
        all.Open();
        QList<std::pair<int, QString>> out;
        for (int r = 0; r < all.RecordCount(); ++r)
            out.append({all.text(r, 0).toInt(), all.text(r, 1)});
        return out;
    }
    static bool passes(const QString& phrase, const QString& text) { return PhraseSearch::accepts(phrase, text); }

    qlonglong selects() { return m_db->rows("show global status like 'Com_select'").value(0).value(1).toLongLong(); }

    QStringList listed()
    {
        QStringList out;
        const int column = list()->fieldIndex(QStringLiteral("nazev"));
        for (int r = 0; r < list()->RecordCount(); ++r)
            out << list()->text(r, column);
        return out;
    }

    // Shows the dialog as the editor does and runs `whileOpen` in it; "storno" closes it afterwards.
    int search(const std::function<void()>& whileOpen)
    {
        bool shown = false;
        auto watch = whenShown("TFhledat", [&] {
            shown = true;
            whileOpen();
            if (Fhledat->isVisible())
                Fhledat->Button2->click();
        });
        Fhledat->sloup = QStringLiteral("otazka");
        const int result = Fhledat->ShowModal();
        if (!shown)
            qWarning("the search dialog was not shown");
        return result;
    }

    static void key(QEvent::Type type, int key, bool autoRepeat = false, const QString& text = {})
    {
        QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(Fhledat->Edit1, &e);
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    void init()
    {
        m_db->reset({QStringLiteral("Kočka kouše"), QStringLiteral("KOZA"), QStringLiteral("pes"),
                     QStringLiteral("čáp"), QStringLiteral("Cap"), QStringLiteral("blok o")});
        m_db->insert(QString()); // an entry with no text
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
        // Opening, filtering and refreshing reach the list's grid as an item model must report them.
        m_modelTester = std::make_unique<QAbstractItemModelTester>(
            Fhledat->DBGrid1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        m_modelTester.reset();
        destroyWindows();
        m_boxes.reset();
        if (m_columnChanged) {
            m_db->exec(QStringLiteral("SET SESSION sql_mode = DEFAULT"));
            m_db->exec(QStringLiteral("TRUNCATE TABLE hlavni"));
            m_db->exec(QStringLiteral("ALTER TABLE hlavni MODIFY OTAZKA TEXT CHARACTER SET utf8mb4 "
                                      "COLLATE utf8mb4_czech_ci"));
            m_columnChanged = false;
        }
    }

    void layoutAndFirstShow()
    {
        QVERIFY(Fhledat->windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(!(Fhledat->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
        QCOMPARE(Fhledat->Label1->text(), QStringLiteral("Vyhledat frázi v názvu"));
        QCOMPARE(Fhledat->Button1->text(), QStringLiteral("převzít"));
        QCOMPARE(Fhledat->Button2->text(), QStringLiteral("storno"));
        QVERIFY(!Fhledat->Button1->isDefault() && !Fhledat->Button1->autoDefault());
        QVERIFY(!list()->Active());
        QVERIFY(Fhledat->vyhl.isEmpty());
        search([&] {
            QCOMPARE(list()->SQL().text(),
                     QStringLiteral("select id, `otazka` as nazev from hlavni  order by `otazka`"));
            QCOMPARE(list()->RecordCount(), 7);
            QVERIFY(list()->Filtered());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Fhledat->Edit1));
            // Escape and Enter in the edit do not close the dialog.
            QTest::keyClick(Fhledat->Edit1, Qt::Key_Escape);
            QTest::keyClick(Fhledat->Edit1, Qt::Key_Return);
            QVERIFY(Fhledat->isVisible());
        });
        QVERIFY(!list()->Active());
        QVERIFY(!list()->Filtered());
    }

    void filter_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty: every entry")
            << "" << QStringList{"", "blok o", "Cap", "čáp", "Kočka kouše", "KOZA", "pes"};
        QTest::newRow("any case") << "ko" << QStringList{"Kočka kouše", "KOZA"};
        QTest::newRow("diacritics typed, ignored") << "Č" << QStringList{"Cap", "čáp", "Kočka kouše"};
        QTest::newRow("diacritics left out") << "c" << QStringList{"Cap", "čáp", "Kočka kouše"};
        QTest::newRow("trailing blank counts") << "k " << QStringList{"blok o"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, phrase);
        QFETCH(QStringList, expected);
        Fhledat->Edit1->setText(phrase);
        search([&] {
            QStringList got = listed();
            // The server's Czech collation orders the texts; only the set is compared.
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            QCOMPARE(got, expected);
            QCOMPARE(list()->RecNo(), expected.isEmpty() ? -1 : 0);
        });
    }

    void typingPauseRunsOneQuery()
    {
        search([&] {
            const qlonglong before = selects();
            for (const QChar c : QStringLiteral("koz")) {
                key(QEvent::KeyPress, c.toUpper().unicode(), false, QString(c));
                key(QEvent::KeyRelease, c.toUpper().unicode(), false, QString(c));
            }
            QCOMPARE(Fhledat->Edit1->text(), QStringLiteral("koz"));
            QCOMPARE(selects(), before);
            QTRY_COMPARE_WITH_TIMEOUT(selects(), before + 1, 2000);
            QTest::qWait(700);
            QCOMPARE(selects(), before + 1);
            QCOMPARE(listed(), QStringList{"KOZA"});
        });
    }

    void heldKeyWaitsForRelease()
    {
        search([&] {
            const qlonglong before = selects();
            key(QEvent::KeyPress, Qt::Key_A, false, QStringLiteral("a"));
            for (int i = 0; i < 8; ++i) {
                QTest::qWait(100);
                key(QEvent::KeyRelease, Qt::Key_A, true, QStringLiteral("a"));
                key(QEvent::KeyPress, Qt::Key_A, true, QStringLiteral("a"));
            }
            QCOMPARE(selects(), before);
            key(QEvent::KeyRelease, Qt::Key_A, false, QStringLiteral("a"));
            QTest::qWait(800);
            QCOMPARE(selects(), before + 1);
        });
    }

    void shiftAloneRefreshesButPastingDoesNot()
    {
        search([&] {
            qlonglong before = selects();
            Fhledat->Edit1->setText(QStringLiteral("pes")); // as a paste with the mouse: no key
            QTest::qWait(700);
            QCOMPARE(selects(), before);
            QCOMPARE(list()->RecordCount(), 7);
            key(QEvent::KeyPress, Qt::Key_Shift);
            key(QEvent::KeyRelease, Qt::Key_Shift);
            QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList{"pes"}, 2000);
        });
    }

    void refreshKeepsCurrentRow_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("current");
        QTest::newRow("fifth still listed") << "a"
                                            << "5a";
        QTest::newRow("gone: fifth of the new list") << "x"
                                                     << "6ax";
        QTest::newRow("gone, fewer than five: last") << "7"
                                                     << "7ax";
    }
    void refreshKeepsCurrentRow()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, current);
        m_db->reset({"1ax", "2ax", "3ax", "4ax", "5a", "6ax", "7ax"});
        search([&] {
            list()->setRecNo(4);
            QCOMPARE(list()->FieldByName("nazev").AsString(), QStringLiteral("5a"));
            Fhledat->Edit1->setText(phrase);
            Fhledat->Timer1Timer();
            QCOMPARE(list()->FieldByName("nazev").AsString(), current);
        });
    }

    void takingAnEntry()
    {
        // A double-click takes the row clicked and closes with OK.
        int result = search([&] {
            ui::DBGrid* grid = Fhledat->DBGrid1;
            const QRect cell = grid->visualRect(grid->model()->index(2, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        });
        QCOMPARE(result, int(ui::mrOk));
        QCOMPARE(Fhledat->vyhl, m_db->value("select id from hlavni where OTAZKA = 'Cap'").toString());

        // "storno" keeps what was taken; "převzít" on an empty list takes nothing.
        const QString taken = Fhledat->vyhl;
        QCOMPARE(search([] {}), int(ui::mrCancel));
        QCOMPARE(Fhledat->vyhl, taken);
        Fhledat->Edit1->setText(QStringLiteral("zzz"));
        result = search([] { Fhledat->Button1->click(); });
        QCOMPARE(result, int(ui::mrOk));
        QCOMPARE(Fhledat->vyhl, QString());
    }

    // With more entries than one rowset, a kept phrase whose only match comes last still lists it.
    void keptPhraseFindsRowsBeyondFirstRowset()
    {
        // Qt's model tester asks for more rows from inside its own reset check and then reports the
        // rows it fetched as a change made during the reset; it cannot watch a list longer than a rowset.
        m_modelTester.reset();
        m_db->exec("insert into hlavni (OTAZKA) select concat('a', lpad(seq, 5, '0')) from seq_1_to_2500");
        m_db->insert(QStringLiteral("zzz poslední"));
        Fhledat->Edit1->setText(QStringLiteral("zzz"));
        search([&] {
            QCOMPARE(listed(), QStringList{"zzz poslední"});
            QCOMPARE(list()->RecNo(), 0);
            QCOMPARE(Fhledat->DBGrid1->model()->rowCount(), 1);
            Fhledat->Button1->click();
        });
        QCOMPARE(Fhledat->vyhl, m_db->value("select id from hlavni where OTAZKA like 'zzz%'").toString());
    }

private:
    // Texts that trip up case folding, code pages, LIKE and collations.
    static QStringList trickyTexts()
    {
        return {QStringLiteral("Chata u lesa"),
                QStringLiteral("chodník"),
                QStringLiteral("CHYBA"),
                QStringLiteral("Straße"),
                QStringLiteral("STRASSE"),
                QStringLiteral("5 µg"),
                QStringLiteral("ΜΥ a μ"),
                QStringLiteral("İstanbul ıi"),
                QStringLiteral("ſtop"),
                QStringLiteral("5 \u212A teplota"),
                QStringLiteral("pes ☺ kočka"),
                QStringLiteral("emoji 😀 tady"),
                QStringLiteral("50% sleva"),
                QStringLiteral("a_b"),
                QStringLiteral("a\\b"),
                QStringLiteral("it's"),
                QStringLiteral("ǅungla ǆ"),
                QStringLiteral("ﬁlip"),
                QStringLiteral("kůň úpěl"),
                QStringLiteral("KŮŇ ÚPĚL"),
                QStringLiteral("u\u030A rozložené"),
                QStringLiteral("mezera\u00A0pevná"),
                QStringLiteral("roz\u00ADdělit"),
                QStringLiteral("ÄÖÜ äöü"),
                QStringLiteral("Éé Ěě ée"),
                QStringLiteral("H2O"),
                QStringLiteral("pes  "),
                QStringLiteral(""),
                QStringLiteral("Ｋａｔｅ"),
                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789"),
                QStringLiteral("Ąą Łł Őő Űű Ťť Ďď"),
                QStringLiteral("?"),
                QStringLiteral("\"uvozovky\" `tick`"),
                QStringLiteral("ů"),
                QStringLiteral("😀"),
                QStringLiteral("Klíště Kılıç")};
    }
    // Phrases looked for in them: every letter and digit, and the characters that differ between
    // the server's comparisons and the program's own.
    static QStringList trickyPhrases()
    {
        QStringList phrases = {QString(),
                               QStringLiteral("ko"),
                               QStringLiteral("ch"),
                               QStringLiteral("h"),
                               QStringLiteral("CH"),
                               QStringLiteral("c"),
                               QStringLiteral("č"),
                               QStringLiteral("Č"),
                               QStringLiteral("ß"),
                               QStringLiteral("ss"),
                               QStringLiteral("SS"),
                               QStringLiteral("straße"),
                               QStringLiteral("µ"),
                               QStringLiteral("μ"),
                               QStringLiteral("Μ"),
                               QStringLiteral("ı"),
                               QStringLiteral("İ"),
                               QStringLiteral("I"),
                               QStringLiteral("ſ"),
                               QStringLiteral("\u212A"),
                               QStringLiteral("?"),
                               QStringLiteral("☺"),
                               QStringLiteral("😀"),
                               QStringLiteral("s ? k"),
                               QStringLiteral("%"),
                               QStringLiteral("_"),
                               QStringLiteral("\\"),
                               QStringLiteral("'"),
                               QStringLiteral("it's"),
                               QStringLiteral("a_b"),
                               QStringLiteral("50%"),
                               QStringLiteral("s  "),
                               QStringLiteral(" "),
                               QStringLiteral("\u00A0"),
                               QStringLiteral("ǅ"),
                               QStringLiteral("ǆ"),
                               QStringLiteral("ﬁ"),
                               QStringLiteral("fi"),
                               QStringLiteral("kůň"),
                               QStringLiteral("KŮŇ"),
                               QStringLiteral("ů"),
                               QStringLiteral("u\u030A"),
                               QStringLiteral("ä"),
                               QStringLiteral("é"),
                               QStringLiteral("e"),
                               QStringLiteral("ě"),
                               QStringLiteral("h2o"),
                               QStringLiteral("Ｋ"),
                               QStringLiteral("ą"),
                               QStringLiteral("ő"),
                               QStringLiteral("ť"),
                               QStringLiteral("\"u"),
                               QStringLiteral("`"),
                               QStringLiteral("ĹŻ"),
                               QStringLiteral("kliste"),
                               QStringLiteral("KI"),
                               QStringLiteral("ılı")};
        for (char c = '0'; c <= '9'; ++c)
            phrases << QString(QLatin1Char(c));
        for (char c = 'a'; c <= 'z'; ++c)
            phrases << QString(QLatin1Char(c)) << QString(QLatin1Char(c)).toUpper();

        return phrases;
    }

private slots:
    // The server's condition lets through every entry that the filter accepts, whatever the listed
    // column's character set and collation (contractions such as "ch", letters equal to others,
    // characters the code page cannot carry, bytes of a binary column); after a refresh the list is
    // the unfiltered list filtered by the phrase, in its order.
    void prefilterKeepsEveryMatch_data()
    {
        QTest::addColumn<QString>("columnType");
        QTest::newRow("utf8mb4_czech_ci") << "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci";
        QTest::newRow("utf8mb4_bin") << "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin";
        QTest::newRow("utf8mb4_unicode_ci") << "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci";
        QTest::newRow("utf8mb4_unicode_520_ci") << "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_ci";
        QTest::newRow("utf8mb4_general_ci") << "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci";
        QTest::newRow("utf8mb3_czech_ci") << "TEXT CHARACTER SET utf8mb3 COLLATE utf8mb3_czech_ci";
        QTest::newRow("latin2_czech_cs") << "TEXT CHARACTER SET latin2 COLLATE latin2_czech_cs";
        QTest::newRow("cp1250_czech_cs") << "TEXT CHARACTER SET cp1250 COLLATE cp1250_czech_cs";
        QTest::newRow("latin1_german2_ci") << "TEXT CHARACTER SET latin1 COLLATE latin1_german2_ci";
        QTest::newRow("ucs2_czech_ci") << "TEXT CHARACTER SET ucs2 COLLATE ucs2_czech_ci";
        QTest::newRow("binary") << "BLOB";
    }
    void prefilterKeepsEveryMatch()
    {
        QFETCH(QString, columnType);
        const QStringList texts = trickyTexts();
        const QStringList phrases = trickyPhrases();

        m_modelTester.reset();
        m_columnChanged = true;
        m_db->exec(QStringLiteral("TRUNCATE TABLE hlavni"));
        m_db->exec(QStringLiteral("ALTER TABLE hlavni MODIFY OTAZKA ") + columnType);
        // A character the column cannot hold is stored as "?".
        m_db->exec(QStringLiteral("SET SESSION sql_mode = ''"));
        // Each text as it is and as the program would have written it, in the code page.
        for (const QString& t : texts)
            m_db->exec(QStringLiteral("INSERT INTO hlavni (OTAZKA) VALUES (%1), (CONVERT(%1 USING cp1250))")
                           .arg(TestDb::quote(t)));
        m_db->insert(QString());

        const auto entries = everyEntry();
        QCOMPARE(entries.size(), 2 * texts.size() + 1);
        QHash<QString, QList<int>> expected;
        for (const QString& phrase : std::as_const(phrases)) {
            QList<int> ids;
            for (const auto& [id, text] : entries)
                if (passes(phrase, text))
                    ids << id;
            expected.insert(phrase, ids);
            if (phrase.isEmpty())
                continue;
            db::Query prefiltered(Form1->FDConnection1);
            prefiltered.SQL().Add(QStringLiteral("select id from hlavni where ") +
                                  PhraseSearch(*Form1->FDConnection1, QStringLiteral("otazka")).condition(phrase));
            prefiltered.Open();
            QSet<int> let;
            for (int r = 0; r < prefiltered.RecordCount(); ++r)
                let.insert(prefiltered.text(r, 0).toInt());
            for (const auto& [id, text] : entries)
                QVERIFY2(!passes(phrase, text) || let.contains(id),
                         qPrintable(QStringLiteral("phrase \"%1\" lost \"%2\"").arg(phrase, text)));
        }
        search([&] {
            for (const QString& phrase : std::as_const(phrases)) {
                Fhledat->Edit1->setText(phrase);
                Fhledat->Timer1Timer();
                QVERIFY2(heldIds() == expected.value(phrase), qPrintable(QStringLiteral("phrase \"%1\"").arg(phrase)));
            }
        });
    }

    // Texts that share a beginning longer than the server sorts by are listed once each, in the
    // server's order, also where the list goes on at the next page; Ctrl+End reads on to the last.
    void sharedLongBeginningsListedOnce_data()
    {
        QTest::addColumn<QString>("shared");
        QTest::newRow("660 letters") << QString(660, QLatin1Char('x'));
        QTest::newRow("30000 letters with a hacek") << QString(30000, QChar(0x17E));
    }
    void sharedLongBeginningsListedOnce()
    {
        QFETCH(QString, shared);
        m_modelTester.reset();
        m_db->reset();
        // 998 entries first, so that the shared ones straddle the end of the first page.
        m_db->exec("insert into hlavni (OTAZKA) select concat('a', lpad(seq, 5, '0')) from seq_1_to_998");
        // Added in the opposite order of their endings: the server, seeing equal texts, sorts them by id.
        for (const QString& ending :
             {QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")})
            m_db->insert(shared + ending);
        m_db->insert(QStringLiteral("zzz"));
        QList<int> expected;
        for (const auto& entry : everyEntry())
            expected << entry.first;
        Fhledat->Edit1->setText(QString());
        search([&] {
            QCOMPARE(list()->fetchedCount(), db::Query::RowsetSize);
            QTest::keyClick(Fhledat->DBGrid1, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(heldIds(), expected);
            QCOMPARE(list()->FieldByName("id").AsInteger(), expected.last());
            QCOMPARE(Fhledat->DBGrid1->currentIndex().row(), expected.size() - 1);
        });
    }

    // A phrase changed without a refresh (pasted with the mouse) applies to the rows read after
    // that, as the filter reads the phrase at each row: the server's condition follows it and hides
    // none of them.
    void rowsReadAfterThePhraseChangesFollowIt()
    {
        m_modelTester.reset();
        m_db->exec("insert into hlavni (OTAZKA) select concat('a', lpad(seq, 5, '0')) from seq_1_to_2500");
        m_db->insert(QStringLiteral("a99999 zzz"));
        const auto entries = everyEntry();
        QList<int> expected;
        for (int i = 0; i < entries.size(); ++i)
            if (i < db::Query::RowsetSize || passes(QStringLiteral("zzz"), entries[i].second))
                expected << entries[i].first;
        search([&] {
            QCOMPARE(list()->fetchedCount(), db::Query::RowsetSize);
            Fhledat->Edit1->setText(QStringLiteral("zzz"));
            // As the grid asks when it is scrolled to its end.
            while (list()->canFetchMore())
                list()->fetchMore();
            QCOMPARE(heldIds(), expected);
        });
    }

    // An entry found by its phrase far down the whole list stays highlighted when the phrase is cleared: the
    // list reads its first rows and those from the entry on, and the rows between as the user scrolls up to
    // them, each once and in the server's order.
    void clearedPhraseKeepsAnEntryFarDown()
    {
        m_modelTester.reset();
        m_db->reset();
        m_db->exec("insert into hlavni (OTAZKA) select concat(elt(1 + seq % 5, 'Čáp ', 'čap ', 'Žába ', 'zebra ', "
                   "'CH '), seq % 1700) from seq_1_to_6000");
        m_db->insert(QStringLiteral("Žabka kulhá a svědí 😀"));
        const QString id = m_db->value("select id from hlavni where OTAZKA like '%svědí%'").toString();
        QList<int> expected;
        for (const auto& entry : everyEntry())
            expected << entry.first;
        const int at = int(expected.indexOf(id.toInt()));
        QVERIFY(at > 4000);
        Fhledat->Edit1->setText(QStringLiteral("svědí"));
        search([&] {
            QCOMPARE(listed(), QStringList{"Žabka kulhá a svědí 😀"});
            ui::DBGrid* grid = Fhledat->DBGrid1;
            QTest::keyClick(Fhledat->Edit1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Fhledat->Edit1, Qt::Key_Backspace);
            Fhledat->Timer1Timer();
            QCOMPARE(list()->FieldByName("id").AsString(), id);
            QVERIFY2(list()->fetchedCount() < 3 * db::Query::RowsetSize, qPrintable(QString::number(at)));
            QCOMPARE(grid->currentIndex().row(), at);
            QCOMPARE(grid->model()->rowCount() >= expected.size(), true);

            // Up through the rows not read yet, to the first row.
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Up);
            QCOMPARE(list()->FieldByName("id").AsInteger(), expected.at(at - 1));
            while (grid->currentIndex().row() > 0)
                QTest::keyClick(grid, Qt::Key_PageUp);
            QCOMPARE(list()->holeEstimate(), 0);
            QCOMPARE(list()->holeAt(), -1);
            QCOMPARE(heldIds().mid(0, at + 1), expected.mid(0, at + 1));
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(heldIds(), expected);
        });
    }

    // A refresh whose statement fails (the connection is gone) keeps the rows listed and usable.
    void failedRefreshKeepsList()
    {
        search([&] {
            list()->setRecNo(2);
            const QString before = list()->FieldByName("nazev").AsString();
            m_db->exec(QStringLiteral("KILL CONNECTION %1").arg(mysql_thread_id(Form1->FDConnection1->handle())));
            Fhledat->Edit1->setText(QStringLiteral("ko"));
            Fhledat->Timer1->start();
            QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown().size(), 1, 3000);
            QCOMPARE(list()->RecNo(), 2);
            QCOMPARE(list()->FieldByName("nazev").AsString(), before);
            Fhledat->Button1->click();
        });
        QVERIFY(!Fhledat->vyhl.isEmpty());
    }

    void phraseIsKeptForTheNextShow()
    {
        search([&] {
            Fhledat->Edit1->setText(QStringLiteral("ko"));
            Fhledat->Timer1Timer();
        });
        search([&] {
            QCOMPARE(Fhledat->Edit1->text(), QStringLiteral("ko"));
            QCOMPARE(Fhledat->Edit1->selectedText(), QStringLiteral("ko"));
            QCOMPARE(list()->RecordCount(), 2);
            QCOMPARE(list()->RecNo(), 0);
        });
    }

    // A phrase typed with or without diacritics, in any case, finds the same entries in the dialog and
    // by "Najít…" in the main window, in a utf8mb4 column, a cp1250 one and one of cp1250 bytes; a
    // no-break space, "%", "_" and "\\" stay themselves.
    void accentBlindByKeys_data()
    {
        QTest::addColumn<QString>("columnType");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QStringList>("expected"); // in the order of their ids
        const QStringList klisteAll{"Klíště u psa", "KLÍŠTĚ v uchu", "kliste bez háčků"};
        const QList<std::pair<const char*, QStringList>> cases{
            {"kliste", klisteAll},
            {"KLÍŠTĚ", klisteAll},
            {"Klíště", klisteAll},
            {"KLISTE U", {"Klíště u psa"}},
            {"hacku", {"kliste bez háčků"}},
            {"Domaci", {"Pes domácí", "Pes\u00a0domácí"}},
            {"s d", {"Pes domácí"}},
            {"s\u00a0d", {"Pes\u00a0domácí"}},
            {"50%", {"Sleva 50%"}},
            {"%", {"Sleva 50%"}},
            {"_", {"a_b"}},
            {"\\", {"a\\b"}},
            {"5", {"Sleva 50%"}},
            {"😀", {"emoji 😀"}},
            {"klistě x", {}},
        };
        const std::pair<const char*, const char*> types[]{
            {"utf8mb4", "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci"},
            {"cp1250", "TEXT CHARACTER SET cp1250 COLLATE cp1250_czech_cs"},
            {"cp1250 bytes", "BLOB"}};
        for (const auto& [name, type] : types) {
            const bool codePage = !QByteArray(type).contains("utf8mb4");
            for (const auto& [phrase, expected] : cases) {
                const QString p = QString::fromUtf8(phrase);
                // An emoji cannot be stored in the code page.
                if (codePage && p.contains(QStringLiteral("😀")))
                    continue;
                QTest::addRow("%s: %s", name, qPrintable(QString(p).replace(QChar(0xA0), QStringLiteral("<nbsp>"))))
                    << QString::fromLatin1(type) << p << expected;
            }
        }
    }
    void accentBlindByKeys()
    {
        QFETCH(QString, columnType);
        QFETCH(QString, phrase);
        QFETCH(QStringList, expected);
        m_modelTester.reset();
        destroyWindows();
        m_columnChanged = true;
        m_db->exec(QStringLiteral("TRUNCATE TABLE hlavni"));
        m_db->exec(QStringLiteral("ALTER TABLE hlavni MODIFY OTAZKA ") + columnType);
        QStringList texts{
            QStringLiteral("první"),         QStringLiteral("Klíště u psa"),     QStringLiteral("Pes domácí"),
            QStringLiteral("KLÍŠTĚ v uchu"), QStringLiteral("Pes\u00a0domácí"),  QStringLiteral("Sleva 50%"),
            QStringLiteral("a_b"),           QStringLiteral("kliste bez háčků"), QStringLiteral("a\\b")};
        const bool binary = columnType == QLatin1String("BLOB");
        if (columnType.contains(QLatin1String("utf8mb4")))
            texts << QStringLiteral("emoji 😀");
        // A binary column holds the bytes of the program's code page.
        for (const QString& t : std::as_const(texts))
            m_db->exec(
                QStringLiteral("INSERT INTO hlavni (OTAZKA) VALUES (%1)")
                    .arg(binary ? QStringLiteral("CONVERT(%1 USING cp1250)").arg(TestDb::quote(t)) : TestDb::quote(t)));
        createWindows();

        // The dialog, as the editor opens it: the phrase typed, the list refreshed after the pause.
        QStringList inDialog;
        search([&] {
            Fhledat->Edit1->setFocus();
            typeText(phrase);
            QTest::keyClick(Fhledat->Edit1, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!Fhledat->Timer1->isActive(), 5000);
            QCOMPARE(Fhledat->Edit1->text(), phrase);
            inDialog = listed();
        });
        std::sort(inDialog.begin(), inDialog.end());
        QStringList sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(inDialog, sorted);

        // "Najít…" from the first entry moves to the first entry after it that holds the phrase.
        auto watch = whenShown("QInputDialog", [&] {
            auto* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>();
            edit->setFocus();
            edit->selectAll();
            typeText(phrase);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QApplication::setActiveWindow(Form1);
        Form1->DBGrid1->setFocus();
        QTest::keyClick(Form1->DBGrid1, Qt::Key_F, Qt::ControlModifier);
        const QString current = Form1->FDQuery1->FieldByName(QStringLiteral("OTAZKA")).AsString();
        if (expected.isEmpty()) {
            QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Text „%1“ nenalezen.").arg(phrase)});
            QCOMPARE(current, QStringLiteral("první"));
        } else {
            QCOMPARE(m_boxes->texts(), QStringList());
            QCOMPARE(current, expected.first());
        }
    }

    // The countdown may fall due after the dialog closed, and the list may have failed to open:
    // neither runs a statement on the closed list or fails.
    // A phrase with a no-break space matches only texts that have one there.
    void phraseWithNoBreakSpace()
    {
        m_db->insert(QStringLiteral("pes v\u00a0domě"));
        m_db->insert(QStringLiteral("pes v domě"));
        Fhledat->Edit1->setText(QStringLiteral("V\u00a0D"));
        search([&] { QCOMPARE(listed(), QStringList{QStringLiteral("pes v\u00a0domě")}); });
    }

    // The current row is highlighted only while the list has the focus, and typed letters in the
    // list do not move it.
    void listHighlightFollowsTheFocus()
    {
        search([&] {
            ui::DBGrid* grid = Fhledat->DBGrid1;
            const QRect cell = grid->visualRect(grid->model()->index(0, 0));
            const auto colour = [&] {
                return grid->viewport()->grab().toImage().pixelColor(cell.right() - 4, cell.center().y());
            };
            QVERIFY(Fhledat->Edit1->hasFocus());
            QCOMPARE(list()->RecNo(), 0);
            const QColor unfocused = colour();
            QCOMPARE(unfocused, grid->palette().color(QPalette::Active, QPalette::Base));
            grid->setFocus(Qt::MouseFocusReason);
            QVERIFY(grid->hasFocus());
            QVERIFY2(colour() != unfocused, qPrintable(colour().name()));
            typeText(QStringLiteral("p"));
            QCOMPARE(list()->RecNo(), 0);
            Fhledat->Edit1->setFocus(Qt::TabFocusReason);
            QCOMPARE(colour(), unfocused);
        });
    }

    void closedListIsLeftAlone()
    {
        qlonglong before = 0;
        search([&] {
            key(QEvent::KeyPress, Qt::Key_Shift);
            key(QEvent::KeyRelease, Qt::Key_Shift);
            before = selects();
        });
        QVERIFY(Fhledat->Timer1->isActive());
        QTest::qWait(700);
        QCOMPARE(selects(), before);
        QVERIFY(m_boxes->shown().isEmpty());

        Fhledat->vyhl = QStringLiteral("5");
        bool shown = false;
        auto watch = whenShown("TFhledat", [&] {
            shown = true;
            QCOMPARE(m_boxes->shown().size(), 1); // the failed statement
            QVERIFY(!list()->Active());
            Fhledat->Timer1Timer();
            Fhledat->Button1->click();
        });
        Fhledat->sloup = QStringLiteral("nosuchcolumn");
        QCOMPARE(Fhledat->ShowModal(), int(ui::mrOk));
        QVERIFY(shown);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY(m_boxes->shown()[0].text.contains(QStringLiteral("nosuchcolumn")));
        QCOMPARE(Fhledat->vyhl, QString());
    }

    // Typing narrows the list so that the highlighted entry moves up; the highlight follows the entry,
    // and "převzít" takes it, not whatever now stands where it stood.
    void highlightFollowsItsEntryWhenItMoves()
    {
        m_db->reset({"pes a", "kočka b", "pes c", "kočka d", "pes e"});
        const QString id = m_db->value("select id from hlavni where OTAZKA = 'pes c'").toString();
        Fhledat->Edit1->clear();
        search([&] {
            QVERIFY(list()->Locate("id", id));
            QCOMPARE(list()->RecNo(), 3); // kočka b, kočka d, pes a, pes c, pes e
            Fhledat->Edit1->setText(QStringLiteral("pes"));
            Fhledat->Timer1Timer();
            QCOMPARE(listed(), (QStringList{"pes a", "pes c", "pes e"}));
            QCOMPARE(list()->FieldByName("nazev").AsString(), QStringLiteral("pes c"));
            QCOMPARE(Fhledat->DBGrid1->currentIndex().row(), 1);
            Fhledat->Button1->click(); // "převzít"
        });
        QCOMPARE(Fhledat->vyhl, id);
    }
};

PAWDESK_GUI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
