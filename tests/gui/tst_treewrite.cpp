// Writing the decision tree in the tree window, driven with keys and clicks on a real server: new
// entries on empty links, links set and cleared, the panel beside the tree, deleting with the list of
// referrers, a failure in the middle of adding; and the tree's bounds: the link column at depth 10, "*"
// on shared subtrees and cancelled partway, many roots cancelled, F5 after another client's change, Esc
// in the windows, and Ctrl+F in the main window.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "text/xProcs.h"
#include "tree/SampleTree.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBGrid.h"
#include "ui/DrawnShape.h"
#include "ui/ZoomView.h"
#include "windows/Unit1.h"
#include "windows/diagram.h"
#include "windows/hledat.h"
#include "windows/kontrola.h"
#include "windows/novapolozka.h"
#include "windows/odkaz.h"
#include "windows/strom.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

TFstrom::Kind kindOf(const QTreeWidgetItem* item)
{
    return TFstrom::Kind(item->data(TFstrom::ColId, TFstrom::KindRole).toInt());
}

// Types into the widget as a keyboard does, Czech letters too.
void typeInto(QWidget* widget, const QString& text)
{
    if (QApplication::focusWidget() != widget)
        widget->setFocus();
    typeText(text);
}

// The first item of the entry that is open (or, with `open` false, any), or null.
QTreeWidgetItem* entryItem(QTreeWidget* tv, qint64 id, bool open = true)
{
    for (QTreeWidgetItemIterator it(tv); *it; ++it)
        if (kindOf(*it) == TFstrom::Kind::Entry && (*it)->text(TFstrom::ColId) == QString::number(id) &&
            (!open || (*it)->isExpanded()))
            return *it;
    return nullptr;
}

// The item of one of the entry's links: Ano 0, Ne 1, Nevím 2.
QTreeWidgetItem* linkItem(QTreeWidget* tv, qint64 id, int link)
{
    QTreeWidgetItem* entry = entryItem(tv, id);
    return entry ? entry->child(link) : nullptr;
}

