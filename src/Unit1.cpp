/*
 * Runs the program's main window: a grid over the table hlavni, with menus and buttons that add or
 * edit a row, open the tree, link check and walk windows, and look for a new version. The
 * constructor builds and wires the controls and opens the connection; the first show then runs the
 * query that fills the grid. FDQuery1 is the shared state, and its current row is what the edit
 * dialog, the tree and the walk start from. The static settings must be filled in before the
 * window is constructed, since the constructor connects with them.
 */
#include "Unit1.h"

#include "kb/Connection.h"
#include "kb/Field.h"
#include "kb/Query.h"
#include "kontrola.h"
#include "otazka.h"
#include "strom.h"
#include "text/xProcs.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "ui/Panel.h"
#include "update/Update.h"
#include "vyzkouset.h"

#include <QApplication>
#include <QFrame>
#include <QMenuBar>

TForm1* Form1 = nullptr;

namespace {

// The settings file's [Update] section; a limit it leaves out keeps the update check's default.
update::UpdateSettings updateSettings(const kb::Settings& s)
{
    // Only the host and the key are set here. The limits start at the defaults of UpdateSettings,
    // so each value_or below falls back to the default already in u.
    update::UpdateSettings u{s.updateHost, s.updatePublicKey};
    u.versionTimeout = s.updateVersionTimeout.value_or(u.versionTimeout);
    u.installerTimeout = s.updateInstallerTimeout.value_or(u.installerTimeout);
    u.lowSpeedLimit = s.updateLowSpeedLimit.value_or(u.lowSpeedLimit);
    u.lowSpeedTime = s.updateLowSpeedTime.value_or(u.lowSpeedTime);
    u.maxInstallerSize = s.updateMaxInstallerSize.value_or(u.maxInstallerSize);
    return u;
}

} // namespace

// Created on the first call and handed out by reference, so a value written through it is seen by
// later callers. FormCreate and the update check read it.
kb::Settings& TForm1::programSettings()
{
    static kb::Settings settings;
    return settings;
}

// An empty folder stands for the program's own folder. A folder set here must end with a path
// separator, because the update check appends the installer's file name to it directly.
QString& TForm1::updateFolder()
{
    static QString folder;
    return folder;
}

pawdesk::UpdateChannel& TForm1::updateChannel()
{
    static pawdesk::UpdateChannel channel = pawdesk::UpdateChannel::Program;
    return channel;
}

