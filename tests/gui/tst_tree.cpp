// The decision tree's windows from the main menu "Strom", driven with keys and clicks on a real
// server: the tree, the walk-through, the link check and the diagram, on a small base with one broken
// link and one loop. None of them writes to the server; only the editor they open does.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "tree/DiagramLayout.h"
#include "tree/SampleTree.h"
#include "tree/TreeGenerator.h"
#include "ui/Button.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/ZoomView.h"
#include "windows/Unit1.h"
#include "windows/diagram.h"
#include "windows/kontrola.h"
#include "windows/otazka.h"
#include "windows/strom.h"
#include "windows/vyzkouset.h"

#include "ui/DrawnShape.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

namespace {

QTreeWidget* treeView()
{
    auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
    return strom ? strom->TreeView1 : nullptr;
}

QStringList columnTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int c = 0; c < item->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

// The links of an opened entry that name an entry; the empty ones are left out.
QStringList childIds(const QTreeWidgetItem* item)
{
    QStringList ids;
    for (int i = 0; i < item->childCount(); ++i)
        if (TFstrom::Kind(item->child(i)->data(TFstrom::ColId, TFstrom::KindRole).toInt()) != TFstrom::Kind::Empty)
            ids << item->child(i)->text(TFstrom::ColLink) + QLatin1Char(' ') + item->child(i)->text(TFstrom::ColId);
    return ids;
}

// Runs `then` once the window's check has ended, from the window's own event loop: the check keeps
// the window live while it reads, so a test must not wait inside it.
void whenChecked(TFkontrola* k, const std::function<void()>& then)
{
    if (!k->running() && k->report())
        then();
    else
        QObject::connect(k, &TFkontrola::checkEnded, k, then,
                         static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void key(QWidget* target, Qt::Key k)
{
    QTest::keyClick(target, k);
}

// The texts of an SVG file; empty when it is not well-formed.
QStringList svgTexts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("text"))
            texts << xml.readElementText();
    }
    return xml.hasError() ? QStringList() : texts;
}

// A mouse event with the buttons held, as a drag sends them.
void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Waits until the diagram's drawing, or its save, is done: both run on the diagram worker.
bool idle(TFdiagram* d)
{
    return QTest::qWaitFor([d] { return !d->busy(); }, 60000);
}

// Saves the diagram through its "Uložit…" button, typing the file name into the dialog.
void saveThroughDialog(TFdiagram* d, const QString& path)
{
    auto typed = std::make_shared<bool>(false);
    auto watch = whenShown("QFileDialog", [path, typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->selectAll();
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
        *typed = true;
    });
    QTest::mouseClick(d->Button4, Qt::LeftButton);
    // A depth still being drawn is waited for, then the dialog follows; the file is written on the
    // diagram worker.
    QVERIFY(QTest::qWaitFor([d, typed] { return *typed && !d->busy(); }, 60000));
}

// What is wrong with the Alt letters of a window: a button or a labelled field without one, or a
// letter taken twice. Buttons hidden for the moment count too: they share the window's letters.
QStringList altLetterFaults(QWidget* window)
{
    QStringList faults;
    QMap<QChar, QString> taken;
    const auto note = [&](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at < 0 || at + 1 >= text.size()) {
            faults << QStringLiteral("no Alt letter: \"%1\"").arg(text);
            return;
        }
        const QChar letter = text.at(at + 1).toUpper();
        if (taken.contains(letter))
            faults << QStringLiteral("%1 in \"%2\" and \"%3\"").arg(letter).arg(taken[letter], text);
        taken.insert(letter, text);
    };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window && !qobject_cast<QAbstractItemView*>(b->parentWidget()) &&
            !b->inherits("QToolButton") && !b->text().isEmpty())
            note(b->text());
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            note(l->text());
    return faults;
}

// The name a screen reader is given for the list's current row.
QString focusedName(QAbstractItemView* view)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* focused = list ? list->focusChild() : nullptr;
    return focused ? focused->text(QAccessible::Name) : QStringLiteral("(none)");
}

// The widgets Tab visits from `from`, `count` of them.
QList<QWidget*> tabbing(QWidget* from, int count)
{
    from->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    return visited;
}

} // namespace

