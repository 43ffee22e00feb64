#include "windows/Unit1.h"
#include "windows/ConnectionWindow.h"
#include "windows/EntryChecks.h"
#include "windows/PendingEdit.h"
#include "windows/PhraseSearch.h"
#include "windows/StatusLine.h"
#include "windows/TableCheck.h"
#include "windows/WindowState.h"

#include "db/ConnectCancelled.h"
#include "db/Connection.h"
#include "db/ErrorText.h"
#include "db/Field.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "schema/Schema.h"
#include "text/xProcs.h"
#include "tree/EntryReader.h"
#include "tree/Referrers.h"
#include "tree/SavedLinks.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/ConnectingWindow.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "ui/DownloadProgressDialog.h"
#include "ui/Handler.h"
#include "ui/LockWaitWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/Panel.h"
#include "ui/ScreenFit.h"
#include "update/Update.h"
#include "windows/diagram.h"
#include "windows/historie.h"
#include "windows/hledat.h"
#include "windows/kontrola.h"
#include "windows/otazka.h"
#include "windows/smazane.h"
#include "windows/strom.h"
#include "windows/vyzkouset.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>

#include <stdexcept>

#include <algorithm>
#include <limits>
#include <utility>

TForm1* Form1 = nullptr;

namespace {
// The id of the main list's current row; 0 on an empty list or a new row not yet written.
qint64 currentId(db::Query* list)
{
    return list->Active() ? list->FieldByName(schema::id).AsString().toLongLong() : 0;
}

// Entries searched per statement by "Najít".
constexpr int Page = 500;
} // namespace

