// The question/answer editor on a real server: what it shows, the links, saving and dropping.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBCheckBox.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/ShownText.h"
#include "windows/PendingEdit.h"
#include "windows/Unit1.h"
#include "windows/hledat.h"
#include "windows/otazka.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringEncoder>

#include <memory>
#include <utility>

class TestEditor final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;
    QString m_long;
    bool m_columnChanged = false;

    db::Query* row() { return Form1->FDQuery1; }
    db::Query* answers() { return Fotazka->FDQuery12; }
    QVariant stored(const char* column, int id)
    {
        return m_db->value(QStringLiteral("select %1 from hlavni where id = %2").arg(QLatin1String(column)).arg(id));
    }

    void openEditor(int index, const std::function<void()>& whileOpen) { QVERIFY(inEditor(index, whileOpen)); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        for (int i = 0; i < 30; ++i)
            m_long += QStringLiteral("Dlouhý text %1. ").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(m_long.size() > 200);
    }

    void init()
    {
        m_db->reset();
        m_db->insert(QStringLiteral("Kašle pes?"), 2, 3, QStringLiteral("N"));            // id 1
        m_db->insert(QStringLiteral("Jděte k veterináři."), {}, {}, QStringLiteral("a")); // id 2
        m_db->insert(QStringLiteral("Sledujte stav."));                                   // id 3
        m_db->insert(m_long);                                                             // id 4
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
    }
    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
        if (std::exchange(m_columnChanged, false))
            m_db->exec("ALTER TABLE hlavni MODIFY OTAZKA TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci");
    }

    void layout()
    {
        QCOMPARE(Fotazka->windowTitle(), QStringLiteral("Otázka / odpověď"));
        // Drawn at 1294 x 439, centred in the screen's available area, and resizable.
        QCOMPARE(Fotazka->size(), QSize(1294, 439));
        QVERIFY(Fotazka->minimumWidth() < 800 && Fotazka->minimumHeight() < 500);
        QVERIFY(Fotazka->maximumWidth() > 1294 && Fotazka->maximumHeight() > 439);
        const QStringList captions = {Fotazka->Button1->text(),      Fotazka->Button2->text(),
                                      Fotazka->Button3->text(),      Fotazka->Button4->text(),
                                      Fotazka->Button5->text(),      Fotazka->DBCheckBox1->text(),
                                      Fotazka->Panel2Caption->text()};
        QCOMPARE(captions, QStringList({"Uložit", "Zpět", "Ano", "Ne", "Vyhledat", "volat lékaře", "O D P O V Ě D I"}));
        QCOMPARE(Fotazka->DBCheckBox1->font().pixelSize(), 16);
        QVERIFY(Fotazka->DBEdit1->isReadOnly() && Fotazka->DBEdit2->isReadOnly());
        auto* model = Fotazka->DBGrid1->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("id"));
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Odpověď"));
        QCOMPARE(Fotazka->DBGrid1->columnWidth(0), 30);
        QCOMPARE(Fotazka->DBGrid1->columnWidth(1), 400);
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
        // The answers list is read when the editor is created.
        QVERIFY(answers()->Active());
        QCOMPARE(answers()->RecordCount(), 4);
        // Shown, it stands in the middle of the screen's available area, frame included.
        openEditor(-1, [] {
            const QRect area = Fotazka->screen()->availableGeometry();
            QVERIFY((Fotazka->frameGeometry().center() - area.center()).manhattanLength() <= 2);
        });
    }

    void newEntry()
    {
        openEditor(-1, [&] {
            QCOMPARE(row()->state(), db::Query::State::Insert);
            QCOMPARE(Fotazka->DBEdit1->text(), QString());
            QCOMPARE(Fotazka->DBEdit2->text(), QString());
            QCOMPARE(Fotazka->Memo1->toPlainText(), QString());
            QCOMPARE(Fotazka->Memo2->toPlainText(), QString());
            QCOMPARE(answers()->RecNo(), 0);
            QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::PartiallyChecked);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Fotazka->DBMemo1));
            // The new entry is not in the answers list, so it cannot link to itself.
            QCOMPARE(answers()->RecordCount(), 4);
        });
        QCOMPARE(row()->state(), db::Query::State::Browse);
        QCOMPARE(row()->RecordCount(), 4);
    }

    void existingEntryShowsItsLinks()
    {
        openEditor(0, [&] {
            QCOMPARE(Fotazka->DBMemo1->toPlainText(), QStringLiteral("Kašle pes?"));
            QCOMPARE(Fotazka->DBEdit1->text(), QStringLiteral("2"));
            QCOMPARE(Fotazka->DBEdit2->text(), QStringLiteral("3"));
            QCOMPARE(Fotazka->Memo1->toPlainText(), QStringLiteral("Jděte k veterináři."));
            QCOMPARE(Fotazka->Memo2->toPlainText(), QStringLiteral("Sledujte stav."));
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 3); // rests on the no-linked entry
            QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::Unchecked);
        });
        // "a" is the ticked value in another case.
        openEditor(1, [&] { QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::Checked); });
    }

    void linkNeedsConfirmationAndWaitsForSave()
    {
        openEditor(0, [&] {
            QVERIFY(answers()->Locate("id", 4));
            m_boxes->answer({ui::mrCancel});
            Fotazka->Button3->click();
            QCOMPARE(m_boxes->shown().size(), 1);
            QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Confirm"));
            QCOMPARE(m_boxes->shown()[0].buttons, QStringList({"OK", "Cancel"}));
            // OK only changes what "Uložit" will write: Enter takes it.
            QCOMPARE(m_boxes->shown()[0].defaultButton, QStringLiteral("OK"));
            QCOMPARE(m_boxes->shown()[0].text, QStringLiteral("změnit odpověď ANO ?\rna: ") + m_long.left(200));
            QCOMPARE(Fotazka->DBEdit1->text(), QStringLiteral("2"));
            QCOMPARE(Fotazka->Memo1->toPlainText(), QStringLiteral("Jděte k veterináři."));
            QVERIFY(!row()->Modified());

            Fotazka->Button4->click(); // "Ne", answered OK
            QCOMPARE(m_boxes->shown().last().text, QStringLiteral("změnit odpověď NE ?\rna: ") + m_long.left(200));
            QCOMPARE(Fotazka->DBEdit2->text(), QStringLiteral("4"));
            QCOMPARE(Fotazka->Memo2->toPlainText(), m_long);
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 4); // the selection does not move
            QCOMPARE(stored("NE", 1).toInt(), 3);
            Fotazka->Button1->click(); // "Uložit"
            QVERIFY(!Fotazka->isVisible());
        });
        QCOMPARE(stored("NE", 1).toInt(), 4);
        QCOMPARE(stored("ANO", 1).toInt(), 2);
        QCOMPARE(row()->state(), db::Query::State::Browse);
    }

    void backDropsEveryChange()
    {
        openEditor(0, [&] {
            answers()->Locate("id", 3);
            Fotazka->Button3->click();
            Fotazka->DBMemo1->setPlainText(QStringLiteral("jiný text"));
            QCOMPARE(row()->FieldByName("otazka").AsString(), QStringLiteral("jiný text"));
            m_boxes->answer({PendingEdit::Drop});
            Fotazka->Button2->click(); // "Zpět", and "Ne" to saving the changes
        });
        QCOMPARE(row()->state(), db::Query::State::Browse);
        QCOMPARE(row()->FieldByName("ano").AsInteger(), 2);
        QCOMPARE(row()->FieldByName("otazka").AsString(), QStringLiteral("Kašle pes?"));
        QCOMPARE(stored("OTAZKA", 1).toString(), QStringLiteral("Kašle pes?"));
    }

    // The real box: Enter on "změnit odpověď ANO ?" sets the link.
    void enterConfirmsALink()
    {
        m_boxes.reset();
        openEditor(0, [&] {
            QVERIFY(answers()->Locate("id", 4));
            auto enter = whenShown("QMessageBox", [] { typeKey(Qt::Key_Return); });
            Fotazka->Button3->click();
            QCOMPARE(Fotazka->DBEdit1->text(), QStringLiteral("4"));
            Fotazka->Button1->click();
            QVERIFY(!Fotazka->isVisible());
        });
        QCOMPARE(stored("ANO", 1).toInt(), 4);
    }

    // Esc is "Zpět"; either asks before dropping typed changes: "Ano" saves, "Ne" drops, "Zrušit"
    // stays in the editor with the text as typed.
    void backAsksBeforeDroppingChanges_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Esc, Ano") << true << PendingEdit::Save << "nový text";
        QTest::newRow("Esc, Ne") << true << PendingEdit::Drop << "Kašle pes?";
        QTest::newRow("Esc, Zrušit") << true << PendingEdit::Stay << "Kašle pes?";
        QTest::newRow("Zpět, Ano") << false << PendingEdit::Save << "nový text";
        QTest::newRow("Zpět, Ne") << false << PendingEdit::Drop << "Kašle pes?";
        QTest::newRow("Zpět, Zrušit") << false << PendingEdit::Stay << "Kašle pes?";
    }
    void backAsksBeforeDroppingChanges()
    {
        QFETCH(bool, escape);
        QFETCH(int, answer);
        QFETCH(QString, expected);
        openEditor(0, [&] {
            typeKey(Qt::Key_A, Qt::ControlModifier);
            typeText(QStringLiteral("nový text"));
            m_boxes->answer({answer});
            if (escape)
                typeKey(Qt::Key_Escape);
            else
                QTest::mouseClick(Fotazka->Button2, Qt::LeftButton);
            QCOMPARE(m_boxes->shown().size(), 1);
            const ui::MessageRecord& box = m_boxes->shown()[0];
            QCOMPARE(box.text, QStringLiteral("Uložit změny položky 1?"));
            QCOMPARE(box.buttons, QStringList({"Ano", "Ne", "Zrušit"}));
            QCOMPARE(box.defaultButton, QStringLiteral("Zrušit"));
            QCOMPARE(Fotazka->isVisible(), answer == PendingEdit::Stay);
            if (answer == PendingEdit::Stay) {
                QCOMPARE(Fotazka->DBMemo1->toPlainText(), QStringLiteral("nový text"));
                QCOMPARE(row()->state(), db::Query::State::Edit);
                m_boxes->answer({PendingEdit::Drop});
                typeKey(Qt::Key_Escape);
                QVERIFY(!Fotazka->isVisible());
            }
        });
        QCOMPARE(row()->state(), db::Query::State::Browse);
        QCOMPARE(stored("OTAZKA", 1).toString(), expected);
        QCOMPARE(row()->FieldByName("otazka").AsString(), expected);
    }

    // Without changes Esc leaves at once, a new entry not written; Ctrl+S is "Uložit".
    void keysLeaveAndSave()
    {
        openEditor(-1, [&] {
            typeKey(Qt::Key_Escape);
            QVERIFY(!Fotazka->isVisible());
        });
        openEditor(0, [&] {
            typeKey(Qt::Key_Escape);
            QVERIFY(!Fotazka->isVisible());
        });
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), 4);
        openEditor(-1, [&] {
            typeText(QStringLiteral("Svědí pes?"));
            typeKey(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!Fotazka->isVisible());
        });
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(stored("OTAZKA", 5).toString(), QStringLiteral("Svědí pes?"));
    }

    // "Uložit" of an entry without text asks first; Enter keeps the editor open.
    void savingAnEmptyTextAsks_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("answer");
        QTest::newRow("new, Cancel") << -1 << "" << int(ui::mrCancel);
        QTest::newRow("new, OK") << -1 << "" << int(ui::mrOk);
        QTest::newRow("new blanks, Cancel") << -1 << "  \n " << int(ui::mrCancel);
        QTest::newRow("existing emptied, OK") << 2 << "" << int(ui::mrOk);
    }
    void savingAnEmptyTextAsks()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, answer);
        openEditor(index, [&] {
            typeKey(Qt::Key_A, Qt::ControlModifier);
            typeKey(Qt::Key_Delete);
            typeText(text);
            m_boxes->answer({answer, PendingEdit::Drop});
            QTest::mouseClick(Fotazka->Button1, Qt::LeftButton);
            QCOMPARE(m_boxes->shown().size(), 1);
            QCOMPARE(m_boxes->shown()[0].text, QStringLiteral("Položka nemá žádný text. Přesto ji uložit?"));
            QCOMPARE(m_boxes->shown()[0].defaultButton, QStringLiteral("Cancel"));
            QCOMPARE(Fotazka->isVisible(), answer != ui::mrOk);
        });
        const int id = index < 0 ? 5 : index + 1;
        const bool saved = answer == ui::mrOk;
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), index < 0 && saved ? 5 : 4);
        if (index >= 0)
            QCOMPARE(stored("OTAZKA", id).toString(), saved ? text : QStringLiteral("Sledujte stav."));
    }

    // Line breaks the user did not touch go back as they were stored (CR LF, a lone CR, LF, or a mix);
    // a new line takes the text's main style, CR LF unless the text uses bare LF.
    void lineBreaksKeepTheirForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("typed"); // "\n" is the Enter key
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF") << "řádek 1\r\nřádek 2" << false << "!"
                               << "řádek 1\r\nřádek 2!";
        QTest::newRow("lone CR") << "X\rY" << false << "!"
                                 << "X\rY!";
        QTest::newRow("lone CRs, typed at the start") << "a\rb\rc" << true << "!"
                                                      << "!a\rb\rc";
        QTest::newRow("LF") << "a\nb" << false << "!"
                            << "a\nb!";
        QTest::newRow("mixed") << "a\r\nb\rc\nd" << true << "!"
                               << "!a\r\nb\rc\nd";
        QTest::newRow("new line in CR LF") << "a\r\nb" << false << "\nc"
                                           << "a\r\nb\r\nc";
        QTest::newRow("new line in LF") << "a\nb" << false << "\nc"
                                        << "a\nb\nc";
        QTest::newRow("new line after a lone CR") << "X\rY" << false << "\nz"
                                                  << "X\rY\r\nz";
    }
    void lineBreaksKeepTheirForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, atStart);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 1").arg(TestDb::quote(text)));
        destroyWindows();
        createWindows();
        openEditor(0, [&] {
            QCOMPARE(ui::shownText(Fotazka->DBMemo1), QString(text).replace("\r\n", "\n").replace('\r', '\n'));
            Fotazka->DBMemo1->setFocus();
            Fotazka->DBMemo1->moveCursor(atStart ? QTextCursor::Start : QTextCursor::End);
            for (const QChar c : typed) {
                if (c == QLatin1Char('\n'))
                    typeKey(Qt::Key_Return);
                else
                    typeText(QString(c));
            }
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("OTAZKA", 1).toString(), expected);
    }

    // Characters the code page cannot hold, stored by another program, come back untouched after
    // an edit of the text; what the user types must still fit the code page. A cp1250 column keeps
    // its bytes as before.
    void foreignCharactersSurviveAnEdit_data()
    {
        QTest::addColumn<QString>("columnType");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf8mb4") << "TEXT CHARACTER SET utf8mb4"
                                 << "Kočka 猫 a emoji 😺 konec";
        QTest::newRow("cp1250") << "TEXT CHARACTER SET cp1250"
                                << "Příliš žluťoučký kůň „úpěl“ €";
    }
    void foreignCharactersSurviveAnEdit()
    {
        QFETCH(QString, columnType);
        QFETCH(QString, text);
        m_columnChanged = true;
        m_db->exec(QStringLiteral("ALTER TABLE hlavni MODIFY OTAZKA ") + columnType);
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 1").arg(TestDb::quote(text)));
        destroyWindows();
        createWindows();
        openEditor(0, [&] {
            QCOMPARE(ui::shownText(Fotazka->DBMemo1), text);
            Fotazka->DBMemo1->setFocus();
            Fotazka->DBMemo1->moveCursor(QTextCursor::End);
            typeText(QStringLiteral("!"));
            Fotazka->Button1->click();
        });
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(stored("OTAZKA", 1).toString(), text + QStringLiteral("!"));
        if (columnType.contains(QStringLiteral("cp1250"))) {
            QStringEncoder cp1250("windows-1250");
            const QByteArray bytes = cp1250.encode(text + QStringLiteral("!"));
            QCOMPARE(stored("hex(OTAZKA)", 1).toString(), QString::fromLatin1(bytes.toHex().toUpper()));
        }

        // A character the user adds is refused at "Uložit", with the message of old.
        openEditor(0, [&] {
            Fotazka->DBMemo1->setFocus();
            Fotazka->DBMemo1->moveCursor(QTextCursor::End);
            typeText(QStringLiteral("🐶"));
            Fotazka->Button1->click();
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY2(m_boxes->shown()[0].text.contains(QStringLiteral("(U+1F436) cannot be stored")),
                     qPrintable(m_boxes->shown()[0].text));
            QVERIFY(Fotazka->isVisible());
            Fotazka->Button2->click();
        });
        QCOMPARE(stored("OTAZKA", 1).toString(), text + QStringLiteral("!"));
    }

    // An edit that ends where it began writes nothing, so that another user's newer value stays:
    // the text typed into and erased again, the doctor flag clicked twice, a link confirmed again to
    // the entry it names.
    void unchangedEditKeepsAnotherUsersChange_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("theirs");
        QTest::newRow("memo") << "memo"
                              << "OTAZKA"
                              << "Kašle pes často?";
        QTest::newRow("doctor flag") << "check box"
                                     << "VOLATLEKARE"
                                     << "N";
        QTest::newRow("Ano") << "Ano"
                             << "ANO"
                             << "9";
        QTest::newRow("Ne") << "Ne"
                            << "NE"
                            << "9";
    }
    void unchangedEditKeepsAnotherUsersChange()
    {
        QFETCH(QString, control);
        QFETCH(QString, column);
        QFETCH(QString, theirs);
        // Stored in lower case, the flag still shows ticked.
        m_db->exec("update hlavni set VOLATLEKARE = 'a' where id = 1");
        destroyWindows();
        createWindows();
        openEditor(0, [&] {
            if (control == "memo") {
                Fotazka->DBMemo1->setFocus();
                Fotazka->DBMemo1->moveCursor(QTextCursor::End);
                typeText(QStringLiteral("x"));
                typeKey(Qt::Key_Backspace);
            } else if (control == "check box") {
                QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::Checked);
                QTest::mouseClick(Fotazka->DBCheckBox1, Qt::LeftButton);
                QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::Unchecked);
                QTest::mouseClick(Fotazka->DBCheckBox1, Qt::LeftButton);
                QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::Checked);
            } else {
                QVERIFY(answers()->Locate("id", control == "Ano" ? 2 : 3));
                m_boxes->answer({ui::mrOk});
                QTest::mouseClick(control == "Ano" ? Fotazka->Button3 : Fotazka->Button4, Qt::LeftButton);
                QCOMPARE(m_boxes->shown().size(), 1);
            }
            QVERIFY(!row()->Modified());
            // Meanwhile another user saves the same column of the same entry.
            m_db->exec(QStringLiteral("update hlavni set %1 = %2 where id = 1").arg(column, TestDb::quote(theirs)));
            QTest::mouseClick(Fotazka->Button1, Qt::LeftButton); // "Uložit"
            QVERIFY(!Fotazka->isVisible());
        });
        QCOMPARE(stored(qPrintable(column), 1).toString(), theirs);
        QCOMPARE(row()->state(), db::Query::State::Browse);
    }

    // Czech puts a no-break space after one-letter words. Typed into, the memo writes every one of
    // them back, and a refresh of the row leaves the cursor where the user is typing.
    void noBreakSpacesSurviveTheMemo()
    {
        const QString text = QStringLiteral("Je pes v\u00a0domě s\u00a0kočkou?");
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id in (1, 2)").arg(TestDb::quote(text)));
        destroyWindows();
        createWindows();
        openEditor(0, [&] {
            QCOMPARE(ui::shownText(Fotazka->DBMemo1), text);
            QCOMPARE(ui::shownText(Fotazka->Memo1), text); // the yes-linked entry 2
            QVERIFY(!row()->Modified());
            Fotazka->DBMemo1->setFocus();
            QTextCursor c = Fotazka->DBMemo1->textCursor();
            c.setPosition(2);
            Fotazka->DBMemo1->setTextCursor(c);
            typeText(QStringLiteral("!\u00a0"));
            QCOMPARE(Fotazka->DBMemo1->textCursor().position(), 4);
            // "Ano" changes the row, which the memo shows again: the cursor stays.
            QVERIFY(answers()->Locate("id", 3));
            Fotazka->Button3->click();
            QCOMPARE(Fotazka->DBEdit1->text(), QStringLiteral("3"));
            QCOMPARE(Fotazka->DBMemo1->textCursor().position(), 4);
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("OTAZKA", 1).toString(), QStringLiteral("Je!\u00a0 pes v\u00a0domě s\u00a0kočkou?"));
        // Untouched, the memo writes nothing.
        const qlonglong updates = m_db->value("select variable_value from information_schema.global_status "
                                              "where variable_name = 'Com_update'")
                                      .toLongLong();
        openEditor(1, [&] { Fotazka->Button1->click(); });
        QCOMPARE(m_db->value("select variable_value from information_schema.global_status "
                             "where variable_name = 'Com_update'")
                     .toLongLong(),
                 updates);
        QCOMPARE(stored("OTAZKA", 2).toString(), text);
    }

    // The confirmation quotes the answer as plain text, whatever it looks like, in the real box.
    void confirmationQuotesTheAnswerAsItIs()
    {
        const QString answer = QStringLiteral("<b>Ihned</b> k\u00a0veterináři  &amp; nic víc");
        const int id = m_db->insert(answer);
        destroyWindows();
        m_boxes.reset();
        RealBoxes boxes;
        createWindows();
        openEditor(0, [&] {
            QVERIFY(answers()->Locate("id", id));
            Fotazka->Button3->click();
            QCOMPARE(boxes.texts().size(), 1);
            QCOMPARE(boxes.texts()[0], QStringLiteral("změnit odpověď ANO ?\rna: ") + answer);
            QCOMPARE(boxes.formats()[0], Qt::PlainText);
            QCOMPARE(Fotazka->DBEdit1->text(), QString::number(id));
            QCOMPARE(ui::shownText(Fotazka->Memo1), answer);
            // Leaving by "Zpět" would ask about the change; "Uložit" asks nothing.
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("ANO", 1).toInt(), id);
    }

    // Long ids show whole in the answers list: the column widens to the widest id in view, and is back
    // at its own width when the list is read again without them.
    void answersIdColumnFitsTheIds_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("five digits") << 12345;
        QTest::newRow("seven digits") << 1234567;
    }
    void answersIdColumnFitsTheIds()
    {
        QFETCH(int, id);
        m_db->exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (%1, 'Dlouhé id')").arg(id));
        destroyWindows();
        createWindows();
        ui::DBGrid* list = Fotazka->DBGrid1;
        openEditor(0, [&] {
            QVERIFY(answers()->Locate("id", id));
            const QModelIndex cell = list->model()->index(answers()->RecNo(), 0);
            QCOMPARE(cell.data().toString(), QString::number(id));
            QVERIFY(list->viewport()->rect().contains(list->visualRect(cell)));
            // The text and the margins the style puts on either side of an item's text.
            const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            const int needed = QFontMetrics(list->font()).horizontalAdvance(QString::number(id)) + 2 * margin;
            QVERIFY2(list->visualRect(cell).width() >= needed, qPrintable(QString::number(list->columnWidth(0))));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
            QCOMPARE(answers()->FieldByName("id").AsInteger(), id);
            m_db->exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(id));
            answers()->Refresh();
            QCOMPARE(list->columnWidth(0), 30);
        });
    }

    // An answer of many short lines: the confirmation keeps to the screen, and its OK, pressed with the
    // mouse, links the answer.
    void confirmationOfATallAnswerFitsTheScreen()
    {
        QStringList lines;
        for (int i = 0; i < 150; ++i)
            lines << QString(QChar(u'a' + i % 26));
        const int id = m_db->insert(lines.join(QLatin1Char('\n')));
        destroyWindows();
        m_boxes.reset();
        RealBoxes boxes;
        createWindows();
        int edited = 0;
        openEditor(0, [&] {
            edited = row()->FieldByName("id").AsInteger();
            QVERIFY(answers()->Locate("id", id));
            QTest::mouseClick(Fotazka->Button3, Qt::LeftButton);
            QCOMPARE(boxes.texts().size(), 1);
            QCOMPARE(boxes.offScreen()[0], QStringList());
            QVERIFY(boxes.texts()[0].startsWith(QStringLiteral("změnit odpověď ANO ?\rna: a\nb\nc\n")));
            QVERIFY(boxes.texts()[0].endsWith(QStringLiteral("\n…")));
            QCOMPARE(Fotazka->DBEdit1->text(), QString::number(id));
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("ANO", edited).toInt(), id);
    }

    // Typed letters in the answers list do not move its selection, so "Ano" links the answer the
    // user clicked.
    void typingInTheAnswersListMovesNothing()
    {
        openEditor(-1, [&] {
            ui::DBGrid* list = Fotazka->DBGrid1;
            const QRect first = list->visualRect(list->model()->index(0, 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 1);
            typeText(QStringLiteral("S"));
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 1);
            Fotazka->Button3->click();
            QCOMPARE(Fotazka->DBEdit1->text(), QStringLiteral("1"));
            Fotazka->DBMemo1->setPlainText(QStringLiteral("nová"));
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("ANO", 5).toInt(), 1);
    }

    // Tab visits the controls in their order and back; in the answers list, which takes Tab for itself,
    // Ctrl+Tab and Ctrl+Shift+Tab lead on. Going into and out of the list never moves the selected answer.
    void tabOrderWithCtrlTabOutOfTheAnswers()
    {
        openEditor(0, [&] {
            const QList<QWidget*> order = {Fotazka->Button5, Fotazka->DBGrid1,     Fotazka->Button1, Fotazka->Button2,
                                           Fotazka->Button6, Fotazka->Button3,     Fotazka->Button4, Fotazka->DBEdit1,
                                           Fotazka->DBEdit2, Fotazka->DBCheckBox1, Fotazka->DBMemo1, Fotazka->Memo1,
                                           Fotazka->Memo2};
            // The selection rests on the no-linked entry, id 3.
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);
            const auto keyFrom = [](QWidget* at, bool forward) {
                const Qt::KeyboardModifiers ctrl = at == Fotazka->DBGrid1 ? Qt::ControlModifier : Qt::NoModifier;
                if (forward)
                    typeKey(Qt::Key_Tab, ctrl);
                else
                    typeKey(Qt::Key_Backtab, ctrl | Qt::ShiftModifier);
            };
            Fotazka->Button5->setFocus(Qt::TabFocusReason);
            for (qsizetype i = 1; i <= order.size(); ++i) {
                keyFrom(order[i - 1], true);
                QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
                QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);
            }
            for (qsizetype i = order.size(); i >= 1; --i) {
                keyFrom(order[i % order.size()], false);
                QCOMPARE(QApplication::focusWidget(), order[i - 1]);
                QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);
            }
            QCOMPARE(row()->state(), db::Query::State::Edit);
        });
        QVERIFY(m_boxes->shown().isEmpty());
    }

    void doctorFlag()
    {
        openEditor(-1, [&] {
            Fotazka->DBMemo1->setPlainText(QStringLiteral("Nová odpověď"));
            Fotazka->DBCheckBox1->click();
            QCOMPARE(Fotazka->DBCheckBox1->checkState(), Qt::Checked);
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("VOLATLEKARE", 5).toString(), QStringLiteral("A"));
        QCOMPARE(stored("OTAZKA", 5).toString(), QStringLiteral("Nová odpověď"));
        // Never clicked: the flag stays empty.
        openEditor(-1, [&] {
            Fotazka->DBMemo1->setPlainText(QStringLiteral("Bez příznaku"));
            Fotazka->Button1->click();
        });
        QVERIFY(stored("VOLATLEKARE", 6).isNull());
    }

    void closeBoxLeavesRowPendingAndNextShowRereads()
    {
        m_db->insert(QStringLiteral("přidáno jinde")); // id 5, after the editor's list was read at start-up
        openEditor(0, [&] {
            QCOMPARE(answers()->RecordCount(), 5); // every show reads the answers as they are stored now
            Fotazka->DBMemo1->setPlainText(QStringLiteral("rozepsáno"));
            Fotazka->DBMemo1->setFocus();
            Fotazka->close(); // the title bar's close box
        });
        QVERIFY(!answers()->Active());
        QCOMPARE(row()->state(), db::Query::State::Edit);
        QCOMPARE(stored("OTAZKA", 1).toString(), QStringLiteral("Kašle pes?"));
        m_db->insert(QStringLiteral("přidáno jinde podruhé")); // id 6, while the editor was closed
        openEditor(0, [&] {
            QCOMPARE(answers()->RecordCount(), 6);
            QCOMPARE(Fotazka->DBMemo1->toPlainText(), QStringLiteral("rozepsáno"));
            Fotazka->Button1->click();
        });
        QCOMPARE(stored("OTAZKA", 1).toString(), QStringLiteral("rozepsáno"));
    }

    // Every show starts at the text, whatever had the focus when the editor closed: after a save with
    // the keyboard, "Přidat" and Enter write a line break into the text instead of an empty entry. The
    // editor's description names the entry, or says that it is new.
    void eachShowStartsAtTheText()
    {
        openEditor(-1, [&] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Fotazka->DBMemo1));
            QCOMPARE(Fotazka->accessibleDescription(), QStringLiteral("Otázka / odpověď – nová položka"));
            typeText(QStringLiteral("Zvrací kočka?\u00A0Ano"));
            Fotazka->Button1->setFocus(Qt::TabFocusReason);
            typeKey(Qt::Key_Return); // "Uložit" from the keyboard
            QVERIFY(!Fotazka->isVisible());
        });
        QCOMPARE(stored("OTAZKA", 5).toString(), QStringLiteral("Zvrací kočka?\u00A0Ano"));
        openEditor(-1, [&] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Fotazka->DBMemo1));
            typeKey(Qt::Key_Return);
            QVERIFY(Fotazka->isVisible());
            QCOMPARE(Fotazka->DBMemo1->toPlainText(), QStringLiteral("\n"));
            m_boxes->answer({PendingEdit::Drop});
            Fotazka->Button2->click();
            QCOMPARE(m_boxes->texts(), QStringList({"Uložit novou položku?"}));
            m_boxes->clear();
        });
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), 5);
        openEditor(0, [&] {
            Fotazka->Button3->setFocus(Qt::TabFocusReason);
            Fotazka->close();
        });
        openEditor(1, [&] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Fotazka->DBMemo1));
            QCOMPARE(Fotazka->windowTitle(), QStringLiteral("Otázka / odpověď"));
            QCOMPARE(Fotazka->accessibleDescription(), QStringLiteral("Otázka / odpověď – 2"));
            QCOMPARE(Fotazka->DBMemo1->accessibleDescription(), QStringLiteral("Otázka / odpověď – 2"));
        });
        QVERIFY(m_boxes->shown().isEmpty());
    }

    void failedSaveKeepsEditorOpen()
    {
        openEditor(2, [&] {
            Fotazka->DBMemo1->setPlainText(QStringLiteral("změna"));
            m_db->exec("delete from hlavni where id = 3");
            m_boxes->answer({ui::ConflictWindow::Keep});
            Fotazka->Button1->click();
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY(m_boxes->shown()[0].text.startsWith(QStringLiteral("Položku 3 mezitím smazal jiný uživatel.")));
            QVERIFY(Fotazka->isVisible());
            QCOMPARE(row()->state(), db::Query::State::Edit);
            Fotazka->Button2->click();
        });
        QCOMPARE(row()->state(), db::Query::State::Browse);
    }

    void searchMovesTheAnswersList()
    {
        openEditor(0, [&] {
            // "storno" with nothing ever taken moves nothing.
            answers()->Locate("id", 1);
            auto cancel = whenShown("TFhledat", [] { Fhledat->Button2->click(); });
            Fotazka->Button5->click();
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 1);
            QCOMPARE(Fhledat->sloup, QStringLiteral("otazka"));
            QCOMPARE(Fhledat->windowTitle(), QStringLiteral("    vyhledat v odpovědích"));

            auto take = whenShown("TFhledat", [] {
                QVERIFY(Fhledat->FDQuery2->Locate("id", 3));
                Fhledat->Button1->click(); // "převzít"
            });
            Fotazka->Button5->click();
            QCOMPARE(Fhledat->vyhl, QStringLiteral("3"));
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);

            // "storno" afterwards moves to the entry taken earlier.
            answers()->Locate("id", 1);
            auto cancelAgain = whenShown("TFhledat", [] { Fhledat->Button2->click(); });
            Fotazka->Button5->click();
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);
        });
    }

    // With more entries than a rowset, start-up and "Přidat" read neither list whole; the links of an
    // entry far down the table are shown and located at their place; the new entry ends up last, once.
    void largeTableIsReadOnlyAsFarAsNeeded()
    {
        m_db->exec("insert into hlavni (OTAZKA) select concat('odpověď ', seq) from seq_1_to_2500");
        const int last = m_db->value("select max(id) from hlavni").toInt();
        QCOMPARE(last, 2504);
        const int yes = last - 100;
        const int no = last - 50;
        m_db->exec(QStringLiteral("update hlavni set ANO = %1, NE = %2 where id = 1").arg(yes).arg(no));
        destroyWindows();
        createWindows();
        QCOMPARE(row()->fetchedCount(), db::Query::RowsetSize);
        QCOMPARE(answers()->fetchedCount(), db::Query::RowsetSize);
        QVERIFY(row()->canFetchMore());

        openEditor(-1, [&] {
            QCOMPARE(row()->RecNo(), row()->fetchedCount() - 1); // behind every row
            QVERIFY(row()->fetchedCount() < last);
            QCOMPARE(answers()->fetchedCount(), db::Query::RowsetSize);
            QCOMPARE(answers()->RecNo(), 0);
            Fotazka->DBMemo1->setPlainText(QStringLiteral("nejnovější"));
            Fotazka->Button1->click();
        });
        const int added = m_db->value("select max(id) from hlavni").toInt();
        QCOMPARE(stored("OTAZKA", added).toString(), QStringLiteral("nejnovější"));
        // The main grid shows the new entry at its end, current, behind the table's last entries,
        // without reading the rows between.
        ui::DBGrid* grid = Form1->DBGrid1;
        QVERIFY(row()->fetchedCount() < last);
        QCOMPARE(grid->model()->rowCount(), last + 1);
        QCOMPARE(grid->currentIndex().row(), last);
        QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
        // The rest arrives in front of the new entry.
        row()->First();
        row()->fetchAll();
        QCOMPARE(grid->model()->rowCount(), last + 1);
        QCOMPARE(grid->model()->index(last, 0).data().toInt(), added);
        QCOMPARE(grid->model()->index(last - 1, 0).data().toInt(), last);

        openEditor(0, [&] {
            QCOMPARE(Fotazka->Memo1->toPlainText(), stored("OTAZKA", yes).toString());
            QCOMPARE(Fotazka->Memo2->toPlainText(), stored("OTAZKA", no).toString());
            QCOMPARE(answers()->FieldByName("id").AsInteger(), no);
            QCOMPARE(answers()->RecNo(), no - 1);
            QCOMPARE(Fotazka->DBGrid1->currentIndex().row(), no - 1);
        });
    }

    // "Přidat" on a table with more rows than a grid shows as empty rows (the main grid at its new
    // last row, its scroll bar shorter than the table): while the editor is open, nothing goes on
    // reading, neither the answers nor the main list behind it. Ctrl+End in the answers reads the end.
    void listsStaySmallWhileEditorIsOpen()
    {
        const int rows = 120000;
        m_db->exec(QStringLiteral("insert into hlavni (OTAZKA) select concat('odpověď č. ', seq, ' – kůň') "
                                  "from seq_1_to_%1")
                       .arg(rows));
        const int last = m_db->value("select max(id) from hlavni").toInt();
        destroyWindows();
        createWindows();
        const auto settle = [] {
            // Every event there is, posted ones and those they post in turn.
            for (int i = 0; i < 300; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        };
        const int budget = 4 * db::Query::RowsetSize;
        openEditor(-1, [&] {
            settle();
            QVERIFY2(answers()->fetchedCount() <= budget, qPrintable(QString::number(answers()->fetchedCount())));
            QVERIFY2(row()->fetchedCount() <= budget, qPrintable(QString::number(row()->fetchedCount())));
            QCOMPARE(row()->state(), db::Query::State::Insert);

            ui::DBGrid* grid = Fotazka->DBGrid1;
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            settle();
            QCOMPARE(answers()->FieldByName("id").AsInteger(), last);
            QCOMPARE(grid->model()->index(grid->currentIndex().row(), 0).data().toInt(), last);
            QVERIFY2(answers()->fetchedCount() <= 2 * budget, qPrintable(QString::number(answers()->fetchedCount())));
        });
        QVERIFY(row()->fetchedCount() <= budget);
    }

    void ctrlDeleteInAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("remaining");
        QTest::newRow("OK") << int(ui::mrOk) << 3;
        QTest::newRow("Cancel") << int(ui::mrCancel) << 4;
    }
    void ctrlDeleteInAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, remaining);
        openEditor(0, [&] {
            answers()->Locate("id", 4);
            Fotazka->DBGrid1->setFocus();
            m_boxes->answer({answer});
            QTest::keyClick(Fotazka->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(m_boxes->shown().size(), 1);
            QCOMPARE(m_boxes->shown()[0].text, QStringLiteral("Delete record?"));
            QCOMPARE(answers()->RecordCount(), remaining);
        });
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), remaining);
        QCOMPARE(row()->RecordCount(), 4); // the main list is not read again
    }

    // Each link button, confirmed, writes its own column, shows the answer's id and text on its own
    // side, leaves the other link alone, and "Uložit" stores exactly that on the server.
    void linkButtonWritesItsColumn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("otherColumn");
        QTest::addColumn<int>("otherId");
        QTest::newRow("Ano") << "Ano"
                             << "ANO"
                             << "NE" << 3;
        QTest::newRow("Ne") << "Ne"
                            << "NE"
                            << "ANO" << 2;
    }
    void linkButtonWritesItsColumn()
    {
        QFETCH(QString, button);
        QFETCH(QString, column);
        QFETCH(QString, otherColumn);
        QFETCH(int, otherId);
        const bool yes = button == QLatin1String("Ano");
        openEditor(0, [&] {
            ui::Button* pressed = yes ? Fotazka->Button3 : Fotazka->Button4;
            ui::DBEdit* edit = yes ? Fotazka->DBEdit1 : Fotazka->DBEdit2;
            ui::DBEdit* otherEdit = yes ? Fotazka->DBEdit2 : Fotazka->DBEdit1;
            QPlainTextEdit* memo = yes ? Fotazka->Memo1 : Fotazka->Memo2;
            QPlainTextEdit* otherMemo = yes ? Fotazka->Memo2 : Fotazka->Memo1;
            const QString otherText = otherMemo->toPlainText();
            QCOMPARE(pressed->text(), button);
            QVERIFY(answers()->Locate("id", 4));
            m_boxes->answer({ui::mrOk});
            pressed->click();
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY(m_boxes->shown()[0].text.startsWith(QStringLiteral("změnit odpověď %1 ?").arg(column)));
            QCOMPARE(edit->text(), QStringLiteral("4"));
            QCOMPARE(memo->toPlainText(), m_long);
            QCOMPARE(otherEdit->text(), QString::number(otherId));
            QCOMPARE(otherMemo->toPlainText(), otherText);
            Fotazka->Button1->click(); // "Uložit"
        });
        QCOMPARE(stored(qPrintable(column), 1).toInt(), 4);
        QCOMPARE(stored(qPrintable(otherColumn), 1).toInt(), otherId);
        QCOMPARE(stored("OTAZKA", 1).toString(), QStringLiteral("Kašle pes?"));
    }
};

PAWDESK_GUI_TEST_MAIN(TestEditor)
#include "tst_editor.moc"