class TestTree final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;
    QList<QVariantList> m_before;

    QList<QVariantList> table() { return m_db->rows(QStringLiteral("select * from hlavni order by id")); }
    void selectMainRow(qint64 id) { QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), id)); }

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

    void menu()
    {
        QCOMPARE(Form1->Strom1->title(), QStringLiteral("S&trom"));
        QStringList captions;
        for (QAction* a : Form1->Strom1->actions())
            captions << a->text().remove(QLatin1Char('&'));
        QCOMPARE(captions, QStringList({"Strom od aktuální položky", "Strom od kořenů", "Kontrola odkazů", "Vyzkoušet",
                                        "Diagram"}));
        QStringList menus;
        for (QAction* a : Form1->MainMenu1->actions())
            menus << a->text().remove(QLatin1Char('&'));
        QCOMPARE(menus, QStringList({"Hlavní nabídka", "Servis", "Strom", "Konec"}));
    }

    // Children are read as a node opens; a loop ends in a return, a broken link shows red.
    void treeFromCurrentEntry()
    {
        selectMainRow(1);
        bool shown = false;
        auto watch = whenShown("TFstrom", [&] {
            shown = true;
            CloseOnExit guard(QApplication::activeModalWidget());
            QTreeWidget* tv = treeView();
            QVERIFY(tv);
            QCOMPARE(tv->topLevelItemCount(), 1);
            QTreeWidgetItem* root = tv->topLevelItem(0);
            QCOMPARE(columnTexts(root), QStringList({"", "1", "pes", "Kašle pes?", "N"}));
            QCOMPARE(root->childCount(), 0); // not read before it is opened
            tv->setFocus();
            key(tv, Qt::Key_Right);
            QVERIFY(root->isExpanded());
            QCOMPARE(childIds(root), QStringList({"Ano 2", "Ne 3", "Nevím 3"}));

            key(tv, Qt::Key_Down);
            QTreeWidgetItem* two = tv->currentItem();
            QCOMPARE(two->text(TFstrom::ColId), QStringLiteral("2"));
            key(tv, Qt::Key_Return); // Enter opens it
            QCOMPARE(childIds(two), QStringList({"Ano 4", "Ne 5", "Nevím 99"}));
            QTreeWidgetItem* missing = two->child(2);
            QCOMPARE(missing->text(TFstrom::ColText), QStringLiteral("chybí položka 99"));
            QCOMPARE(missing->foreground(TFstrom::ColText).color(), QColor(Qt::red));
            QCOMPARE(missing->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
            QCOMPARE(two->child(0)->text(TFstrom::ColDoctor), QStringLiteral("A"));

            // 5 -> 6 -> back to 5: shown as a return, not opened again.
            QTreeWidgetItem* five = two->child(1);
            const QRect r5 = tv->visualItemRect(five);
            QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, r5.center());
            QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, r5.center());
            QCOMPARE(childIds(five), QStringList({"Ano 6"}));
            QTreeWidgetItem* six = five->child(0);
            tv->setCurrentItem(six);
            key(tv, Qt::Key_Right);
            QCOMPARE(childIds(six), QStringList({"Ne 5"}));
            QTreeWidgetItem* back = six->child(1);
            QVERIFY(back->text(TFstrom::ColText).startsWith(QStringLiteral("↩ zpět na 5")));
            QCOMPARE(back->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
            tv->setCurrentItem(back);
            key(tv, Qt::Key_Right);
            QCOMPARE(back->childCount(), 0);
            key(tv, Qt::Key_Return); // goes to the 5 on the path
            QCOMPARE(tv->currentItem(), five);
            qobject_cast<TFstrom*>(QApplication::activeModalWidget())->Button3->click();
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(shown);
        QCOMPARE(table(), m_before);
    }

    // "Opravit" in the tree: the main list moves to the entry, the editor opens on it, and after
    // "Uložit" the tree shows the new text wherever the entry appears.
    void treeOpensEditor()
    {
        selectMainRow(1);
        bool edited = false;
        auto watch = whenShown("TFstrom", [&] {
            auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
            CloseOnExit guard(strom);
            QTreeWidget* tv = strom->TreeView1;
            tv->topLevelItem(0)->setExpanded(true);
            QTreeWidgetItem* three = tv->topLevelItem(0)->child(1);
            tv->setCurrentItem(three);
            auto editor = whenShown("TFotazka", [&] {
                edited = true;
                CloseOnExit guard(Fotazka);
                QCOMPARE(Form1->FDQuery1->FieldByName(QStringLiteral("id")).AsInteger(), 3);
                QCOMPARE(Fotazka->DBMemo1->toPlainText(), QStringLiteral("Sledujte stav."));
                Fotazka->DBMemo1->setFocus();
                QTest::keyClick(Fotazka->DBMemo1, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(Fotazka->DBMemo1, QStringLiteral(" Dva dny."));
                Fotazka->Button1->click();
            });
            QTest::mouseClick(strom->Button1, Qt::LeftButton);
            QVERIFY(edited);
            QCOMPARE(tv->topLevelItem(0)->child(1)->text(TFstrom::ColText), QStringLiteral("Sledujte stav. Dva dny."));
            QCOMPARE(tv->topLevelItem(0)->child(2)->text(TFstrom::ColText), QStringLiteral("Sledujte stav. Dva dny."));
            strom->Button3->click();
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(edited);
        QCOMPARE(m_db->value(QStringLiteral("select OTAZKA from hlavni where id = 3")).toString(),
                 QStringLiteral("Sledujte stav. Dva dny."));
    }

    void treeFromRoots()
    {
        bool shown = false;
        auto watch = whenShown("TFstrom", [&] {
            shown = true;
            CloseOnExit guard(QApplication::activeModalWidget());
            QTreeWidget* tv = treeView();
            QCOMPARE(tv->topLevelItemCount(), 2);
            QCOMPARE(columnTexts(tv->topLevelItem(0)), QStringList({"", "1", "pes", "Kašle pes?", "N"}));
            QCOMPARE(columnTexts(tv->topLevelItem(1)), QStringList({"", "7", "kočka", "Zvrací kočka?", "N"}));
            qobject_cast<TFstrom*>(QApplication::activeModalWidget())->Button3->click();
        });
        Form1->Stromodkoen1->trigger();
        QVERIFY(shown);
        QCOMPARE(table(), m_before);
    }

    // The check window: grouped findings with counts; a finding opens in the tree and in the editor.
    void linkCheckWindow()
    {
        m_db->exec(QStringLiteral("UPDATE hlavni SET NE = 8 WHERE id = 8"));
        m_before = table();
        bool shown = false;
        auto watch = whenShown("TFkontrola", [&] {
            auto* k = qobject_cast<TFkontrola*>(QApplication::activeModalWidget());
            whenChecked(k, [&, k] { checked(k, shown); });
        });
        Form1->Kontrolaodkaz1->trigger();
        QVERIFY(shown);
        QCOMPARE(table(), m_before);
    }

    // "Opravit" on a finding far down a long table: the main list reads only the rows around the entry.
    void linkCheckEditsAnEntryFarDown()
    {
        m_db->exec(QStringLiteral("insert into hlavni (OTAZKA) select concat('řádek ', seq) from seq_1_to_20000"));
        const int far = m_db->value(QStringLiteral("select max(id) from hlavni")).toInt() - 3000;
        m_db->exec(QStringLiteral("update hlavni set ANO = 99999 where id = %1").arg(far));
        destroyWindows();
        createWindows();
        bool editor = false;
        auto watch = whenShown("TFkontrola", [&] {
            auto* k = qobject_cast<TFkontrola*>(QApplication::activeModalWidget());
            whenChecked(k, [&, k] {
                CloseOnExit guard(k);
                QTreeWidget* tv = k->TreeView1;
                QCOMPARE(tv->topLevelItem(0)->text(0), QStringLiteral("Nefunkční odkazy (1)"));
                for (int i = 0; i < tv->topLevelItem(0)->childCount(); ++i)
                    if (tv->topLevelItem(0)->child(i)->text(0) == QString::number(far))
                        tv->setCurrentItem(tv->topLevelItem(0)->child(i));
                auto inEditor = whenShown("TFotazka", [&] {
                    editor = true;
                    QCOMPARE(Form1->FDQuery1->FieldByName(QStringLiteral("id")).AsInteger(), far);
                    QVERIFY(Form1->FDQuery1->fetchedCount() <= 3 * db::Query::RowsetSize);
                    Fotazka->Button2->click();
                });
                QTest::mouseClick(k->Button4, Qt::LeftButton);
                k->Button5->click();
            });
        });
        Form1->Kontrolaodkaz1->trigger();
        QVERIFY(editor);
        const QModelIndex current = Form1->DBGrid1->currentIndex();
        QCOMPARE(current.siblingAtColumn(0).data().toInt(), far);
        QCOMPARE(Form1->DBGrid1->model()->rowCount(),
                 m_db->value(QStringLiteral("select count(*) from hlavni")).toInt());
    }

    // Every shape of a drawing reports bounds that hold all it paints: the stroke of its path (thicker
    // for a doctor's box and a missing one, dashed for a box cut short and a loop's arrow), its
    // arrowhead and its text. What a shape paints outside them is left on the screen as it scrolls.
    void diagramShapesWithinBounds_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("whole tree: doctor, missing, loop") << 5;
        QTest::newRow("depth 1: boxes cut short") << 1;
    }
    void diagramShapesWithinBounds()
    {
        QFETCH(int, depth);
        selectMainRow(1);
        bool shown = false;
        auto watch = whenShown("TFdiagram", [&] {
            shown = true;
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            CloseOnExit guard(d);
            QVERIFY(idle(d));
            d->SpinEdit1->setValue(depth);
            d->drawPendingDepth();
            QVERIFY(idle(d));
            QCOMPARE(d->layout()->diagram().depth, depth);
            std::vector<ui::DrawnShape*> shapes = d->nodeItems();
            shapes.insert(shapes.end(), d->edgeItems().begin(), d->edgeItems().end());
            QVERIFY(!shapes.empty());
            for (ui::DrawnShape* shape : shapes) {
                // The outline of the stroke, tightly: the stroker's curves only approximate it, within a
                // twentieth of a point, far below a pixel at the largest zoom.
                const QRectF bounds = shape->boundingRect().adjusted(-0.05, -0.05, 0.05, 0.05);
                const QRectF stroke = shape->shape().boundingRect();
                QVERIFY2(bounds.contains(stroke), qPrintable(QStringLiteral("%1: %2 %3 %4 %5 outside %6 %7 %8 %9")
                                                                 .arg(shape->text())
                                                                 .arg(stroke.left())
                                                                 .arg(stroke.top())
                                                                 .arg(stroke.right())
                                                                 .arg(stroke.bottom())
                                                                 .arg(bounds.left())
                                                                 .arg(bounds.top())
                                                                 .arg(bounds.right())
                                                                 .arg(bounds.bottom())));
                // Each line of the text fits the room kept for it, measured in the font it is painted with.
                if (shape->text().isEmpty())
                    continue;
                const QRectF room = shape->textRect();
                QVERIFY2(bounds.contains(room), qPrintable(shape->text()));
                const QFontMetricsF metrics(shape->font());
                const QStringList lines = shape->text().split(QLatin1Char('\n'));
                for (const QString& line : lines)
                    QVERIFY2(metrics.horizontalAdvance(line) <= room.width() + 0.01, qPrintable(line));
                QVERIFY2(metrics.lineSpacing() * double(lines.size()) <= room.height() + 0.01,
                         qPrintable(shape->text()));
            }
            QTest::keyClick(d->View1, Qt::Key_Escape);
        });
        Form1->Diagram1->trigger();
        QVERIFY(shown);
    }

    // The diagram from the menu: what it draws, the depth set with keys, zoom, pan and saving as SVG.
    void diagramFromMenu()
    {
        selectMainRow(1);
        QTemporaryDir dir;
        bool shown = false;
        auto watch = whenShown("TFdiagram", [&] {
            shown = true;
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            CloseOnExit guard(d);
            QVERIFY(idle(d));
            QCOMPARE(d->SpinEdit1->value(), 5);
            const tree::Diagram& diagram = d->layout()->diagram();
            QCOMPARE(diagram.root, qint64(1));
            QCOMPARE(d->nodeItems().size(), std::size_t(7));
            QCOMPARE(d->edgeItems().size(), std::size_t(8));
            QCOMPARE(d->Label2->text(), QStringLiteral("Položek: 6   chybí: 1   zpětné šipky: 1"));
            // The box of the missing 99 is red; the arrow of the loop (6 -> 5) dashed.
            QCOMPARE(diagram.nodes[5].id, qint64(99));
            QCOMPARE(d->nodeItems()[5]->pen().color(), QColor(0xd0, 0x00, 0x00));
            QCOMPARE(d->nodeItems()[5]->text(), QStringLiteral("99\nchybí"));
            QCOMPARE(d->nodeItems()[3]->text(), QStringLiteral("4\nJděte ihned k veterináři.\nvolat lékaře!"));
            QCOMPARE(d->edgeItems()[5]->text(), QStringLiteral("Nevím"));
            QCOMPARE(d->edgeItems()[7]->pen().style(), Qt::DashLine);
            QCOMPARE(d->edgeItems()[6]->pen().style(), Qt::SolidLine);
            if (qEnvironmentVariableIsSet("PAWDESK_TEST_SCREENSHOTS"))
                d->grab().save(qEnvironmentVariable("PAWDESK_TEST_SCREENSHOTS") + QStringLiteral("/diagram.png"));

            // Depth 1, typed: only the top and its own links.
            d->SpinEdit1->setFocus();
            d->SpinEdit1->selectAll();
            QTest::keyClick(d->SpinEdit1, Qt::Key_1);
            QCOMPARE(d->nodeItems().size(), std::size_t(7)); // drawn on Enter, not while typing
            QTest::keyClick(d->SpinEdit1, Qt::Key_Return);
            QVERIFY(idle(d));
            QCOMPARE(d->nodeItems().size(), std::size_t(3));
            // Arrow steps draw once the depth stays, or on Enter: not at every step.
            QTest::keyClick(d->SpinEdit1, Qt::Key_Up);
            QTest::keyClick(d->SpinEdit1, Qt::Key_Up);
            QCOMPARE(d->SpinEdit1->value(), 3);
            QCOMPARE(d->nodeItems().size(), std::size_t(3));
            QTest::keyClick(d->SpinEdit1, Qt::Key_Down);
            QTest::keyClick(d->SpinEdit1, Qt::Key_Return);
            QVERIFY(idle(d));
            QCOMPARE(d->SpinEdit1->value(), 2);
            QCOMPARE(d->nodeItems().size(), std::size_t(6));
            // Left alone, the depth is drawn after its pause.
            QTest::keyClick(d->SpinEdit1, Qt::Key_Down);
            QCOMPARE(d->nodeItems().size(), std::size_t(6));
            QTRY_COMPARE(d->nodeItems().size(), std::size_t(3));
            QTest::keyClick(d->SpinEdit1, Qt::Key_Up);
            QTest::keyClick(d->SpinEdit1, Qt::Key_Return);
            QVERIFY(idle(d));
            QCOMPARE(d->nodeItems().size(), std::size_t(6));

            // Zoom by button, key and Ctrl+wheel; then a drag moves the view.
            ui::ZoomView* v = d->View1;
            const double fitted = v->zoom();
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            QCOMPARE(v->zoom(), fitted * ui::ZoomView::Step);
            v->setFocus();
            QTest::keyClick(v, Qt::Key_Minus);
            QCOMPARE(v->zoom(), fitted);
            for (int i = 0; i < 6; ++i) {
                QWheelEvent wheel(QPointF(100, 100), v->viewport()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120),
                                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(v->viewport(), &wheel);
            }
            QVERIFY(qAbs(v->zoom() - fitted * std::pow(ui::ZoomView::Step, 6)) < 1e-9);
            QVERIFY(v->horizontalScrollBar()->maximum() > 0 || v->verticalScrollBar()->maximum() > 0);
            const QPoint scroll(v->horizontalScrollBar()->value(), v->verticalScrollBar()->value());
            mouse(v->viewport(), QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton);
            mouse(v->viewport(), QEvent::MouseMove, QPoint(250, 260), Qt::LeftButton);
            mouse(v->viewport(), QEvent::MouseMove, QPoint(200, 220), Qt::LeftButton);
            mouse(v->viewport(), QEvent::MouseButtonRelease, QPoint(200, 220), Qt::NoButton);
            QVERIFY(QPoint(v->horizontalScrollBar()->value(), v->verticalScrollBar()->value()) != scroll);
            QTest::mouseClick(d->Button3, Qt::LeftButton);
            QCOMPARE(v->zoom(), fitted);

            // Saved as SVG, at depth 5 again: the file names the entries.
            d->SpinEdit1->setValue(5);
            saveThroughDialog(d, dir.filePath(QStringLiteral("strom.svg")));
            const QStringList texts = svgTexts(dir.filePath(QStringLiteral("strom.svg")));
            if (qEnvironmentVariableIsSet("PAWDESK_TEST_SCREENSHOTS"))
                QFile::copy(dir.filePath(QStringLiteral("strom.svg")),
                            qEnvironmentVariable("PAWDESK_TEST_SCREENSHOTS") + QStringLiteral("/diagram.svg"));
            for (const char* text : {"1", "Kašle pes?", "6", "Spí pes víc než obvykle?", "99", "chybí", "Nevím"})
                QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join(QLatin1Char('|'))));
            // A name without a suffix is saved as the type chosen, SVG unless another is.
            saveThroughDialog(d, dir.filePath(QStringLiteral("bez-pripony")));
            QVERIFY(!svgTexts(dir.filePath(QStringLiteral("bez-pripony.svg"))).isEmpty());
            d->Button5->click();
        });
        Form1->Diagram1->trigger();
        QVERIFY(shown);
        QCOMPARE(table(), m_before);
    }

    // The tree window's "Diagram" draws the subtree below the selected node.
    void diagramFromTree()
    {
        selectMainRow(1);
        bool drawn = false;
        auto watch = whenShown("TFstrom", [&] {
            auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
            CloseOnExit guard(strom);
            QTreeWidget* tv = strom->TreeView1;
            tv->setFocus();
            key(tv, Qt::Key_Right);
            key(tv, Qt::Key_Down);
            QCOMPARE(tv->currentItem()->text(TFstrom::ColId), QStringLiteral("2"));
            auto diagram = whenShown("TFdiagram", [&] {
                auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
                CloseOnExit guard(d);
                drawn = true;
                QVERIFY(idle(d));
                QCOMPARE(d->layout()->diagram().root, qint64(2));
                QCOMPARE(d->windowTitle(), QStringLiteral("Diagram od položky 2"));
                QCOMPARE(d->nodeItems().size(), std::size_t(5)); // 2, 4, 5, 99, 6
                d->Button5->click();
            });
            QTest::mouseClick(strom->Button4, Qt::LeftButton);
            QVERIFY(drawn);
            strom->Button3->click();
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(drawn);
        QCOMPARE(table(), m_before);
    }

private:
    void checked(TFkontrola* k, bool& shown)
    {
        shown = true;
        CloseOnExit guard(k);
        QTreeWidget* tv = k->TreeView1;
        QStringList groups;
        for (int i = 0; i < tv->topLevelItemCount(); ++i)
            groups << tv->topLevelItem(i)->text(0);
        QCOMPARE(groups, QStringList({"Nefunkční odkazy (1)", "Odkazy na sebe (1)", "Smyčky (1)", "Kořeny (2)"}));
        QCOMPARE(columnTexts(tv->topLevelItem(0)->child(0)),
                 QStringList({"2", "Nevím", "99", "pes", "Dýchá pes těžce?"}));
        QCOMPARE(columnTexts(tv->topLevelItem(1)->child(0)), QStringList({"8", "Ne", "8", "kočka", "Podejte vodu."}));
        QCOMPARE(tv->topLevelItem(2)->child(0)->text(0), QStringLiteral("Smyčka: 5, 6"));
        QCOMPARE(k->ProgressBar1->value(), 1000);
        QCOMPARE(k->Label1->text(),
                 QStringLiteral("Položek: 8    nefunkční odkazy: 1    odkazy na sebe: 1    smyčky: 1    kořeny: 2"));

        // Enter on the broken link: the tree opens on its entry.
        tv->setCurrentItem(tv->topLevelItem(0)->child(0));
        tv->setFocus();
        bool tree = false;
        {
            auto inTree = whenShown("TFstrom", [&] {
                tree = true;
                QCOMPARE(treeView()->topLevelItem(0)->text(TFstrom::ColId), QStringLiteral("2"));
                qobject_cast<TFstrom*>(QApplication::activeModalWidget())->Button3->click();
            });
            key(tv, Qt::Key_Return);
        }
        QVERIFY(tree);
        // Enter on a group closes and opens it.
        tv->setCurrentItem(tv->topLevelItem(0));
        key(tv, Qt::Key_Return);
        QVERIFY(!tv->topLevelItem(0)->isExpanded());
        key(tv, Qt::Key_Return);
        QVERIFY(tv->topLevelItem(0)->isExpanded());
        // The roots group opens the tree on every root.
        tv->setCurrentItem(tv->topLevelItem(3));
        tree = false;
        {
            auto inTree = whenShown("TFstrom", [&] {
                tree = true;
                QCOMPARE(treeView()->topLevelItemCount(), 2);
                qobject_cast<TFstrom*>(QApplication::activeModalWidget())->Button3->click();
            });
            QTest::mouseClick(k->Button3, Qt::LeftButton);
        }
        QVERIFY(tree);
        // "Opravit" on the self-link: the editor on entry 8, left with "Zpět".
        tv->setCurrentItem(tv->topLevelItem(1)->child(0));
        bool editor = false;
        {
            auto inEditor = whenShown("TFotazka", [&] {
                editor = true;
                QCOMPARE(Form1->FDQuery1->FieldByName(QStringLiteral("id")).AsInteger(), 8);
                Fotazka->Button2->click();
            });
            QTest::mouseClick(k->Button4, Qt::LeftButton);
        }
        QVERIFY(editor);
        k->Button5->click();
    }

private slots:

    // "Přerušit" while the links are read stops the check; "Zkontrolovat" runs it again to the end.
    void linkCheckCancelled()
    {
        m_db->reset();
        const TreeGenerator generated(20000, 3);
        generated.insertStatements(1000, [this](const QByteArray& sql) { m_db->exec(QString::fromUtf8(sql)); });
        bool shown = false;
        auto watch = whenShown("TFkontrola", [&] {
            auto* k = qobject_cast<TFkontrola*>(QApplication::activeModalWidget());
            whenChecked(k, [&, k] { checkedThenCancelled(k, generated, shown); });
        });
        Form1->Kontrolaodkaz1->trigger();
        QVERIFY(shown);
    }

    // The tree window by keyboard and screen reader: every command has an Alt letter of its own, Tab
    // goes through the commands as they stand, "Historie" is off where there is no entry, and each
    // node is named by its link and what it leads to.
    void treeWindowByKeyboard()
    {
        selectMainRow(5);
        bool shown = false;
        auto watch = whenShown("TFstrom", [&] {
            shown = true;
            auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
            CloseOnExit guard(strom);
            QCOMPARE(altLetterFaults(strom), QStringList());
            QTreeWidget* tv = strom->TreeView1;
            tv->setFocus();
            QCOMPARE(focusedName(tv), QStringLiteral("Je pes unavený?"));
            QCOMPARE(tabbing(strom->Button1, 3), QList<QWidget*>({strom->Button2, strom->Button4, strom->Button12}));

            tv->setFocus();
            key(tv, Qt::Key_Right);
            key(tv, Qt::Key_Down);
            QCOMPARE(focusedName(tv), QStringLiteral("Ano: Spí pes víc než obvykle?"));
            QVERIFY(strom->Button12->isEnabled());
            key(tv, Qt::Key_Right);
            key(tv, Qt::Key_Down);
            key(tv, Qt::Key_Down);
            QCOMPARE(focusedName(tv), QStringLiteral("Ne: zpět na 5"));
            key(tv, Qt::Key_Down);
            QCOMPARE(focusedName(tv), QStringLiteral("Nevím: prázdný odkaz"));
            QVERIFY(!strom->Button12->isEnabled());
            QVERIFY(strom->Button5->isEnabled());

            // Alt+V on an entry starts the walk-through there; Alt+T closes the window.
            tv->setCurrentItem(tv->topLevelItem(0));
            bool walked = false;
            auto walk = whenShown("TFvyzkouset", [&] {
                walked = true;
                QCOMPARE(qobject_cast<TFvyzkouset*>(QApplication::activeModalWidget())->path(), std::vector<qint64>{5});
                QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
            });
            QApplication::setActiveWindow(strom);
            QTest::keyClick(strom, Qt::Key_V, Qt::AltModifier);
            // An Alt letter clicks its button as a mouse would, pressed for a moment.
            QVERIFY(QTest::qWaitFor([&walked] { return walked; }));
            QApplication::setActiveWindow(strom);
            QTest::keyClick(strom, Qt::Key_T, Qt::AltModifier);
            QVERIFY(QTest::qWaitFor([strom] { return !strom->isVisible(); }));
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(shown);

        // A broken link is told by the entry it misses; with the edit panel open the letters stay
        // unique.
        selectMainRow(2);
        shown = false;
        auto second = whenShown("TFstrom", [&] {
            shown = true;
            auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
            CloseOnExit guard(strom);
            QTreeWidget* tv = strom->TreeView1;
            tv->setFocus();
            key(tv, Qt::Key_Right);
            key(tv, Qt::Key_End);
            QCOMPARE(focusedName(tv), QStringLiteral("Nevím: chybí položka 99"));
            QVERIFY(!strom->Button12->isEnabled());
            tv->setCurrentItem(tv->topLevelItem(0));
            key(tv, Qt::Key_F2);
            QVERIFY(!strom->Panel1->isHidden());
            QCOMPARE(altLetterFaults(strom), QStringList());
            strom->Button11->click();
            strom->Button3->click();
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(shown);
    }

    // The link check, the walk-through and the diagram: Alt letters of their own, and a finding read
    // whole; Alt+the letter of "Zavřít" closes each.
    void otherTreeWindowsByKeyboard()
    {
        selectMainRow(1);
        bool checked = false;
        auto check = whenShown("TFkontrola", [&] {
            auto* k = qobject_cast<TFkontrola*>(QApplication::activeModalWidget());
            whenChecked(k, [&checked, k] {
                checked = true;
                CloseOnExit guard(k);
                QCOMPARE(altLetterFaults(k), QStringList());
                // "Přerušit" is off between checks.
                QCOMPARE(tabbing(k->Button1, 3), QList<QWidget*>({k->TreeView1, k->Button3, k->Button4}));
                k->TreeView1->setFocus();
                QCOMPARE(k->TreeView1->currentItem()->text(TFkontrola::ColEntry), QStringLiteral("2"));
                QCOMPARE(focusedName(k->TreeView1),
                         QStringLiteral("Položka 2, odkaz Nevím, cíl 99, pes, Dýchá pes těžce?"));
                QApplication::setActiveWindow(k);
                QTest::keyClick(k, Qt::Key_V, Qt::AltModifier);
                QVERIFY(QTest::qWaitFor([k] { return !k->isVisible(); }));
            });
        });
        Form1->Kontrolaodkaz1->trigger();
        QVERIFY(checked);

        for (const char* window : {"TFvyzkouset", "TFdiagram"}) {
            bool shown = false;
            auto watch = whenShown(window, [&] {
                shown = true;
                QWidget* w = QApplication::activeModalWidget();
                CloseOnExit guard(w);
                if (auto* d = qobject_cast<TFdiagram*>(w))
                    QVERIFY(idle(d));
                QCOMPARE(altLetterFaults(w), QStringList());
                QTest::keyClick(w, Qt::Key_Z, Qt::AltModifier);
                QVERIFY(QTest::qWaitFor([w] { return !w->isVisible(); }));
            });
            (QString::fromLatin1(window) == u"TFdiagram" ? Form1->Diagram1 : Form1->Vyzkouet1)->trigger();
            QVERIFY2(shown, window);
        }
    }

private:
    void checkedThenCancelled(TFkontrola* k, const TreeGenerator& generated, bool& shown)
    {
        shown = true;
        CloseOnExit guard(k);
        QVERIFY(k->report().has_value());
        bool pressed = false;
        // Pressed while the bar moves, that is while the rows are read.
        auto c = connect(k->ProgressBar1, &QProgressBar::valueChanged, k, [&](int value) {
            if (value > 0 && value < 1000 && !pressed) {
                pressed = true;
                QTest::mouseClick(k->Button2, Qt::LeftButton);
            }
        });
        QTest::mouseClick(k->Button1, Qt::LeftButton);
        disconnect(c);
        QVERIFY(pressed);
        QVERIFY(!k->report().has_value());
        QCOMPARE(k->Label1->text(), QStringLiteral("Kontrola byla přerušena."));
        QCOMPARE(k->TreeView1->topLevelItemCount(), 0);
        QTest::mouseClick(k->Button1, Qt::LeftButton);
        QVERIFY(k->report().has_value());
        QCOMPARE(k->report()->loops.size(), generated.planted().loops.size());
        QCOMPARE(k->report()->broken.size(), std::size_t(3));
        k->Button5->click();
    }
};

PAWDESK_GUI_TEST_MAIN(TestTree)
#include "tst_tree.moc"
