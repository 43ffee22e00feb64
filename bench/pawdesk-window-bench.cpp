// Runs the program's windows (offscreen) through one session with mouse clicks and key presses and
// times each step until the program is idle again; scripts/bench runs it on tables of several sizes.
//   pawdesk-window-bench --config FILE --phrase TEXT [--common-phrase TEXT]
//       start-up, "Přidat", "Vyhledat", typing the phrase (its refresh is timed from the end of the
//       typing pause), typing the common phrase over it (timed the same way), "převzít", "Uložit",
//       "Opravit" on the first entry, "Zpět"
//   pawdesk-window-bench --config FILE --find TEXT
//       start-up, "Najít…" for TEXT from the first entry (as its input dialog's Enter runs it), then
//       "Přidat", "Vyhledat" and TEXT typed into the search dialog (timed from the end of the pause)
//   pawdesk-window-bench --config FILE --main-list-alone
//       start-up of the main window alone, Ctrl+End in its grid, then its main list read whole
//   pawdesk-window-bench --config FILE --tree
//       start-up, the tree window from the menu "Strom" on the first entry, opening that entry's node
//   pawdesk-window-bench --config FILE --history ID
//       start-up, entry ID made the main list's current row, its "Historie" from the main menu until
//       every version is listed
//   pawdesk-window-bench --config FILE --diagram DEPTH --dot FILE
//       start-up, the diagram window from the menu "Strom" on the first entry (depth 5), the same
//       diagram drawn to DEPTH; then writes that diagram's graph as DOT to FILE
// Each line of the output: step, milliseconds, resident KiB after the step, peak resident KiB so far.
#include "WindowBench.h"
#include "app/Configuration.h"
#include "app/Startup.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "tree/DiagramLayout.h"
#include "ui/Application.h"
#include "ui/AutoSelectEdit.h"
#include "ui/Button.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/MessageBoxes.h"
#include "ui/ZoomView.h"
#include "windows/Unit1.h"
#include "windows/diagram.h"
#include "windows/historie.h"
#include "windows/hledat.h"
#include "windows/otazka.h"
#include "windows/strom.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// The key presses and releases a keyboard gives for each character.
void typeInto(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

WindowBench::Step step(const QString& name, std::function<void()> act, std::function<bool()> done)
{
    WindowBench::Step s;
    s.name = name;
    s.act = std::move(act);
    s.done = std::move(done);
    return s;
}

// A step that only prepares the next one.
WindowBench::Step untimed(const QString& name, std::function<void()> act, std::function<bool()> done)
{
    WindowBench::Step s = step(name, std::move(act), std::move(done));
    s.timed = false;
    return s;
}

bool filled(ui::DBGrid* grid)
{
    return grid->model() && grid->model()->rowCount() > 0;
}

// Types `phrase` into the search dialog's edit, over what it holds; the refresh is timed from the
// end of the typing pause, when the timer's event arrives.
WindowBench::Step refreshStep(WindowBench& bench, const QString& name, const QString& phrase)
{
    auto typed = std::make_shared<qint64>(0);
    WindowBench::Step refresh = step(
        name,
        [&bench, phrase, typed] {
            bench.markTimerEvents(Fhledat->Timer1);
            *typed = bench.now();
            Fhledat->Edit1->selectAll();
            typeInto(Fhledat->Edit1, phrase);
        },
        [&bench, typed] {
            return bench.lastTimerEvent() > *typed && !Fhledat->Timer1->isActive() && Fhledat->FDQuery2->Active();
        });
    refresh.since = [&bench] { return bench.lastTimerEvent(); };
    return refresh;
}

void session(WindowBench& bench, const QString& phrase, const QString& commonPhrase, int& listed, int& listedCommon)
{
    bench.add(step(QStringLiteral("startup"), {}, [] {
        return Form1->isVisible() && Form1->FDQuery1->Active() && filled(Form1->DBGrid1) &&
               Fotazka->FDQuery12->Active();
    }));
    bench.add(step(
        QStringLiteral("pridat"), [] { click(Form1->Button1); },
        [] {
            return Fotazka->isVisible() && Fotazka->FDQuery12->Active() && filled(Fotazka->DBGrid1) &&
                   Form1->FDQuery1->state() == db::Query::State::Insert;
        }));
    bench.add(step(
        QStringLiteral("vyhledat"), [] { click(Fotazka->Button5); },
        [] { return Fhledat->isVisible() && Fhledat->FDQuery2->Active() && Fhledat->Edit1->hasFocus(); }));
    if (!commonPhrase.isEmpty()) {
        bench.add(refreshStep(bench, QStringLiteral("common_phrase_refresh"), commonPhrase));
        bench.add(untimed(
            QStringLiteral("common_listed"), [&listedCommon] { listedCommon = Fhledat->FDQuery2->fetchedCount(); },
            [] { return true; }));
    }
    bench.add(refreshStep(bench, QStringLiteral("phrase_refresh"), phrase));
    bench.add(step(
        QStringLiteral("prevzit"),
        [&listed] {
            listed = Fhledat->FDQuery2->fetchedCount();
            click(Fhledat->Button1);
        },
        [] {
            return !Fhledat->isVisible() && Fotazka->isVisible() &&
                   (Fhledat->vyhl.isEmpty() || Fotazka->FDQuery12->FieldByName(schema::id).AsString() == Fhledat->vyhl);
        }));
    const QString text = QStringLiteral("Nová otázka k měření");
    bench.add(untimed(
        QStringLiteral("text"),
        [text] {
            Fotazka->DBMemo1->setFocus(Qt::OtherFocusReason);
            typeInto(Fotazka->DBMemo1, text);
        },
        [text] { return Fotazka->DBMemo1->toPlainText() == text; }));
    bench.add(step(
        QStringLiteral("ulozit"), [] { click(Fotazka->Button1); },
        [] { return !Fotazka->isVisible() && Form1->FDQuery1->state() == db::Query::State::Browse; }));
    bench.add(untimed(
        QStringLiteral("first_entry"), [] { Form1->FDQuery1->First(); }, [] { return Form1->FDQuery1->RecNo() == 0; }));
    bench.add(step(
        QStringLiteral("opravit"), [] { click(Form1->Button2); },
        [] {
            return Fotazka->isVisible() && Fotazka->FDQuery12->Active() && filled(Fotazka->DBGrid1) &&
                   Form1->FDQuery1->state() == db::Query::State::Edit;
        }));
    bench.add(step(
        QStringLiteral("zpet"), [] { click(Fotazka->Button2); },
        [] { return !Fotazka->isVisible() && Form1->FDQuery1->state() == db::Query::State::Browse; }));
}

// The two searches of one phrase: "Najít…" in the main window and the search dialog's refresh.
void findPhrase(WindowBench& bench, const QString& phrase, int& listed)
{
    bench.add(step(QStringLiteral("startup"), {}, [] {
        return Form1->isVisible() && Form1->FDQuery1->Active() && filled(Form1->DBGrid1) &&
               Fotazka->FDQuery12->Active();
    }));
    auto found = std::make_shared<bool>(false);
    bench.add(step(
        QStringLiteral("najit"), [phrase, found] { *found = Form1->findNext(phrase); }, [found] { return *found; }));
    bench.add(step(
        QStringLiteral("pridat"), [] { click(Form1->Button1); },
        [] { return Fotazka->isVisible() && Form1->FDQuery1->state() == db::Query::State::Insert; }));
    bench.add(step(
        QStringLiteral("vyhledat"), [] { click(Fotazka->Button5); },
        [] { return Fhledat->isVisible() && Fhledat->FDQuery2->Active() && Fhledat->Edit1->hasFocus(); }));
    bench.add(refreshStep(bench, QStringLiteral("phrase_refresh"), phrase));
    bench.add(untimed(
        QStringLiteral("storno"),
        [&listed] {
            listed = Fhledat->FDQuery2->fetchedCount();
            click(Fhledat->Button2);
        },
        [] { return !Fhledat->isVisible(); }));
    bench.add(untimed(
        QStringLiteral("zpet"), [] { click(Fotazka->Button2); }, [] { return !Fotazka->isVisible(); }));
}

void mainListAlone(WindowBench& bench)
{
    bench.add(step(QStringLiteral("startup"), {},
                   [] { return Form1->isVisible() && Form1->FDQuery1->Active() && filled(Form1->DBGrid1); }));
    // Done when the last row is current and the rows in view above it are read.
    bench.add(step(
        QStringLiteral("ctrl_end"),
        [] {
            Form1->DBGrid1->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(Form1->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        },
        [] {
            ui::DBGrid* grid = Form1->DBGrid1;
            const int last = grid->model()->rowCount() - 1;
            const int top = grid->rowAt(0);
            return grid->currentIndex().row() == last &&
                   Form1->FDQuery1->RecNo() == Form1->FDQuery1->fetchedCount() - 1 && top >= 0 &&
                   grid->model()->index(top, 0).data().isValid();
        }));
    bench.add(step(
        QStringLiteral("whole_main_list"), [] { Form1->FDQuery1->RecordCount(); },
        [] { return !Form1->FDQuery1->canFetchMore(); }));
}

template <typename Window> Window* modal()
{
    return qobject_cast<Window*>(QApplication::activeModalWidget());
}

void treeWindow(WindowBench& bench)
{
    bench.add(step(QStringLiteral("startup"), {},
                   [] { return Form1->isVisible() && Form1->FDQuery1->Active() && filled(Form1->DBGrid1); }));
    bench.add(step(
        QStringLiteral("strom"), [] { Form1->Stromodaktulnpoloky1->trigger(); },
        [] { return modal<TFstrom>() && modal<TFstrom>()->TreeView1->topLevelItemCount() == 1; }));
    bench.add(step(
        QStringLiteral("strom_uzel"),
        [] {
            QTreeWidget* tv = modal<TFstrom>()->TreeView1;
            tv->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(tv, Qt::Key_Right);
        },
        [] { return modal<TFstrom>()->TreeView1->topLevelItem(0)->childCount() > 0; }));
    bench.add(untimed(
        QStringLiteral("zavrit"), [] { click(modal<TFstrom>()->Button3); }, [] { return !modal<TFstrom>(); }));
}

void historyWindow(WindowBench& bench, qint64 id)
{
    bench.add(step(QStringLiteral("startup"), {},
                   [] { return Form1->isVisible() && Form1->FDQuery1->Active() && filled(Form1->DBGrid1); }));
    bench.add(untimed(
        QStringLiteral("entry"),
        [id, &bench] {
            if (!Form1->FDQuery1->Locate(schema::id, id))
                bench.fail(QStringLiteral("no entry %1").arg(id));
        },
        [id] { return Form1->FDQuery1->FieldByName(schema::id).AsString().toLongLong() == id; }));
    bench.add(step(
        QStringLiteral("historie"), [] { Form1->Historie1->trigger(); },
        [] {
            const TFhistorie* h = modal<TFhistorie>();
            return h && h->isVisible() && !h->versions().empty() &&
                   h->ListView1->topLevelItemCount() == int(h->versions().size());
        }));
    bench.add(untimed(
        QStringLiteral("zavrit"),
        [] {
            std::fprintf(stderr, "%zu versions\n", modal<TFhistorie>()->versions().size());
            click(modal<TFhistorie>()->Button2);
        },
        [] { return !modal<TFhistorie>(); }));
}

// The longest the event loop went without serving a timer that asks every 5 ms: how long the window
// could not have answered a key.
class LoopPauses final
{
public:
    LoopPauses()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void diagramWindow(WindowBench& bench, int depth, const QString& dotFile)
{
    auto pauses = std::make_shared<LoopPauses>();
    bench.add(step(QStringLiteral("startup"), {},
                   [] { return Form1->isVisible() && Form1->FDQuery1->Active() && filled(Form1->DBGrid1); }));
    bench.add(step(
        QStringLiteral("diagram"), [] { Form1->Diagram1->trigger(); },
        [] { return modal<TFdiagram>() && modal<TFdiagram>()->layout(); }));
    // The depth typed and Enter pressed: read, laid out and shown.
    bench.add(step(
        QStringLiteral("diagram_depth"),
        [depth, pauses] {
            pauses->start();
            QSpinBox* spin = modal<TFdiagram>()->SpinEdit1;
            spin->setFocus(Qt::OtherFocusReason);
            spin->selectAll();
            QTest::keyClicks(spin, QString::number(depth));
            QTest::keyClick(spin, Qt::Key_Return);
        },
        [depth] {
            const TFdiagram* d = modal<TFdiagram>();
            return d->layout()->diagram().depth == depth && d->isVisible();
        }));
    bench.add(untimed(
        QStringLiteral("dot"),
        [dotFile, &bench, pauses] {
            const double paused = pauses->stopMs();
            const tree::Diagram& diagram = modal<TFdiagram>()->layout()->diagram();
            std::fprintf(stderr, "diagram of %zu entries and %zu links\n", diagram.nodes.size(), diagram.edges.size());
            std::fprintf(stderr, "longest pause of the event loop while it was drawn: %.1f ms\n", paused);
            QFile file(dotFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(diagram.toDot()) < 0)
                bench.fail(QStringLiteral("cannot write ") + dotFile);
            click(modal<TFdiagram>()->Button5);
        },
        [] { return !modal<TFdiagram>(); }));
}

int usage()
{
    std::fprintf(stderr, "usage: pawdesk-window-bench --config FILE --phrase TEXT [--common-phrase TEXT]\n"
                         "       pawdesk-window-bench --config FILE --find TEXT\n"
                         "       pawdesk-window-bench --config FILE --main-list-alone\n"
                         "       pawdesk-window-bench --config FILE --tree\n"
                         "       pawdesk-window-bench --config FILE --history ID\n"
                         "       pawdesk-window-bench --config FILE --diagram DEPTH --dot FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pawdesk"));
    const QStringList args = QCoreApplication::arguments();
    const qsizetype config = args.indexOf(QStringLiteral("--config"));
    const qsizetype phraseAt = args.indexOf(QStringLiteral("--phrase"));
    const qsizetype commonAt = args.indexOf(QStringLiteral("--common-phrase"));
    const bool alone = args.contains(QStringLiteral("--main-list-alone"));
    const bool tree = args.contains(QStringLiteral("--tree"));
    const qsizetype diagramAt = args.indexOf(QStringLiteral("--diagram"));
    const qsizetype historyAt = args.indexOf(QStringLiteral("--history"));
    const bool history = historyAt > 0 && historyAt + 1 < args.size();
    const qsizetype findAt = args.indexOf(QStringLiteral("--find"));
    const bool find = findAt > 0 && findAt + 1 < args.size();
    const qsizetype dotAt = args.indexOf(QStringLiteral("--dot"));
    const bool diagram = diagramAt > 0 && diagramAt + 1 < args.size() && dotAt > 0 && dotAt + 1 < args.size();
    if (config < 0 || config + 1 >= args.size() ||
        (!alone && !tree && !diagram && !history && !find && (phraseAt < 0 || phraseAt + 1 >= args.size())))
        return usage();

    WindowBench bench(clock);
    // A box would wait for a user: the session has gone wrong.
    ui::MessageBoxes::setAnswerer([&bench](const ui::MessageRecord& record) {
        bench.fail(QStringLiteral("a message box appeared: ") + record.text);
        return int(ui::mrOk);
    });
    int listed = -1;
    int listedCommon = -1;
    if (alone)
        mainListAlone(bench);
    else if (tree)
        treeWindow(bench);
    else if (history)
        historyWindow(bench, args.at(historyAt + 1).toLongLong());
    else if (find)
        findPhrase(bench, args.at(findAt + 1), listed);
    else if (diagram)
        diagramWindow(bench, args.at(diagramAt + 1).toInt(), args.at(dotAt + 1));
    else
        session(bench, args.at(phraseAt + 1), commonAt > 0 ? args.value(commonAt + 1) : QString(), listed,
                listedCommon);
    QObject::connect(&bench, &WindowBench::allDone, &app, [] { QCoreApplication::exit(0); });
    // A step that never ends is a failure too.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &bench,
                     [&bench] { bench.fail(QStringLiteral("a step did not finish within 10 minutes")); });
    watchdog.start(10 * 60 * 1000);

    int status = 0;
    try {
        app.Initialize();
        app.setMainFormOnTaskBar(true);
        pawdesk::applyLook();
        const pawdesk::Configuration configuration = pawdesk::Configuration::load(args.at(config + 1));
        // "Alone" measures the main window with its list, without the other two windows.
        if (alone)
            app.CreateForm(Form1, configuration.connection, configuration.update, configuration.programFolder);
        else
            pawdesk::createForms(app, configuration);
        bench.start();
        app.Run();
    } catch (const std::exception& e) {
        bench.fail(QString::fromUtf8(e.what()));
    }
    pawdesk::destroyWindows();
    if (!bench.failure().isEmpty() || !bench.finished()) {
        std::fprintf(
            stderr, "pawdesk-window-bench: %s\n",
            qPrintable(bench.failure().isEmpty() ? QStringLiteral("the session ended early") : bench.failure()));
        status = 1;
    }
    for (const WindowBench::Result& r : bench.results())
        std::printf("%s %.1f %lld %lld\n", qPrintable(r.name), r.ms, static_cast<long long>(r.rssKiB),
                    static_cast<long long>(r.peakKiB));
    if (listedCommon >= 0)
        std::printf("listed_common %d\n", listedCommon);
    if (listed >= 0)
        std::printf("listed %d\n", listed);
    return status;
}