TForm1::TForm1(const db::Settings& connection, update::UpdateSettings updateSettings, QString programFolder,
               update::UpdateChannel updateChannel, QWidget* parent)
    : QMainWindow(parent), FDConnection1(new db::Connection(this)), FDQuery1(new db::Query(FDConnection1, this)),
      DataSource1(new ui::DataSource(this)), m_updateSettings(std::move(updateSettings)),
      m_programFolder(std::move(programFolder)), m_updateChannel(updateChannel)
{
    FDConnection1->setSettings(connection);
    // The installer's path is this folder and its name.
    if (!m_programFolder.endsWith(QLatin1Char('/')))
        m_programFolder += QLatin1Char('/');
    setObjectName(QStringLiteral("Form1"));
    showTitle();

    // Each menu and item has its Alt letter.
    MainMenu1 = menuBar();
    Hlavnnabdka1 = MainMenu1->addMenu(QStringLiteral("&Hlavní nabídka"));
    Pidat1 = Hlavnnabdka1->addAction(QStringLiteral("&Přidat"));
    Opravit1 = Hlavnnabdka1->addAction(QStringLiteral("&Opravit"));
    Smazat1 = Hlavnnabdka1->addAction(QStringLiteral("&Smazat"));
    // Shown in the menu; the grid takes the key itself, so the action must not take it too.
    Smazat1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Smazat1->setShortcutContext(Qt::WidgetShortcut);
    Obnovit1 = Hlavnnabdka1->addAction(QStringLiteral("O&bnovit"));
    Obnovit1->setShortcut(QKeySequence(Qt::Key_F5));
    Najt1 = Hlavnnabdka1->addAction(QStringLiteral("&Najít…"));
    Najt1->setShortcut(QKeySequence::Find);
    Historie1 = Hlavnnabdka1->addAction(QStringLiteral("&Historie"));
    Smazanpoloky1 = Hlavnnabdka1->addAction(QStringLiteral("S&mazané položky"));
    Servis1 = MainMenu1->addMenu(QStringLiteral("&Servis"));
    Kontrolanovverze1 = Servis1->addAction(QStringLiteral("&Kontrola nové verze"));
    Pipojen1 = Servis1->addAction(QStringLiteral("&Připojení…"));
    Strom1 = MainMenu1->addMenu(QStringLiteral("S&trom"));
    Stromodaktulnpoloky1 = Strom1->addAction(QStringLiteral("Strom od &aktuální položky"));
    Stromodkoen1 = Strom1->addAction(QStringLiteral("Strom od &kořenů"));
    Kontrolaodkaz1 = Strom1->addAction(QStringLiteral("Kontrola &odkazů"));
    Vyzkouet1 = Strom1->addAction(QStringLiteral("&Vyzkoušet"));
    Diagram1 = Strom1->addAction(QStringLiteral("&Diagram"));
    Konec1 = MainMenu1->addMenu(QStringLiteral("&Konec"));
    Opravdu1 = Konec1->addAction(QStringLiteral("&Opravdu"));
    Opravdu1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    auto* client = new QWidget(this);
    setCentralWidget(client);
    // Created in tab order: the panel's buttons first, then the grid.
    Panel1 = new ui::Panel(QStringLiteral("Panel1"), client);
    Button1 = new ui::Button(QStringLiteral("Přidat"), Panel1);
    Button1->setGeometry(70, 15, 75, 25);
    Button2 = new ui::Button(QStringLiteral("Opravit"), Panel1);
    Button2->setGeometry(170, 15, 75, 25);
    DBGrid1 = new ui::DBGrid(client);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));

    // Read in pages by the key, the list never holds the connection and reads only the rows that are
    // looked at.
    FDQuery1->setPagingKey(schema::pagingKey);
    DataSource1->setDataSet(FDQuery1);
    DBGrid1->setDataSource(DataSource1);
    // An id up to the largest INT shows whole: the text and the margins the style puts on either side.
    const int idWidth = std::max(40, DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("2147483647")) +
                                         2 * (DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 1);
    // The text takes whatever room the other columns leave; their widths are the user's from the last run.
    std::vector<ui::GridColumn> columns{
        ui::GridColumn{schema::id, idWidth, {}},
        ui::GridColumn{schema::zvire, 80, {}},
        ui::GridColumn{schema::otazka, 700, QStringLiteral("  Otázka / odpověď"), Qt::AlignLeft | Qt::AlignVCenter,
                       true},
        ui::GridColumn{schema::ano, 40, {}, Qt::AlignCenter},
        ui::GridColumn{schema::ne, 40, {}, Qt::AlignCenter},
        ui::GridColumn{schema::nevim, 40, {}},
        ui::GridColumn{schema::volatLekare, 75, {}},
    };
    const QList<int> widths = WindowState::columnWidths(objectName());
    if (widths.size() == qsizetype(columns.size()))
        for (std::size_t c = 0; c < columns.size(); ++c)
            columns[c].width = widths[qsizetype(c)];
    DBGrid1->setColumns(std::move(columns));

    // What a screen reader says for each control that takes the focus.
    Button1->setAccessibleName(Button1->text());
    Button2->setAccessibleName(Button2->text());
    DBGrid1->setAccessibleName(
        QStringLiteral("Všechny položky; sloupce id, ZVIRE, Otázka / odpověď, ANO, NE, NEVIM, VOLATLEKARE"));

    m_statusLine = new StatusLine(statusBar(), FDConnection1, FDQuery1);
    // Client area 1080 x 336 between the menu and the status bar, or as much as the screen's available area
    // holds; the size and place the user left it in last time, where they are kept.
    ui::ScreenFit::fit(this, QSize(1080, 336 + MainMenu1->sizeHint().height() + statusBar()->sizeHint().height()),
                       ui::ScreenFit::Placement::WindowSystem);
    WindowState::restoreGeometry(this);

    connect(Opravdu1, &QAction::triggered, this, ui::handler(this, &TForm1::Opravdu1Click));
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, ui::handler(this, &TForm1::Button2Click));
    connect(Pidat1, &QAction::triggered, this, ui::handler(this, &TForm1::Button1Click));
    connect(Opravit1, &QAction::triggered, this, ui::handler(this, &TForm1::Button2Click));
    connect(Obnovit1, &QAction::triggered, this, ui::handler(this, &TForm1::Obnovit1Click));
    connect(Smazat1, &QAction::triggered, DBGrid1, &ui::DBGrid::deleteCurrentRow);
    DBGrid1->setDeleteCheck([this] { return EntryChecks::confirmDeleteLinked(*FDConnection1, *FDQuery1); });
    DBGrid1->setCellCheck(
        [this](const QString& field, const QString& text) { EntryChecks::checkCell(*FDConnection1, field, text); });
    // A write that waits for an entry another session holds locked says so, and may be given up.
    ui::LockWaitWindow::install(*FDConnection1, this);
    // A link chosen in the grid or the editor may name an entry deleted since: the save refuses it.
    FDQuery1->setWriteCheck([this](const db::Query& row) { tree::checkSavedLinks(*FDConnection1, row, false); });
    connect(Najt1, &QAction::triggered, this, ui::handler(this, &TForm1::Najt1Click));
    connect(Kontrolanovverze1, &QAction::triggered, this, ui::handler(this, &TForm1::Kontrolanovverze1Click));
    connect(Pipojen1, &QAction::triggered, this,
            ui::handler([this] { ConnectionWindow::editSaved(FDConnection1->settings(), this); }));
    connect(Stromodaktulnpoloky1, &QAction::triggered, this, ui::handler(this, &TForm1::Stromodaktulnpoloky1Click));
    connect(Stromodkoen1, &QAction::triggered, this, ui::handler(this, &TForm1::Stromodkoen1Click));
    connect(Kontrolaodkaz1, &QAction::triggered, this, ui::handler(this, &TForm1::Kontrolaodkaz1Click));
    connect(Vyzkouet1, &QAction::triggered, this, ui::handler(this, &TForm1::Vyzkouet1Click));
    connect(Diagram1, &QAction::triggered, this, ui::handler(this, &TForm1::Diagram1Click));
    connect(Historie1, &QAction::triggered, this, ui::handler(this, &TForm1::Historie1Click));
    connect(Smazanpoloky1, &QAction::triggered, this, ui::handler(this, &TForm1::Smazanpoloky1Click));

    // Every statement may wait for the server. With several servers set, the title names the one in use.
    connect(FDConnection1, &db::Connection::waiting, this, [] { ui::BusyCursor::untilIdle(); });
    connect(FDConnection1, &db::Connection::serverInUseChanged, this, &TForm1::showTitle);

    // A reconnect waits for each host on a worker thread: the window repaints, takes no input, keeps
    // the busy cursor and names the host in its status line.
    connect(FDConnection1, &db::Connection::connecting, this, [this](const QString& host) {
        if (!m_connectingCursor)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_connectingCursor = true;
        statusBar()->showMessage(QStringLiteral("Připojuji k serveru %1 …").arg(host));
    });
    connect(FDConnection1, &db::Connection::connectingEnded, this, [this] {
        if (m_connectingCursor)
            QGuiApplication::restoreOverrideCursor();
        m_connectingCursor = false;
        statusBar()->clearMessage();
    });

    layoutControls();
    // A failed connection is reported and the window's creation goes on.
    ui::handler(this, &TForm1::FormCreate)();
}

