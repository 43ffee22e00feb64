// The walk-through ("Vyzkoušet") from the main menu, on a real server, driven with keys and clicks as a
// pet owner and a screen-reader user would: the text takes the focus after each step, the doctor's
// banner is an alert, and the focus never lands on "Zavřít" by itself.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "tree/SampleTree.h"
#include "ui/Button.h"
#include "windows/Unit1.h"
#include "windows/vyzkouset.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include <memory>

namespace {

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    typeKey(key, modifiers);
}

} // namespace

class TestWalkThrough final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;
    QList<QVariantList> m_before;

    QList<QVariantList> table() { return m_db->rows(QStringLiteral("select * from hlavni order by id")); }

    // Opens the walk-through on the entry from the menu and runs `whileOpen` in it.
    void walkFrom(qint64 id, const std::function<void(TFvyzkouset*)>& whileOpen)
    {
        QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), id));
        bool shown = false;
        auto watch = whenShown("TFvyzkouset", [&] {
            shown = true;
            auto* w = qobject_cast<TFvyzkouset*>(QApplication::activeModalWidget());
            CloseOnExit guard(w);
            whileOpen(w);
        });
        Form1->Vyzkouet1->trigger();
        QVERIFY(shown);
        QCOMPARE(table(), m_before);
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    void init()
    {
        m_db->reset();
        m_db->exec(sampleTreeInsert(QString::fromUtf8(sampleTreeRows)));
        m_before = table();
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
    }
    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    // Esc ends the walk-through wherever it stands, as "Zavřít"; with the focus on a button too.
    void escapeEndsTheWalk()
    {
        walkFrom(1, [](TFvyzkouset* w) {
            QTest::mouseClick(w->Button1, Qt::LeftButton); // Ano -> 2
            QVERIFY(w->Button4->isEnabled());
            w->Button4->setFocus();
            typeKey(Qt::Key_Escape);
            QVERIFY(!w->isVisible());
        });
        QVERIFY(m_boxes->shown().isEmpty());
    }

    // Links followed, an empty link's button disabled, a broken link said plainly, one step back, the
    // path, and the banner for a doctor entry. After every step the entry's text has the focus.
    void walkThrough()
    {
        walkFrom(1, [](TFvyzkouset* w) {
            const auto focusOnText = [w] { return QApplication::focusWidget() == w->Memo1; };
            QVERIFY(focusOnText());
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Kašle pes?\nDruhý řádek."));
            QVERIFY(w->Memo1->isReadOnly());
            QCOMPARE(w->Memo1->accessibleName(), QStringLiteral("Text položky"));
            QVERIFY(w->Memo1->font().pixelSize() >= 20);
            QVERIFY(w->Label1->isHidden());
            QVERIFY(!w->Button4->isEnabled());
            QTest::mouseClick(w->Button1, Qt::LeftButton); // Ano -> 2
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Dýchá pes těžce?"));
            QVERIFY(focusOnText());
            QTest::mouseClick(w->Button3, Qt::LeftButton); // Nevím -> 99, missing
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Položka 99 v databázi není: odkaz sem nikam nevede."));
            QCOMPARE(w->Label3->text(), QStringLiteral("Cesta: 1 → 2 → 99 (chybí)"));
            QVERIFY(!w->Button1->isEnabled() && !w->Button2->isEnabled() && !w->Button3->isEnabled());
            QVERIFY(focusOnText());
            QTest::mouseClick(w->Button4, Qt::LeftButton); // Zpět
            QCOMPARE(w->Label3->text(), QStringLiteral("Cesta: 1 → 2"));
            w->Button1->setFocus();
            press(Qt::Key_Return); // Ano -> 4, a doctor entry and an answer
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Jděte ihned k veterináři."));
            QVERIFY(w->Label1->isVisible());
            QVERIFY(w->Label1->text().contains(QStringLiteral("veterinárního lékaře")));
            QVERIFY(!w->Button1->isEnabled() && !w->Button2->isEnabled() && !w->Button3->isEnabled());
            QCOMPARE(w->Label3->text(), QStringLiteral("Cesta: 1 → 2 → 4"));
            QTest::mouseClick(w->Button4, Qt::LeftButton);
            QTest::mouseClick(w->Button2, Qt::LeftButton); // Ne -> 5, whose don't-know is 0: disabled
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Je pes unavený?"));
            QVERIFY(w->Button1->isEnabled() && !w->Button2->isEnabled() && !w->Button3->isEnabled());
            w->Button5->click();
        });
    }

    // A keyboard user at an answer: the buttons that lead on are disabled, the focus stays on the text,
    // and Enter there closes nothing. The banner is raised as an alert at each doctor entry.
    void keyboardAtAnAnswer()
    {
        m_db->exec(QStringLiteral("UPDATE hlavni SET VOLATLEKARE = 'A' WHERE id = 2"));
        m_before = table();
        walkFrom(1, [](TFvyzkouset* w) {
            // Spoken when it appears: an alert to a screen reader, not static text (the events themselves
            // are checked by the screen-reader walk in tests/a11y).
            QAccessibleInterface* banner = QAccessible::queryAccessibleInterface(w->Label1);
            QVERIFY(banner);
            QCOMPARE(banner->role(), QAccessible::AlertMessage);
            QCOMPARE(banner->text(QAccessible::Name), QStringLiteral("Zavolejte veterinárního lékaře!"));
            // Tab from the text reaches "Ano"; Enter follows it to entry 2, a doctor entry.
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Button1));
            press(Qt::Key_Return);
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Dýchá pes těžce?"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Memo1));
            QVERIFY(w->Label1->isVisible());
            // On to entry 4, a doctor entry too: the banner stays, and is raised again.
            press(Qt::Key_Tab);
            press(Qt::Key_Return);
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Jděte ihned k veterináři."));
            QVERIFY(w->Label1->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Memo1));
            press(Qt::Key_Return);
            press(Qt::Key_Enter);
            QVERIFY(w->isVisible());
            // Tab passes the disabled buttons: "Zpět" is next.
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Button4));
            press(Qt::Key_Return);
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Dýchá pes těžce?"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Memo1));
        });
    }

    // Stepping into an entry already on the path says so; a long path keeps its newest steps in view,
    // and a long answer scrolls in its text.
    void loopsLongPathsAndLongTexts()
    {
        QString longText;
        for (int i = 0; i < 60; ++i)
            longText += QStringLiteral("Řádek %1 dlouhé odpovědi, příliš dlouhé pro okno.\n").arg(i);
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = '%1' WHERE id = 6").arg(longText));
        m_before = table();
        walkFrom(5, [&longText](TFvyzkouset* w) {
            for (int i = 0; i < 40; ++i) {
                QTest::mouseClick(w->Button1, Qt::LeftButton); // 5 -> 6
                QTest::mouseClick(w->Button2, Qt::LeftButton); // 6 -> 5
            }
            QCOMPARE(w->path().size(), std::size_t(81));
            QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Je pes unavený?"));
            QVERIFY(w->Memo1->accessibleDescription().contains(QStringLiteral("už na cestě byla")));
            QVERIFY2(w->Label3->text().endsWith(QStringLiteral("→ 6 → 5 (znovu)")), qPrintable(w->Label3->text()));
            QVERIFY(w->Label3->text().startsWith(QStringLiteral("Cesta: …")));
            QVERIFY(w->Label3->fontMetrics().horizontalAdvance(w->Label3->text()) <= w->Label3->width());
            QVERIFY(w->pathText().startsWith(QStringLiteral("Cesta: 5 → 6 → 5")));
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            QCOMPARE(w->Memo1->toPlainText(), longText);
            QVERIFY(w->Memo1->verticalScrollBar()->maximum() > 0);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Memo1));
            press(Qt::Key_PageDown);
            QVERIFY(w->Memo1->verticalScrollBar()->value() > 0);
            w->start(1);
            QVERIFY(w->Memo1->accessibleDescription().isEmpty());
        });
    }
};

PAWDESK_GUI_TEST_MAIN(TestWalkThrough)
#include "tst_walkthrough.moc"