// FDQuery1 is built from FDConnection1, so the class must declare the connection before the query:
// members are initialised in the order of their declaration, not of this list.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), FDConnection1(new kb::Connection(this)), FDQuery1(new kb::Query(FDConnection1, this)),
      DataSource1(new ui::DataSource(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("pawDesk"));

    MainMenu1 = menuBar();
    Hlavnnabdka1 = MainMenu1->addMenu(QStringLiteral("Hlavní nabídka"));
    Pidat1 = Hlavnnabdka1->addAction(QStringLiteral("Přidat"));
    Opravit1 = Hlavnnabdka1->addAction(QStringLiteral("Opravit"));
    Servis1 = MainMenu1->addMenu(QStringLiteral("Servis"));
    Kontrolanovverze1 = Servis1->addAction(QStringLiteral("Kontrola nové verze"));
    Strom1 = MainMenu1->addMenu(QStringLiteral("Strom"));
    Stromodaktulnpoloky1 = Strom1->addAction(QStringLiteral("Strom od aktuální položky"));
    Stromodkoen1 = Strom1->addAction(QStringLiteral("Strom od kořenů"));
    Kontrolaodkaz1 = Strom1->addAction(QStringLiteral("Kontrola odkazů"));
    Vyzkouet1 = Strom1->addAction(QStringLiteral("Vyzkoušet"));
    Konec1 = MainMenu1->addMenu(QStringLiteral("Konec"));
    Opravdu1 = Konec1->addAction(QStringLiteral("Opravdu"));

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

    // hlavni is an InnoDB table, whose plain scan returns the rows in key order: read in pages by
    // the key, the list never holds the connection and reads only the rows that are looked at.
    FDQuery1->setPagingKey(QStringLiteral("id"));
    DataSource1->setDataSet(FDQuery1);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({
        ui::GridColumn{QStringLiteral("id"), 40, {}},
        ui::GridColumn{QStringLiteral("ZVIRE"), 80, {}},
        ui::GridColumn{QStringLiteral("OTAZKA"), 700, QStringLiteral("  Otázka / odpověď")},
        ui::GridColumn{QStringLiteral("ANO"), 40, {}, Qt::AlignCenter},
        ui::GridColumn{QStringLiteral("NE"), 40, {}, Qt::AlignCenter},
        ui::GridColumn{QStringLiteral("NEVIM"), 40, {}},
        ui::GridColumn{QStringLiteral("VOLATLEKARE"), 75, {}},
    });

    // Client area 1080 x 336 below the menu.
    resize(1080, 336 + MainMenu1->sizeHint().height());

    connect(Opravdu1, &QAction::triggered, this, ui::handler(this, &TForm1::Opravdu1Click));
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, ui::handler(this, &TForm1::Button2Click));
    connect(Pidat1, &QAction::triggered, this, ui::handler(this, &TForm1::Button1Click));
    connect(Opravit1, &QAction::triggered, this, ui::handler(this, &TForm1::Button2Click));
    connect(Kontrolanovverze1, &QAction::triggered, this, ui::handler(this, &TForm1::Kontrolanovverze1Click));
    connect(Stromodaktulnpoloky1, &QAction::triggered, this, ui::handler(this, &TForm1::Stromodaktulnpoloky1Click));
    connect(Stromodkoen1, &QAction::triggered, this, ui::handler(this, &TForm1::Stromodkoen1Click));
    connect(Kontrolaodkaz1, &QAction::triggered, this, ui::handler(this, &TForm1::Kontrolaodkaz1Click));
    connect(Vyzkouet1, &QAction::triggered, this, ui::handler(this, &TForm1::Vyzkouet1Click));

    // Every statement may wait for the server. With several servers set, the title names the one in use.
    connect(FDConnection1, &kb::Connection::waiting, this, [] { ui::BusyCursor::untilIdle(); });
    // Wired up before FormCreate runs at the end of the constructor, so that the server found by
    // the first connection already reaches the title.
    connect(FDConnection1, &kb::Connection::serverInUseChanged, this, [this](const QString& host) {
        if (FDConnection1->settings().servers().size() > 1)
            setWindowTitle(QStringLiteral("pawDesk – %1").arg(host));
    });

    layoutControls();
    // A failed connection is reported and the window's creation goes on.
    ui::handler(this, &TForm1::FormCreate)();
}

TForm1::~TForm1() = default;

// The client widget has no layout object, so the two controls are placed by hand. The panel keeps
// 55 pixels at the bottom and the grid gets the rest: a client 336 high gives a grid of 281 and a
// panel at y = 281. Below 55 the qMax calls hold both values at 0 instead of letting them go
// negative.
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

// Runs on every show, but the focus is set and the list loaded only once. m_shown is set before
// FormShow, so a query that fails is not tried again at the next show.
void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    layoutControls();
    if (m_shown)
        return;
    m_shown = true;
    Button1->setFocus(Qt::OtherFocusReason);
    ui::handler(this, &TForm1::FormShow)();
}

// The settings must be handed over before setConnected, which opens the connection with them.
void TForm1::FormCreate()
{
    ui::BusyCursor busy;
    FDConnection1->setSettings(programSettings());
    FDConnection1->setConnected(true);
}

// The text is cleared first because Add appends to it. The paging key set in the constructor is
// id, so that column must stay in the result.
void TForm1::FormShow()
{
    FDQuery1->SQL().Clear();
    FDQuery1->SQL().Add(QStringLiteral("select * from hlavni"));
    ui::BusyCursor busy;
    FDQuery1->Open();
}

// The new row is begun before the dialog opens, and the dialog gets the same query as the grid, so
// both work on one row. Nothing is posted or cancelled here, and the result of ShowModal is not
// used.
void TForm1::Button1Click()
{
    FDQuery1->Append();
    Fotazka->DataSource1->setDataSet(FDQuery1);
    Fotazka->ShowModal();
}