TForm1::~TForm1()
{
    // Kept for the next run only when the user could arrange it.
    if (m_shown)
        WindowState::save(this, DBGrid1);
}

void TForm1::showTitle()
{
    const db::Settings& s = FDConnection1->settings();
    const QString server = FDConnection1->serverInUse().isEmpty() ? s.servers().value(0) : FDConnection1->serverInUse();
    setWindowTitle(QStringLiteral("pawDesk – %1 @ %2").arg(s.database, server));
}

void TForm1::layoutControls()
{
    QWidget* client = centralWidget();
    const int w = client->width();
    const int h = client->height();
    Panel1->setGeometry(0, qMax(0, h - 55), w, 55);
    DBGrid1->setGeometry(0, 0, w, qMax(0, h - 55));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    layoutControls();
    if (m_shown)
        return;
    m_shown = true;
    // Placed by the window system: moved only where it would stick out of the available area.
    ui::ScreenFit::keepInside(this);
    Button1->setFocus(Qt::OtherFocusReason);
    ui::handler(this, &TForm1::FormShow)();
}

void TForm1::FormCreate()
{
    ui::BusyCursor busy;
    // While the first connect waits, a small window names the host and offers to stop.
    ui::ConnectingWindow waiting;
    connect(FDConnection1, &db::Connection::connecting, &waiting, &ui::ConnectingWindow::setHost);
    connect(&waiting, &ui::ConnectingWindow::cancelled, FDConnection1, &db::Connection::cancelConnecting);
    try {
        FDConnection1->setConnected(true);
    } catch (const db::ConnectCancelled&) {
        // The user chose to end the program: start-up ends, with nothing more to say.
        return;
    }
    // Connected: what start-up asks next (a missing table) is not asked under "Připojuji k serveru …".
    waiting.end();
    // Before any list reads the table: a missing table is offered to be made, a table of another shape is
    // named, not met as a bare error, and start-up ends as it does without a connection.
    try {
        if (!TableCheck::prepare(*FDConnection1))
            FDConnection1->setConnected(false);
    } catch (...) {
        FDConnection1->setConnected(false);
        throw;
    }
}

void TForm1::FormShow()
{
    FDQuery1->SQL().Clear();
    FDQuery1->SQL().Add(schema::selectAll());
    ui::BusyCursor busy;
    FDQuery1->Open();
}

void TForm1::Button1Click()
{
    FDQuery1->Append();
    Fotazka->DataSource1->setDataSet(FDQuery1);
    Fotazka->ShowModal();
}