// "Nová položka" with Insert on the selected empty link: the text typed, the doctor box ticked on
// demand, "Uložit". Returns the animal the dialog offered.
QString addWithInsert(QTreeWidget* tv, const QString& text, bool doctor = false)
{
    QString animal;
    auto watch = whenShown("TFnovapolozka", [&] {
        auto* d = qobject_cast<TFnovapolozka*>(QApplication::activeModalWidget());
        CloseOnExit guard(d);
        animal = d->Edit1->text();
        typeInto(d->Memo1, text);
        if (doctor)
            QTest::mouseClick(d->CheckBox1, Qt::LeftButton, {}, QPoint(5, d->CheckBox1->height() / 2));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    // The tree has the focus again after each command, as the window is active for a user.
    QApplication::setActiveWindow(tv->window());
    if (QApplication::focusWidget() != tv)
        qWarning("the focus is on %s",
                 QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // QTest knows no text for Insert; the key alone is what a keyboard sends.
    QTest::sendKeyEvent(QTest::Click, tv, Qt::Key_Insert, QString(), Qt::NoModifier);
    return animal;
}

// "Změnit odkaz" with Ctrl+L on the selected link: the id typed; returns the text shown for it.
QString linkWithKeys(QTreeWidget* tv, qint64 target)
{
    QString shown;
    auto watch = whenShown("TFodkaz", [&] {
        auto* d = qobject_cast<TFodkaz*>(QApplication::activeModalWidget());
        CloseOnExit guard(d);
        d->Edit1->setFocus();
        d->Edit1->selectAll();
        typeInto(d->Edit1, QString::number(target));
        shown = d->Label2->text();
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    QApplication::setActiveWindow(tv->window());
    QTest::keyClick(tv, Qt::Key_L, Qt::ControlModifier);
    return shown;
}

// The number of prepared statements the server has run: the tree reads through them.
qlonglong selects(TestDb& db)
{
    return db
        .value(QStringLiteral("select variable_value from information_schema.global_status where "
                              "variable_name = 'COM_STMT_EXECUTE'"))
        .toLongLong();
}

} // namespace

class TestTreeWrite final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;

    QList<QVariantList> table() { return m_db->rows(QStringLiteral("select * from hlavni order by id")); }
    QVariantList row(qint64 id)
    {
        return m_db
            ->rows(
                QStringLiteral("select ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE from hlavni where id = %1").arg(id))
            .value(0);
    }
    void load(const QString& rows)
    {
        m_db->reset();
        m_db->exec(sampleTreeInsert(rows));
        // The main list reads the table afresh.
        destroyWindows();
        createWindows();
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    void init()
    {
        m_db->reset();
        m_db->exec(sampleTreeInsert(QString::fromUtf8(sampleTreeRows)));
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
    }
    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    // Esc is "Zpět" in "Nová položka" and "Změnit odkaz", and Enter in the id field is "Uložit": the
    // dialogs close with the keys alone, and only Enter writes.
    void dialogKeys_data()
    {
        QTest::addColumn<bool>("newEntry");
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("linked");
        QTest::addColumn<int>("entries");
        QTest::newRow("Nová položka, Esc") << true << int(Qt::Key_Escape) << qint64(0) << 2;
        QTest::newRow("Změnit odkaz, Esc") << false << int(Qt::Key_Escape) << qint64(0) << 2;
        QTest::newRow("Změnit odkaz, Enter") << false << int(Qt::Key_Return) << qint64(2) << 2;
    }
    void dialogKeys()
    {
        QFETCH(bool, newEntry);
        QFETCH(int, key);
        QFETCH(qint64, linked);
        QFETCH(int, entries);
        load(QStringLiteral("(1,'pes','Kašle pes?',0,0,0,'N'),(2,'pes','Jděte k veterináři.',0,0,0,'N')"));
        bool closedByKey = false;
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(linkItem(tv, 1, 0));
            auto watch = whenShown(newEntry ? "TFnovapolozka" : "TFodkaz", [&] {
                auto* d = qobject_cast<ui::ModalForm*>(QApplication::activeModalWidget());
                CloseOnExit guard(d);
                if (auto* n = qobject_cast<TFnovapolozka*>(d))
                    typeInto(n->Memo1, QStringLiteral("Zvrací pes?"));
                if (auto* o = qobject_cast<TFodkaz*>(d))
                    typeInto(o->Edit1, QStringLiteral("2"));
                typeKey(key);
                closedByKey = !d->isVisible();
            });
            QApplication::setActiveWindow(tv->window());
            if (newEntry)
                QTest::sendKeyEvent(QTest::Click, tv, Qt::Key_Insert, QString(), Qt::NoModifier);
            else
                QTest::keyClick(tv, Qt::Key_L, Qt::ControlModifier);
        });
        QVERIFY(shown);
        QVERIFY(closedByKey);
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni")).toInt(), entries);
        QCOMPARE(row(1).value(2).toLongLong(), linked);
        QVERIFY(m_boxes->shown().isEmpty());
    }

    // From one root, ten entries with "Nová položka" and "Změnit odkaz" alone: each new entry takes the
    // parent's animal, the new link is on the server at once, the new node opens in place.
    void buildTreeFromOneRoot()
    {
        load(QStringLiteral("(1,'pes','Kašle pes?',0,0,0,'N')"));
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            QCOMPARE(tv->topLevelItem(0)->childCount(), 3);
            QVERIFY(!strom->Button5->isEnabled()); // on an entry: no empty link selected
            // Under 1, under the new 2, and so on: the parent, its link, the text, the doctor flag.
            const struct
            {
                qint64 parent;
                int link;
                const char* text;
                bool doctor;
            } steps[] = {
                {1, 0, "Dýchá pes těžce?", false},
                {2, 0, "Jděte ihned k veterináři!", true},
                {2, 1, "Je pes unavený?", false},
                {1, 1, "Sledujte stav\u00a0dva dny.", false},
                {4, 0, "Spí víc než obvykle?", false},
                {4, 1, "Má horečku?", false},
                {6, 0, "Změřte teplotu: 39,5\u00a0°C", false},
                {6, 1, "Podejte vodu 💧.", false},
                {5, 2, "Nechte ho spát.", false},
            };
            qint64 id = 1;
            for (const auto& step : steps) {
                ++id;
                tv->setCurrentItem(linkItem(tv, step.parent, step.link));
                QVERIFY(strom->Button5->isEnabled());
                QString text = QString::fromUtf8(step.text);
                if (text.contains(QStringLiteral("💧"))) {
                    // The code page has no emoji: the text is refused and nothing is written.
                    m_boxes->clear();
                    addWithInsert(tv, text);
                    QCOMPARE(m_boxes->shown().size(), 1);
                    QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni")).toInt(), int(id - 1));
                    text.remove(QStringLiteral(" 💧"));
                    tv->setCurrentItem(linkItem(tv, step.parent, step.link));
                }
                QCOMPARE(addWithInsert(tv, text, step.doctor), QStringLiteral("pes"));
                QTreeWidgetItem* created = tv->currentItem();
                QCOMPARE(created->text(TFstrom::ColId), QString::number(id));
                QCOMPARE(created->text(TFstrom::ColText), text);
                QVERIFY(created->isExpanded());
                QCOMPARE(created->childCount(), 3);
            }
            // 1's don't-know goes to 5, typed; 7's don't-know to 9, found with the search dialog.
            tv->setCurrentItem(linkItem(tv, 1, 2));
            QCOMPARE(linkWithKeys(tv, 5), QStringLiteral("pes: Sledujte stav\u00a0dva dny."));
            QCOMPARE(tv->currentItem()->text(TFstrom::ColId), QStringLiteral("5"));
            tv->setCurrentItem(linkItem(tv, 7, 2));
            auto search = whenShown("TFodkaz", [&] {
                auto* d = qobject_cast<TFodkaz*>(QApplication::activeModalWidget());
                CloseOnExit guard(d);
                auto found = whenShown("TFhledat", [&] {
                    CloseOnExit guard(Fhledat);
                    QVERIFY(Fhledat->FDQuery2->Locate(QStringLiteral("id"), 9));
                    QTest::mouseClick(Fhledat->Button1, Qt::LeftButton);
                });
                QTest::mouseClick(d->Button3, Qt::LeftButton);
                QCOMPARE(d->Edit1->text(), QStringLiteral("9"));
                QCOMPARE(d->Label2->text(), QStringLiteral("pes: Podejte vodu."));
                QTest::mouseClick(d->Button1, Qt::LeftButton);
            });
            QTest::mouseClick(strom->Button6, Qt::LeftButton);
            QCOMPARE(tv->currentItem()->text(TFstrom::ColId), QStringLiteral("9"));
            if (qEnvironmentVariableIsSet("PAWDESK_TEST_SCREENSHOTS")) {
                // The README's picture: the tree written here, with entry 7 in the panel.
                tv->setCurrentItem(entryItem(tv, 7));
                QApplication::setActiveWindow(strom);
                tv->setFocus();
                QTest::keyClick(tv, Qt::Key_F2);
                QVERIFY(strom->Panel1->isVisible());
                strom->grab().save(qEnvironmentVariable("PAWDESK_TEST_SCREENSHOTS") +
                                   QStringLiteral("/strom-psani.png"));
                QTest::mouseClick(strom->Button11, Qt::LeftButton);
            }
            strom->Button3->click();
        });
        QVERIFY(shown);
        QCOMPARE(m_db->rows(QStringLiteral("select id, ZVIRE, ANO, NE, NEVIM, VOLATLEKARE from hlavni order by id")),
                 QList<QVariantList>({{"1", "pes", "2", "5", "5", "N"},
                                      {"2", "pes", "3", "4", "0", "N"},
                                      {"3", "pes", "0", "0", "0", "A"},
                                      {"4", "pes", "6", "7", "0", "N"},
                                      {"5", "pes", "0", "0", "10", "N"},
                                      {"6", "pes", "8", "9", "0", "N"},
                                      {"7", "pes", "0", "0", "9", "N"},
                                      {"8", "pes", "0", "0", "0", "N"},
                                      {"9", "pes", "0", "0", "0", "N"},
                                      {"10", "pes", "0", "0", "0", "N"}}));
        QCOMPARE(m_db->value(QStringLiteral("select OTAZKA from hlavni where id = 8")).toString(),
                 QStringLiteral("Změřte teplotu: 39,5\u00a0°C"));
    }

    // A link cleared with Delete holds the empty value the table's other empty links hold: 0 here,
    // null in a table whose empty links are all null.
    void clearLink_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("zeros") << QString::fromUtf8(sampleTreeRows) << QVariant(QStringLiteral("0"));
        QTest::newRow("nulls") << QStringLiteral(
                                      "(1,'pes','Kašle pes?',2,NULL,NULL,'N'),(2,'pes','Ano.',NULL,NULL,NULL,"
                                      "'N')")
                               << QVariant();
    }
    void clearLink()
    {
        QFETCH(QString, rows);
        QFETCH(QVariant, expected);
        load(rows);
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(linkItem(tv, 1, 0));
            QVERIFY(strom->Button7->isEnabled());
            QTest::keyClick(tv, Qt::Key_Delete);
            QCOMPARE(kindOf(tv->currentItem()), TFstrom::Kind::Empty);
            QVERIFY(!strom->Button7->isEnabled());
            QVERIFY(strom->Button5->isEnabled());
            strom->Button3->click();
        });
        QVERIFY(shown);
        QCOMPARE(row(1).value(2), expected);
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni where id = 2")).toInt(), 1);
    }

    // A new entry's empty links take the form of the parent's empty link it joins: null among nulls,
    // 0 where the empty links hold 0.
    void newEntryLinksLikeParent_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("zeros") << QStringLiteral("(1,'pes','Kašle pes?',0,0,0,'N')") << QVariant(QStringLiteral("0"));
        QTest::newRow("nulls") << QStringLiteral("(1,'pes','Kašle pes?',NULL,NULL,NULL,'N')") << QVariant();
    }
    void newEntryLinksLikeParent()
    {
        QFETCH(QString, rows);
        QFETCH(QVariant, expected);
        load(rows);
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(linkItem(tv, 1, 1));
            addWithInsert(tv, QStringLiteral("Nechte ho spát\u00a0– klid."));
            strom->Button3->click();
        });
        QVERIFY(shown);
        QCOMPARE(row(1).value(3).toString(), QStringLiteral("2"));
        for (int link = 0; link < 3; ++link)
            QCOMPARE(row(2).value(2 + link), expected);
    }

    // "Upravit" edits every field beside the tree; a link to no entry is refused first.
    void editInPanel()
    {
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(entryItem(tv, 2, false));
            QTest::keyClick(tv, Qt::Key_F2);
            QVERIFY(strom->Panel1->isVisible());
            QVERIFY(!strom->Button9->isEnabled());
            QCOMPARE(strom->Memo1->toPlainText(), QStringLiteral("Dýchá pes těžce?"));
            QCOMPARE(strom->Edit4->text(), QStringLiteral("99"));
            QCOMPARE(QApplication::focusWidget(), strom->Memo1);
            QTest::keyClick(strom->Memo1, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(strom->Memo1, Qt::Key_Return);
            typeInto(strom->Memo1, QStringLiteral("Sípe\u00a0a kašle."));
            QTest::keyClick(strom->Memo1, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), strom->Edit1);
            QTest::keyClick(strom->Edit1, Qt::Key_End);
            typeInto(strom->Edit1, QStringLiteral(" velký"));
            QTest::keyClick(strom->Edit1, Qt::Key_Tab);
            QTest::keyClick(strom->CheckBox1, Qt::Key_Space);
            strom->Edit2->setFocus();
            strom->Edit2->selectAll();
            typeInto(strom->Edit2, QStringLiteral("77"));
            strom->Edit3->setFocus();
            strom->Edit3->selectAll();
            QTest::keyClick(strom->Edit3, Qt::Key_Delete);
            strom->Edit4->setFocus();
            strom->Edit4->selectAll();
            typeInto(strom->Edit4, QStringLiteral("3"));
            QTest::mouseClick(strom->Button10, Qt::LeftButton);
            QCOMPARE(m_boxes->texts().size(), 1);
            QVERIFY2(m_boxes->texts().front().startsWith(
                         QStringLiteral("Odkaz ANO vede na položku 77, která v databázi už není. Nic nebylo uloženo")),
                     qPrintable(m_boxes->texts().front()));
            QVERIFY(strom->Panel1->isVisible());
            QCOMPARE(row(2).value(1), QVariant(QStringLiteral("Dýchá pes těžce?")));
            strom->Edit2->setFocus();
            strom->Edit2->selectAll();
            typeInto(strom->Edit2, QStringLiteral("5"));
            QTest::mouseClick(strom->Button10, Qt::LeftButton);
            QVERIFY(strom->Panel1->isHidden());
            QTreeWidgetItem* two = entryItem(tv, 2, false);
            QCOMPARE(two->text(TFstrom::ColText), QStringLiteral("Dýchá pes těžce?"));
            QCOMPARE(two->toolTip(TFstrom::ColText), QStringLiteral("Dýchá pes těžce?\r\nSípe\u00a0a kašle."));
            QCOMPARE(two->text(TFstrom::ColDoctor), QStringLiteral("A"));
            strom->Button3->click();
        });
        QVERIFY(shown);
        QCOMPARE(row(2), QVariantList({"pes velký", "Dýchá pes těžce?\r\nSípe\u00a0a kašle.", "5", "0", "3", "A"}));
    }

    // "Smazat" lists the entries that link to the one deleted; Cancel keeps it, OK deletes it and
    // its links show the missing entry at once.
    void deleteListsReferrers()
    {
        m_db->exec(QStringLiteral("UPDATE hlavni SET NE = 3 WHERE id = 7"));
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(linkItem(tv, 1, 1));
            m_boxes->answer({ui::mrCancel, ui::mrOk});
            QTest::keyClick(tv, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni where id = 3")).toInt(), 1);
            QTest::mouseClick(strom->Button9, Qt::LeftButton);
            QCOMPARE(m_boxes->texts().size(), 2);
            QCOMPARE(m_boxes->texts().at(1), QStringLiteral("Smazat položku 3 „Sledujte stav.“?\n"
                                                            "Odkazují na ni (2):\n"
                                                            "  1  Kašle pes?\n"
                                                            "  7  Zvrací kočka?\n"
                                                            "Jejich odkazy pak povedou na chybějící položku."));
            QCOMPARE(tv->topLevelItem(0)->child(1)->text(TFstrom::ColText), QStringLiteral("chybí položka 3"));
            QCOMPARE(tv->topLevelItem(0)->child(2)->text(TFstrom::ColText), QStringLiteral("chybí položka 3"));
            strom->Button3->click();
        });
        QVERIFY(shown);
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni where id = 3")).toInt(), 0);
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni")).toInt(), 7);
    }

    // Another user sets the link while the new entry is being written: the conflict window shows it, and
    // with "Zrušit" neither the insert nor the link is kept (they are one transaction); the other user's
    // link stands.
    void newEntryFailureLeavesNothing()
    {
        const QList<QVariantList> before = table();
        const bool shown = inTree(5, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(linkItem(tv, 5, 2));
            auto watch = whenShown("TFnovapolozka", [&] {
                auto* d = qobject_cast<TFnovapolozka*>(QApplication::activeModalWidget());
                CloseOnExit guard(d);
                typeInto(d->Memo1, QStringLiteral("Nová odpověď"));
                m_db->exec(QStringLiteral("UPDATE hlavni SET NEVIM = 4 WHERE id = 5"));
                m_boxes->answer({ui::ConflictWindow::Keep});
                QTest::mouseClick(d->Button1, Qt::LeftButton);
            });
            QTest::mouseClick(strom->Button5, Qt::LeftButton);
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY2(m_boxes->texts().at(0).contains(QStringLiteral("Položku 5 mezitím změnil jiný uživatel")) &&
                         m_boxes->texts().at(0).contains(QStringLiteral("nová položka „Nová odpověď“")),
                     qPrintable(m_boxes->texts().at(0)));
            // The tree shows the server's link.
            QCOMPARE(entryItem(tv, 5)->child(2)->text(TFstrom::ColId), QStringLiteral("4"));
            strom->Button3->click();
        });
        QVERIFY(shown);
        QList<QVariantList> expected = before;
        expected[4][5] = QStringLiteral("4");
        QCOMPARE(table(), expected);
    }

    // Opened by keys down a chain to depth 10, the "Odkaz" column still shows its caption whole, and so
    // does each link's row after its indentation.
    void linkColumnAtDepthTen()
    {
        constexpr int N = 12;
        QStringList rows;
        for (int i = 1; i <= N; ++i)
            rows << QStringLiteral("(%1,'pes','Krok %1',%2,0,0,'N')").arg(i).arg(i < N ? i + 1 : 0);
        load(rows.join(QLatin1Char(',')));
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            for (int depth = 0; depth < 10; ++depth) {
                QTest::keyClick(tv, Qt::Key_Right);
                QTest::keyClick(tv, Qt::Key_Down);
            }
            QTest::keyClick(tv, Qt::Key_Right);
            QTreeWidgetItem* deepest = tv->currentItem();
            QCOMPARE(deepest->text(TFstrom::ColId), QStringLiteral("11"));
            QVERIFY(deepest->isExpanded());
            int depth = 0;
            for (const QTreeWidgetItem* p = deepest->parent(); p; p = p->parent())
                ++depth;
            QCOMPARE(depth, 10);

            // What the header's section holds against what its caption needs.
            QHeaderView* header = tv->header();
            const QString caption = tv->headerItem()->text(TFstrom::ColLink);
            QCOMPARE(caption, QStringLiteral("Odkaz"));
            QVERIFY2(header->sectionSize(TFstrom::ColLink) >= header->sectionSizeHint(TFstrom::ColLink),
                     qPrintable(QStringLiteral("%1 < %2")
                                    .arg(header->sectionSize(TFstrom::ColLink))
                                    .arg(header->sectionSizeHint(TFstrom::ColLink))));
            const int headerMargin = tv->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            QCOMPARE(header->fontMetrics().elidedText(caption, Qt::ElideRight,
                                                      header->sectionSize(TFstrom::ColLink) - 2 * headerMargin),
                     caption);

            // Each link below the deepest entry and each one on the way down: the cell's room after the
            // indentation, less the delegate's text margins, holds the whole caption.
            const int textMargin = tv->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tv) + 1;
            QList<QTreeWidgetItem*> links;
            for (int i = 0; i < deepest->childCount(); ++i)
                links << deepest->child(i);
            for (QTreeWidgetItem* p = deepest; p->parent(); p = p->parent())
                links << p;
            QCOMPARE(links.size(), 3 + 10);
            for (QTreeWidgetItem* link : links) {
                const QString text = link->text(TFstrom::ColLink);
                QVERIFY(!text.isEmpty());
                const QRect room = tv->visualRect(tv->indexFromItem(link, TFstrom::ColLink));
                QVERIFY2(room.width() > 0 && room.right() < tv->viewport()->width(), qPrintable(text));
                QCOMPARE(QFontMetrics(link->font(TFstrom::ColLink))
                             .elidedText(text, Qt::ElideRight, room.width() - 2 * textMargin),
                         text);
            }
            strom->Button3->click();
        });
        QVERIFY(shown);
    }

    // "*" on a ladder whose entries share their children opens each entry once; an entry met again
    // is a return to where it is open.
    void expandAllLadder()
    {
        QStringList rows;
        constexpr int N = 40;
        for (int i = 1; i <= N; ++i)
            rows << QStringLiteral("(%1,'pes','Krok %1',%2,%3,0,'N')")
                        .arg(i)
                        .arg(i + 1 <= N ? i + 1 : 0)
                        .arg(i + 2 <= N ? i + 2 : 0);
        load(rows.join(QLatin1Char(',')));
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            const qlonglong before = selects(*m_db);
            QTest::keyClick(tv, Qt::Key_Asterisk);
            // Two statements for each entry opened, and a few besides.
            QVERIFY2(selects(*m_db) - before <= 2 * N + 10, qPrintable(QString::number(selects(*m_db) - before)));
            int open = 0;
            int returns = 0;
            QSet<QString> ids;
            for (QTreeWidgetItemIterator it(tv); *it; ++it) {
                if (kindOf(*it) == TFstrom::Kind::Entry && (*it)->isExpanded()) {
                    ++open;
                    ids.insert((*it)->text(TFstrom::ColId));
                }
                if (kindOf(*it) == TFstrom::Kind::Return) {
                    ++returns;
                    QVERIFY((*it)->text(TFstrom::ColText).startsWith(QStringLiteral("↩ viz ")));
                }
            }
            QCOMPARE(open, N);
            QCOMPARE(ids.size(), N);
            QCOMPARE(returns, N - 2);
            QCOMPARE(strom->Label1->text(), QString());
            // Enter on a return goes to where that entry is open.
            QTreeWidgetItem* back = nullptr;
            for (QTreeWidgetItemIterator it(tv); *it && !back; ++it)
                if (kindOf(*it) == TFstrom::Kind::Return)
                    back = *it;
            tv->setCurrentItem(back);
            QTest::keyClick(tv, Qt::Key_Return);
            QCOMPARE(tv->currentItem()->text(TFstrom::ColId), back->text(TFstrom::ColId));
            QCOMPARE(kindOf(tv->currentItem()), TFstrom::Kind::Entry);
            QVERIFY(tv->currentItem()->isExpanded());
            strom->Button3->click();
        });
        QVERIFY(shown);
    }

    // "*" on a chain longer than the cap stops at the cap and says so.
    void expandAllCapped()
    {
        QStringList rows;
        const int n = TFstrom::ExpandAllCap + 20;
        for (int i = 1; i <= n; ++i)
            rows << QStringLiteral("(%1,'pes','Krok %1',%2,0,0,'N')").arg(i).arg(i < n ? i + 1 : 0);
        load(rows.join(QLatin1Char(',')));
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Asterisk);
            int open = 0;
            for (QTreeWidgetItemIterator it(tv); *it; ++it)
                open += kindOf(*it) == TFstrom::Kind::Entry && (*it)->isExpanded() ? 1 : 0;
            QCOMPARE(open, TFstrom::ExpandAllCap);
            QVERIFY2(strom->Label1->text().contains(QString::number(TFstrom::ExpandAllCap)),
                     qPrintable(strom->Label1->text()));
            strom->Button3->click();
        });
        QVERIFY(shown);
    }

    // "Přerušit" in the progress of "*" stops it where it is: what was open stays open, nothing more is
    // read, and the tree goes on working.
    void expandAllCancelled()
    {
        // A full binary tree of 4095 entries: "*" from its top reaches the cap, so it runs long enough to
        // show its progress.
        constexpr int N = 4095;
        QStringList rows;
        for (int i = 1; i <= N; ++i)
            rows << QStringLiteral("(%1,'pes','Krok %1',%2,%3,0,'N')")
                        .arg(i)
                        .arg(2 * i <= N ? 2 * i : 0)
                        .arg(2 * i + 1 <= N ? 2 * i + 1 : 0);
        load(rows.join(QLatin1Char(',')));
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            auto openEntries = [tv] {
                int open = 0;
                for (QTreeWidgetItemIterator it(tv); *it; ++it)
                    open += kindOf(*it) == TFstrom::Kind::Entry && (*it)->isExpanded() ? 1 : 0;
                return open;
            };
            int openAtCancel = -1;
            qlonglong readAtCancel = -1;
            auto cancel = whenShown("QProgressDialog", [&] {
                auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                QVERIFY(progress);
                QCOMPARE(progress->maximum(), TFstrom::ExpandAllCap);
                openAtCancel = openEntries();
                readAtCancel = selects(*m_db);
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            });
            QTest::keyClick(tv, Qt::Key_Asterisk);
            QVERIFY2(openAtCancel > 0, "the progress of \"*\" never showed");
            QVERIFY(openAtCancel < TFstrom::ExpandAllCap);
            QCOMPARE(selects(*m_db), readAtCancel);
            QCOMPARE(openEntries(), openAtCancel);
            QCOMPARE(strom->Label1->text(),
                     QStringLiteral("Otevírání přerušeno: %1.")
                         .arg(xProcs::czechPlural(openAtCancel, QStringLiteral("otevřena %1 položka"),
                                                  QStringLiteral("otevřeny %1 položky"),
                                                  QStringLiteral("otevřeno %1 položek"))));
            QCOMPARE(QApplication::activeModalWidget(), strom);

            // An entry "*" did not reach opens by hand, and "*" on it opens its branch to the end.
            QTreeWidgetItem* closed = nullptr;
            for (QTreeWidgetItemIterator it(tv); *it && !closed; ++it)
                if (kindOf(*it) == TFstrom::Kind::Entry && !(*it)->isExpanded())
                    closed = *it;
            QVERIFY(closed);
            QCOMPARE(closed->childCount(), 0);
            const qint64 id = closed->text(TFstrom::ColId).toLongLong();
            tv->setCurrentItem(closed);
            QTest::keyClick(tv, Qt::Key_Right);
            QVERIFY(closed->isExpanded());
            QCOMPARE(closed->childCount(), 3);
            QCOMPARE(closed->child(0)->text(TFstrom::ColId), QString::number(2 * id));
            QTest::keyClick(tv, Qt::Key_Asterisk);
            QCOMPARE(strom->Label1->text(), QString());
            std::function<int(const QTreeWidgetItem*)> openBelow = [&](const QTreeWidgetItem* item) {
                int open = kindOf(item) == TFstrom::Kind::Entry && item->isExpanded() ? 1 : 0;
                for (int i = 0; i < item->childCount(); ++i)
                    open += openBelow(item->child(i));
                return open;
            };
            // Entry k's branch: k, 2k, 2k+1, 4k... up to N.
            int branch = 0;
            for (qint64 first = id, last = id; first <= N; first *= 2, last = 2 * last + 1)
                branch += int(std::min<qint64>(last, N) - first + 1);
            QCOMPARE(openBelow(closed), branch);
            strom->Button3->click();
        });
        QVERIFY(shown);
    }

    // With many roots, "Strom od kořenů" counts the roots as it reads them, and "Přerušit" then stops
    // it: no tree opens.
    void cancelManyRoots()
    {
        constexpr int Roots = 5000;
        QStringList rows;
        for (int i = 1; i <= Roots; ++i)
            rows << QStringLiteral("(%1,'pes','Kořen %1',0,0,0,'N')").arg(i);
        load(rows.join(QLatin1Char(',')));
        bool treeShown = false;
        auto tree = whenShown("TFstrom", [&] {
            treeShown = true;
            QApplication::activeModalWidget()->close();
        });
        int maximum = 0;
        bool pressed = false;
        QTimer press;
        press.setInterval(0);
        connect(&press, &QTimer::timeout, &press, [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (pressed || !progress || !progress->labelText().startsWith(QStringLiteral("Čtu kořeny")))
                return;
            pressed = true;
            maximum = progress->maximum();
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
        press.start();
        Form1->Stromodkoen1->trigger();
        press.stop();
        QVERIFY(pressed);
        QCOMPARE(maximum, Roots);
        QVERIFY(!treeShown);
    }

    // F5 reads the tree again: another client's changes show, and what was open stays open.
    void f5AfterAnotherClient()
    {
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            QTest::keyClick(tv, Qt::Key_Right);
            entryItem(tv, 2, false)->setExpanded(true);
            m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Dýchá těžce?' WHERE id = 2"));
            m_db->exec(QStringLiteral("UPDATE hlavni SET NEVIM = 3 WHERE id = 2"));
            QTest::keyClick(tv, Qt::Key_F5);
            QTreeWidgetItem* two = entryItem(tv, 2);
            QVERIFY(two);
            QCOMPARE(two->text(TFstrom::ColText), QStringLiteral("Dýchá těžce?"));
            QCOMPARE(two->child(2)->text(TFstrom::ColId), QStringLiteral("3"));
            QCOMPARE(two->child(2)->text(TFstrom::ColText), QStringLiteral("Sledujte stav."));
            // Opening a node reads it afresh too.
            m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Jděte k veterináři.' WHERE id = 4"));
            two->setExpanded(false);
            two->setExpanded(true);
            QCOMPARE(two->child(0)->text(TFstrom::ColText), QStringLiteral("Jděte k veterináři."));
            strom->Button3->click();
        });
        QVERIFY(shown);
    }

    // Esc closes the tree (the panel first), the link check and the diagram.
    void escCloses()
    {
        bool closed = false;
        const bool shown = inTree(1, [&](TFstrom* strom) {
            QTest::keyClick(strom->TreeView1, Qt::Key_F2);
            QVERIFY(strom->Panel1->isVisible());
            QTest::keyClick(strom->Memo1, Qt::Key_Escape);
            QVERIFY(strom->Panel1->isHidden());
            QVERIFY(strom->isVisible());
            QTest::keyClick(strom->TreeView1, Qt::Key_Escape);
            closed = !strom->isVisible();
        });
        QVERIFY(shown);
        QVERIFY(closed);

        closed = false;
        auto check = whenShown("TFkontrola", [&] {
            auto* k = qobject_cast<TFkontrola*>(QApplication::activeModalWidget());
            CloseOnExit guard(k);
            k->TreeView1->setFocus();
            QTest::keyClick(k->TreeView1, Qt::Key_Escape);
            closed = !k->isVisible();
        });
        Form1->Kontrolaodkaz1->trigger();
        QVERIFY(closed);

        closed = false;
        QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), 1));
        auto diagram = whenShown("TFdiagram", [&] {
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            CloseOnExit guard(d);
            // While it draws, Esc stops the drawing (tst_diagramwindow); drawn, it closes.
            QVERIFY(QTest::qWaitFor([d] { return !d->busy(); }, 60000));
            QTest::keyClick(d->View1, Qt::Key_Escape);
            closed = !d->isVisible();
        });
        Form1->Diagram1->trigger();
        QVERIFY(closed);
    }

    // The diagram draws a stored text exactly, and each box holds its text.
    void diagramBoxesFitText()
    {
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Klid &amp; voda' WHERE id = 3"));
        m_db->exec(QStringLiteral(
            "UPDATE hlavni SET OTAZKA = 'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW MMMMMMMMMMMMM' WHERE id = 4"));
        QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), 1));
        bool drawn = false;
        auto watch = whenShown("TFdiagram", [&] {
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            CloseOnExit guard(d);
            QVERIFY(QTest::qWaitFor([d] { return !d->busy(); }, 60000));
            drawn = true;
            QStringList texts;
            for (ui::DrawnShape* box : d->nodeItems()) {
                texts << box->text();
                // Nothing of the text lies outside the box.
                QVERIFY2(box->QGraphicsPathItem::boundingRect().contains(box->boundingRect()), qPrintable(box->text()));
            }
            QVERIFY(texts.contains(QStringLiteral("3\nKlid &amp; voda")));
            QTest::keyClick(d->View1, Qt::Key_Escape);
        });
        Form1->Diagram1->trigger();
        QVERIFY(drawn);
    }

    // Ctrl+F finds the next entry holding the phrase, in any letter case, with or without diacritics,
    // also at the end of a long table, and starts again from the top.
    void findInMainWindow()
    {
        constexpr int N = 30000;
        m_db->reset();
        for (int from = 1; from <= N; from += 5000) {
            QStringList rows;
            for (int i = from; i < from + 5000; ++i)
                rows << QStringLiteral("(%1,'pes','Položka %1',0,0,0,'N')").arg(i);
            m_db->exec(sampleTreeInsert(rows.join(QLatin1Char(','))));
        }
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Pes je ŽLUŤOUČKÝ' WHERE id = 12"));
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kůň je žluťoučký' WHERE id = %1").arg(N - 1));
        destroyWindows();
        createWindows();
        auto find = [&](const QString& phrase) {
            auto watch = whenShown("QInputDialog", [&] {
                auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                CloseOnExit guard(dialog);
                auto* edit = dialog->findChild<QLineEdit*>();
                edit->setFocus();
                edit->selectAll();
                typeInto(edit, phrase);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            QApplication::setActiveWindow(Form1);
            Form1->DBGrid1->setFocus();
            QTest::keyClick(Form1->DBGrid1, Qt::Key_F, Qt::ControlModifier);
            return Form1->FDQuery1->FieldByName(QStringLiteral("id")).AsInteger();
        };
        QCOMPARE(find(QStringLiteral("žluťoučký")), 12);
        QCOMPARE(m_boxes->texts(), QStringList());
        QCOMPARE(find(QStringLiteral("žluťoučký")), N - 1);
        QCOMPARE(find(QStringLiteral("žluťoučký")), 12);
        QVERIFY(m_boxes->shown().isEmpty());
        // Typed without diacritics, the phrase finds the same entries.
        QCOMPARE(find(QStringLiteral("zlutoucky")), N - 1);
        QCOMPARE(find(QStringLiteral("ZLUTOUCKY")), 12);
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(find(QStringLiteral("zlutoucka")), 12);
        QCOMPARE(m_boxes->texts(), QStringList({"Text „zlutoucka“ nenalezen."}));
    }
};

PAWDESK_GUI_TEST_MAIN(TestTreeWrite)
#include "tst_treewrite.moc"