// Works on whichever row is current, which is why editEntry moves the query first and then calls
// this.
void TForm1::Button2Click()
{
    FDQuery1->Edit();
    Fotazka->DataSource1->setDataSet(FDQuery1);
    Fotazka->ShowModal();
}

void TForm1::Opravdu1Click()
{
    close();
}

// The check answers with a letter: A leads to the installer and the end of the program, E reports
// a failed connection, N says that there is no newer version. Another answer ends the method
// without a message.
void TForm1::Kontrolanovverze1Click()
{
    // The package manager owns a packaged program's files: nothing is fetched, nothing replaced.
    if (updateChannel() == pawdesk::UpdateChannel::SystemPackages) {
        ui::MessageDlg(QStringLiteral("Tato instalace programu pawDesk se aktualizuje balíčky systému (apt).\n"
                                      "Novou verzi získáte aktualizací systému."),
                       ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    // Handles events still queued, such as the repaint after the menu closes, before the check
    // keeps the window waiting.
    QApplication::processEvents();
    const kb::Settings& s = programSettings();
    const QString folder = updateFolder().isEmpty() ? xProcs::fileProgramPath() : updateFolder();
    QString jenv;
    {
        // The inner block ends the busy cursor before one of the messages below is shown.
        ui::BusyCursor busy;
        jenv = update::UpdateCheck(updateSettings(s), folder)
                   .zjistinv(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true);
    }
    if (jenv == QLatin1String("A")) {
        ui::MessageDlg(QStringLiteral("Nyní bude aktualizován program pawDesk. ") + QLatin1Char('\n') +
                           QStringLiteral("Bude proveden restart programu!"),
                       ui::MsgDlgType::Information, ui::mbOK);
        QApplication::processEvents();
        // Must come before quit and close, and must use the same folder that was given to the
        // check.
        update::startInstaller(folder + QStringLiteral("setuppawd.exe"));
        QApplication::quit();
        QApplication::processEvents();
        close();
    } else if (jenv == QLatin1String("E")) {
        ui::MessageDlg(QStringLiteral("Chyba připojení. "), ui::MsgDlgType::Error, ui::mbOK);
    } else if (jenv == QLatin1String("N")) {
        ui::MessageDlg(QStringLiteral("Není nová verze.  "), ui::MsgDlgType::Information, ui::mbOK);
    }
}

namespace {
// The id of the main list's current row; 0 on an empty list or a new row not yet written.
qint64 currentId(kb::Query* list)
{
    // The field is read as text, and toLongLong turns text that is no number into 0: "17" gives
    // 17, an empty field gives 0. The callers take 0 as nothing to work on.
    return list->Active() ? list->FieldByName(QStringLiteral("id")).AsString().toLongLong() : 0;
}
} // namespace

void TForm1::Stromodaktulnpoloky1Click()
{
    const qint64 id = currentId(FDQuery1);
    if (id == 0)
        return;
    // Lives on the stack, so the tree window is destroyed as soon as ShowOn returns. The other
    // windows created in the handlers below follow the same pattern.
    TFstrom strom(FDConnection1, this);
    strom.ShowOn({id});
}

// Needs no current row, so unlike the tree from the current entry it does not stop on an empty
// list.
void TForm1::Stromodkoen1Click()
{
    TFstrom strom(FDConnection1, this);
    strom.ShowOnRoots();
}

void TForm1::Kontrolaodkaz1Click()
{
    TFkontrola kontrola(FDConnection1, this);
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

// Locate makes the wanted row current, and Button2Click then edits that row. An id that is not
// found is reported and no dialog opens. True says only that the dialog was shown, not that
// anything was changed.
bool TForm1::editEntry(qint64 id)
{
    if (!FDQuery1->Locate(QStringLiteral("id"), id)) {
        ui::MessageDlg(QStringLiteral("Položka %1 v seznamu není.").arg(id), ui::MsgDlgType::Information, ui::mbOK);
        return false;
    }
    Button2Click();
    return true;
}