void TForm1::Button2Click()
{
    // The editor shows what is stored now; a row another user deleted leaves the list instead.
    const QString id = FDQuery1->Active() ? FDQuery1->FieldByName(schema::id).AsString() : QString();
    if (FDQuery1->Active() && !FDQuery1->RefreshRecord()) {
        ui::MessageDlg(EntryChecks::goneText(id), ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    FDQuery1->Edit();
    Fotazka->DataSource1->setDataSet(FDQuery1);
    Fotazka->ShowModal();
}

void TForm1::Obnovit1Click()
{
    ui::BusyCursor busy;
    // The grid stays in the column it was in.
    const int column = DBGrid1->currentIndex().column();
    FDQuery1->Refresh();
    const QModelIndex current = DBGrid1->currentIndex();
    if (column >= 0 && current.isValid() && current.column() != column)
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(current.row(), column));
}

void TForm1::Opravdu1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    bool leave = false;
    ui::guarded([&] {
        if (!PendingEdit::holdsChanges(*FDQuery1)) {
            leave = true;
            return;
        }
        switch (PendingEdit::ask(*FDQuery1)) {
        case PendingEdit::Answer::Save: {
            // A conflict the user leaves pending keeps the window open with the row.
            using Outcome = ui::ConflictWindow::Outcome;
            const Outcome outcome = ui::ConflictWindow::save([this] { FDQuery1->Post(); });
            leave = outcome == Outcome::Written || outcome == Outcome::Dropped;
            break;
        }
        case PendingEdit::Answer::Drop:
            FDQuery1->Cancel();
            leave = true;
            break;
        case PendingEdit::Answer::Stay:
            break;
        }
    });
    if (!leave) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::Kontrolanovverze1Click()
{
    // The package manager owns a packaged program's files: nothing is fetched, nothing replaced.
    if (m_updateChannel == update::UpdateChannel::SystemPackages) {
        ui::MessageDlg(QStringLiteral("Tato instalace programu pawDesk se aktualizuje balíčky systému (apt).\n"
                                      "Novou verzi získáte aktualizací systému."),
                       ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    // Without a server there is nothing to ask: no host is guessed.
    if (m_updateSettings.updateHost.isEmpty()) {
        ui::MessageDlg(QStringLiteral("Server s novými verzemi programu není nastaven, takže novou verzi nelze "
                                      "zjistit.\nSprávce ho nastaví klíčem UpdateHost v sekci [Update] %1.")
                           .arg(db::ErrorText::settingsFile(FDConnection1->settings())),
                       ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    QApplication::processEvents();
    const QString& folder = m_programFolder;
    QString jenv;
    // Why the check ended so, behind the box's details: "no new version" and "connection error" each
    // have several causes that a user or a support person tells apart only by it.
    QString reason;
    // The private copy of the installer that passed the verification; the folder's own file may change.
    QString installer;
    {
        ui::BusyCursor busy;
        // Each fetch opens its own progress window after half a second; "Zrušit" stops it.
        ui::DownloadProgressDialog versionProgress(QStringLiteral("Zjišťování nové verze programu pawDesk"), this);
        ui::DownloadProgressDialog installerProgress(QStringLiteral("Stahování nové verze programu pawDesk"), this);
        update::UpdateCheck check(m_updateSettings, folder);
        check.setVersionProgress(
            [&versionProgress](qint64 received, qint64 total) { return versionProgress.proceed(received, total); });
        check.setInstallerProgress([&](qint64 received, qint64 total) {
            versionProgress.hide();
            return installerProgress.proceed(received, total);
        });
        const update::UpdateOutcome outcome =
            check.checkAndReport(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true);
        jenv = outcome.letter();
        reason = outcome.reason();
        installer = outcome.installer();
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
    }
    // "Z": the user stopped a download; that needs no box.
    if (jenv == QLatin1String("A")) {
        ui::MessageDlg(QStringLiteral("Nyní bude aktualizován program pawDesk. ") + QLatin1Char('\n') +
                           QStringLiteral("Bude proveden restart programu!"),
                       ui::MsgDlgType::Information, ui::mbOK);
        QApplication::processEvents();
        update::startInstaller(installer);
        QApplication::quit();
        QApplication::processEvents();
        close();
    } else if (jenv == QLatin1String("E")) {
        ui::MessageDlg(QStringLiteral("Chyba připojení. "), ui::MsgDlgType::Error, ui::mbOK, 0, reason);
    } else if (jenv == QLatin1String("N")) {
        ui::MessageDlg(QStringLiteral("Není nová verze.  "), ui::MsgDlgType::Information, ui::mbOK, 0, reason);
    }
}

void TForm1::Stromodaktulnpoloky1Click()
{
    const qint64 id = currentId(FDQuery1);
    if (id == 0)
        return;
    TFstrom strom(FDConnection1, this);
    strom.setEditEntry([this](qint64 entry) { return editEntry(entry); });
    strom.ShowOn({id});
}

void TForm1::Stromodkoen1Click()
{
    TFstrom strom(FDConnection1, this);
    strom.setEditEntry([this](qint64 entry) { return editEntry(entry); });
    strom.ShowOnRoots();
}

void TForm1::Kontrolaodkaz1Click()
{
    TFkontrola kontrola(FDConnection1, this);
    kontrola.setEditEntry([this](qint64 entry) { return editEntry(entry); });
    kontrola.ShowModal();
}

void TForm1::Vyzkouet1Click()
{
    const qint64 id = currentId(FDQuery1);
    if (id == 0)
        return;
    TFvyzkouset walk(FDConnection1, this);
    walk.ShowFrom(id);
}

void TForm1::Diagram1Click()
{
    const qint64 id = currentId(FDQuery1);
    if (id == 0)
        return;
    TFdiagram diagram(FDConnection1, this);
    diagram.ShowFrom(id);
}

void TForm1::Najt1Click()
{
    bool ok = false;
    const QString phrase = QInputDialog::getText(this, QStringLiteral("Najít"), QStringLiteral("Najít text:"),
                                                 QLineEdit::Normal, m_findPhrase, &ok);
    if (!ok || phrase.isEmpty())
        return;
    m_findPhrase = phrase;
    findNext(phrase);
}

bool TForm1::findNext(const QString& phrase)
{
    ui::BusyCursor busy;
    // The server sends, a page at a time in key order, only the entries that may hold the phrase, as
    // for the search dialog, and their text as utf8mb4 whatever the column holds; the same test as the
    // dialog's decides on each.
    const PhraseSearch phraseSearch(*FDConnection1, schema::otazka);
    const QByteArray pattern = PhraseSearch::pattern(phrase).toUtf8();
    const QByteArray sql =
        QStringLiteral("select %1, %2 from %3 where %1 > ? and %1 <= ? and %2 like ? order by %1 limit %4")
            .arg(schema::id, phraseSearch.text(), schema::table, QString::number(Page))
            .toUtf8();
    auto search = [&](qint64 from, qint64 to) -> qint64 {
        for (;;) {
            const auto rows =
                db::Statement::rows(*FDConnection1, sql, {QByteArray::number(from), QByteArray::number(to), pattern},
                                    QStringLiteral("Cannot search the entries"));
            for (const auto& row : rows) {
                from = row[0] ? row[0]->toLongLong() : from;
                if (PhraseSearch::accepts(phrase, row[1] ? QString::fromUtf8(*row[1]) : QString()))
                    return from;
            }
            if (rows.size() < std::size_t(Page))
                return 0;
        }
    };
    const qint64 current = currentId(FDQuery1);
    qint64 found = search(current, std::numeric_limits<qint64>::max());
    if (found == 0 && current > 0)
        found = search(0, current);
    if (found == 0 || !FDQuery1->Locate(schema::id, found)) {
        ui::MessageDlg(QStringLiteral("Text „%1“ nenalezen.").arg(phrase), ui::MsgDlgType::Information, ui::mbOK);
        return false;
    }
    return true;
}

void TForm1::Historie1Click()
{
    TFhistorie historie(FDConnection1, this);
    historie.ShowFor(currentId(FDQuery1));
    if (historie.restored())
        showRestored();
}

void TForm1::Smazanpoloky1Click()
{
    TFsmazane smazane(FDConnection1, this);
    smazane.ShowList();
    if (smazane.restoredIds().empty())
        return;
    showRestored();
    FDQuery1->Locate(schema::id, smazane.restoredIds().back());
}

void TForm1::showRestored()
{
    if (FDQuery1->state() == db::Query::State::Browse)
        FDQuery1->Refresh();
}

bool TForm1::editEntry(qint64 id)
{
    if (!FDQuery1->locateReading(schema::id, id)) {
        ui::MessageDlg(QStringLiteral("Položka %1 v seznamu není.").arg(id), ui::MsgDlgType::Information, ui::mbOK);
        return false;
    }
    Button2Click();
    return true;
}
