#include "windows/otazka.h"

#include "windows/EntryChecks.h"
#include "windows/PendingEdit.h"

#include "db/Error.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "text/xProcs.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBCheckBox.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "ui/Panel.h"
#include "ui/ScreenFit.h"
#include "windows/historie.h"
#include "windows/hledat.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

TFotazka* Fotazka = nullptr;

namespace {
QPlainTextEdit* makeMemo(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setTabChangesFocus(true);
    memo->setMinimumSize(120, 60);
    return memo;
}
// What a screen reader says for each control that takes the focus. The link fields and the memos
// beside them say which link they show: "Ano" and "Ne" alone are the buttons.
void nameForScreenReaders(TFotazka& f)
{
    f.Panel2Caption->setAccessibleName(QStringLiteral("Odpovědi"));
    for (QPushButton* button : {f.Button5, f.Button1, f.Button2, f.Button6, f.Button3, f.Button4})
        button->setAccessibleName(button->text());
    f.Button3->setAccessibleDescription(QStringLiteral("Nastaví odkaz Ano na vybranou odpověď"));
    f.Button4->setAccessibleDescription(QStringLiteral("Nastaví odkaz Ne na vybranou odpověď"));
    f.DBGrid1->setAccessibleName(QStringLiteral("Seznam odpovědí; sloupce id, Odpověď"));
    f.DBEdit1->setAccessibleName(QStringLiteral("Odkaz Ano"));
    f.DBEdit2->setAccessibleName(QStringLiteral("Odkaz Ne"));
    f.DBCheckBox1->setAccessibleName(f.DBCheckBox1->text());
    f.DBMemo1->setAccessibleName(QStringLiteral("Text otázky"));
    f.Memo1->setAccessibleName(QStringLiteral("Text položky v odkazu Ano"));
    f.Memo2->setAccessibleName(QStringLiteral("Text položky v odkazu Ne"));
}
} // namespace

TFotazka::TFotazka(db::Connection* connection, QWidget* parent)
    : ui::ModalForm(parent,
                    Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      DataSource1(new ui::DataSource(this)), FDQuery12(new db::Query(connection, this)),
      DataSource12(new ui::DataSource(this))
{
    setObjectName(QStringLiteral("Fotazka"));
    setWindowTitle(QStringLiteral("Otázka / odpověď"));
    createControls();
    bindControls();
    nameForScreenReaders(*this);
    // Drawn at 1294 x 439 and centred on the screen; on a smaller screen it opens as large as fits.
    ui::ScreenFit::fit(this, defaultSize, ui::ScreenFit::Placement::Centre);
}

void TFotazka::createControls()
{
    // Created in tab order: the answers side first, then the entry's controls. Laid out, so that the
    // window can be made smaller than its default size on a small screen and larger on a large one:
    // the texts and the answers list take what it gains.
    Panel1 = new ui::Panel(QStringLiteral("Panel1"), this);
    Panel2 = new ui::Panel(QStringLiteral("Panel2"), Panel1);
    Panel2->setFixedHeight(41);
    Panel2Caption = new QLabel(QStringLiteral("O D P O V Ě D I"), Panel2);
    Panel2Caption->setAlignment(Qt::AlignCenter);
    Button5 = new ui::Button(QStringLiteral("Vyhledat"), Panel2);
    Button5->setFixedSize(75, 25);
    auto* caption = new QGridLayout(Panel2);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->setSpacing(0);
    // The caption is centred in the whole panel, under the button 44 pixels from its left.
    caption->setColumnMinimumWidth(0, 44);
    caption->setColumnStretch(2, 1);
    caption->addWidget(Panel2Caption, 0, 0, 1, 3);
    caption->addWidget(Button5, 0, 1, Qt::AlignVCenter);
    DBGrid1 = new ui::DBGrid(Panel1);
    DBGrid1->setMinimumSize(200, 120);
    auto* answers = new QVBoxLayout(Panel1);
    answers->setContentsMargins(1, 1, 1, 1);
    answers->setSpacing(0);
    answers->addWidget(Panel2);
    answers->addWidget(DBGrid1, 1);

    Panel3 = new ui::Panel(QStringLiteral("Panel3"), this);
    Button1 = new ui::Button(QStringLiteral("Uložit"), Panel3);
    Button1->setFixedSize(75, 25);
    Button2 = new ui::Button(QStringLiteral("Zpět"), Panel3);
    Button2->setFixedSize(75, 25);
    Button6 = new ui::Button(QStringLiteral("Historie"), Panel3);
    Button6->setFixedSize(75, 25);
    Button3 = new ui::Button(QStringLiteral("Ano"), Panel3);
    Button3->setFixedSize(51, 25);
    Button4 = new ui::Button(QStringLiteral("Ne"), Panel3);
    Button4->setFixedSize(51, 25);
    DBEdit1 = new ui::DBEdit(Panel3);
    DBEdit1->setFixedSize(51, 21);
    DBEdit1->setReadOnly(true);
    DBEdit2 = new ui::DBEdit(Panel3);
    DBEdit2->setFixedSize(51, 21);
    DBEdit2->setReadOnly(true);
    DBCheckBox1 = new ui::DBCheckBox(QStringLiteral("volat lékaře"), Panel3);
    QFont flagFont = DBCheckBox1->font();
    flagFont.setPixelSize(16);
    DBCheckBox1->setFont(flagFont);
    // Where the face runs wider than the one the window was laid out for, the caption still shows whole.
    DBCheckBox1->setFixedSize(qMax(111, DBCheckBox1->sizeHint().width()), qMax(17, DBCheckBox1->sizeHint().height()));
    DBMemo1 = new ui::DBMemo(Panel3);
    DBMemo1->setMinimumSize(160, 120);
    Memo1 = makeMemo(Panel3);
    Memo2 = makeMemo(Panel3);

    // At the default size the controls stand where the window was drawn: the text at 25, 25; the link
    // buttons and fields at 380; the linked texts at 440; "Uložit" and "Zpět" below the text.
    auto* entry = new QGridLayout(Panel3);
    entry->setContentsMargins(25, 25, 60, 34);
    entry->setHorizontalSpacing(9);
    entry->setVerticalSpacing(6);
    entry->addWidget(DBMemo1, 0, 0, 5, 1);
    entry->setColumnMinimumWidth(1, 25); // the gap between the text and the link buttons
    entry->addWidget(Button3, 0, 2, Qt::AlignTop);
    entry->addWidget(DBEdit1, 1, 2, Qt::AlignTop);
    entry->addWidget(Memo1, 0, 3, 2, 1);
    entry->addWidget(Button4, 2, 2, Qt::AlignTop);
    entry->addWidget(DBEdit2, 3, 2, Qt::AlignTop);
    entry->addWidget(Memo2, 2, 3, 2, 1);
    entry->addWidget(DBCheckBox1, 4, 2, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    auto* saveButtons = new QHBoxLayout;
    saveButtons->setSpacing(15);
    saveButtons->addWidget(Button1);
    saveButtons->addWidget(Button2);
    saveButtons->addWidget(Button6);
    saveButtons->addStretch(1);
    entry->addLayout(saveButtons, 5, 0, 1, 4);
    entry->setRowMinimumHeight(5, 25 + 23); // the gap above the buttons
    entry->setColumnStretch(0, 321);
    entry->setColumnStretch(3, 250);
    entry->setRowStretch(1, 1);
    entry->setRowStretch(3, 1);

    auto* window = new QHBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(Panel3, 750);
    window->addWidget(Panel1, 544);

    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button1Click));
    connect(Button2, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button2Click));
    connect(Button3, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button3Click));
    connect(Button4, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button4Click));
    connect(Button5, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button5Click));
    connect(Button6, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button6Click));
}

void TFotazka::bindControls()
{
    DBMemo1->setDataSource(DataSource1);
    DBMemo1->setDataField(schema::otazka);
    DBEdit1->setDataSource(DataSource1);
    DBEdit1->setDataField(schema::ano);
    DBEdit2->setDataSource(DataSource1);
    DBEdit2->setDataField(schema::ne);
    DBCheckBox1->setDataSource(DataSource1);
    DBCheckBox1->setDataField(schema::volatLekare);
    DBCheckBox1->setValueChecked(schema::flagYes);
    DBCheckBox1->setValueUnchecked(schema::flagNo);

    DataSource12->setDataSet(FDQuery12);
    DBGrid1->setOptions(ui::DBGrid::dgTitles | ui::DBGrid::dgIndicator | ui::DBGrid::dgColumnResize |
                        ui::DBGrid::dgColLines | ui::DBGrid::dgRowLines | ui::DBGrid::dgTabs | ui::DBGrid::dgRowSelect |
                        ui::DBGrid::dgAlwaysShowSelection | ui::DBGrid::dgConfirmDelete | ui::DBGrid::dgCancelOnExit |
                        ui::DBGrid::dgTitleClick | ui::DBGrid::dgTitleHotTrack);
    DBGrid1->setDataSource(DataSource12);
    DBGrid1->setDeleteCheck([this] { return EntryChecks::confirmDeleteLinked(*FDQuery12->connection(), *FDQuery12); });
    DBGrid1->setColumns(
        {ui::GridColumn{schema::id, 30, {}}, ui::GridColumn{schema::otazka, 400, QStringLiteral("Odpověď")}});

    // Ids grow past what 30 pixels show; the column widens to the widest id in view, and starts anew
    // at its own width whenever the list is read again.
    QAbstractItemModel* answersModel = DBGrid1->model();
    connect(answersModel, &QAbstractItemModel::modelReset, this, &TFotazka::fitIdColumn);
    connect(answersModel, &QAbstractItemModel::rowsInserted, this, &TFotazka::fitIdColumn);
    connect(answersModel, &QAbstractItemModel::dataChanged, this, &TFotazka::fitIdColumn);
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFotazka::fitIdColumn);

    // The answers list is read as soon as the editor exists; with no open connection this fails
    // and ends start-up.
    FDQuery12->SQL().Add(schema::selectAll());
    FDQuery12->SQL().Add(QStringLiteral("order by ") + schema::id);
    // Read in pages, the list leaves the connection free for the main list at start-up, and locating
    // an answer by its id reads only the rows up to it.
    FDQuery12->setPagingKey(schema::pagingKey);
    FDQuery12->Open();

    // F5 reads the answers and the link texts again, as the main window's F5 reads its list.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, ui::handler(this, &TFotazka::readAnswersAgain));
    // Esc is "Zpět", Ctrl+S "Uložit".
    setEscapeButton(Button2);
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, ui::handler(this, &TFotazka::Button1Click));
}

TFotazka::~TFotazka() = default;

db::Query& TFotazka::row() const
{
    db::Query* list = DataSource1->DataSet();
    if (!list)
        throw db::Error(QStringLiteral("The editor has no row to edit: DataSource1 names no list"));
    return *list;
}

void TFotazka::fitIdColumn()
{
    // Qt's own measure of the rows in view (all read rows, up to a limit, while hidden), padding and
    // grid line included.
    const int needed = static_cast<QAbstractItemView*>(DBGrid1)->sizeHintForColumn(0);
    if (needed > DBGrid1->columnWidth(0))
        DBGrid1->setColumnWidth(0, needed);
}

void TFotazka::showEvent(QShowEvent* event)
{
    ui::ModalForm::showEvent(event);
    // Centred once its frame is known; later shows keep where the user put it, within the screen,
    // whose size or scale may have changed meanwhile.
    if (!event->spontaneous() && !std::exchange(m_placed, true))
        ui::ScreenFit::fit(this, size(), ui::ScreenFit::Placement::Centre);
    else
        ui::ScreenFit::keepInside(this);
}

void TFotazka::FormShow()
{
    // Each show starts at the text, whatever had the focus when the editor last closed: left on
    // "Uložit", the next "Přidat" and Enter would store an empty entry.
    DBMemo1->setFocus(Qt::OtherFocusReason);
    describeEntry();
    ui::BusyCursor busy;
    // The answers and the link texts as they are stored now: the list read at start-up, or at an
    // earlier show, may hold entries deleted or changed since.
    if (FDQuery12->Active())
        FDQuery12->Refresh();
    else
        FDQuery12->Open();
    showLinkTexts();
}

void TFotazka::readAnswersAgain()
{
    ui::BusyCursor busy;
    FDQuery12->Refresh();
    showLinkTexts();
}

void TFotazka::showLinkTexts()
{
    if (FDQuery12->Locate(schema::id, row().FieldByName(schema::ano).AsInteger()))
        Memo1->setPlainText(FDQuery12->FieldByName(schema::otazka).AsString());
    else
        Memo1->clear();
    if (FDQuery12->Locate(schema::id, row().FieldByName(schema::ne).AsInteger()))
        Memo2->setPlainText(FDQuery12->FieldByName(schema::otazka).AsString());
    else
        Memo2->clear();
}

void TFotazka::describeEntry()
{
    // The caption stays as it is; a screen reader is told which entry is open.
    db::Query& edited = row();
    const QString entry = edited.state() == db::Query::State::Insert ? QStringLiteral("nová položka")
                                                                     : edited.FieldByName(schema::id).AsString();
    const QString description = windowTitle() + QStringLiteral(" – ") + entry;
    setAccessibleDescription(description);
    DBMemo1->setAccessibleDescription(description);
}

void TFotazka::FormClose()
{
    FDQuery12->Close();
}

void TFotazka::setLink(const QString& field, const QString& question, QPlainTextEdit* memo)
{
    const QString answer = FDQuery12->FieldByName(schema::otazka).AsString();
    const QString text = question + QLatin1Char('\r') + QStringLiteral("na: ") + xProcs::strLeft(answer, 200);
    // OK only changes the row, which "Uložit" still writes: Enter takes it.
    if (ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel, 0, {}, ui::mbOK) != ui::mrOk)
        return;
    row().FieldByName(field).setAsInteger(FDQuery12->FieldByName(schema::id).AsInteger());
    memo->setPlainText(answer);
}

void TFotazka::Button3Click()
{
    setLink(schema::ano, QStringLiteral("změnit odpověď ANO ?"), Memo1);
}

void TFotazka::Button4Click()
{
    setLink(schema::ne, QStringLiteral("změnit odpověď NE ?"), Memo2);
}

void TFotazka::Button5Click()
{
    // The search dialog is given its column in lower case.
    Fhledat->sloup = QString(schema::otazka).toLower();
    Fhledat->setWindowTitle(QStringLiteral("    vyhledat v odpovědích"));
    Fhledat->ShowModal();
    // The dialog reads the table later than this list was read: an entry another user added since is
    // found by reading the list again. One deleted meanwhile is reported, and the selection stays.
    if (!Fhledat->vyhl.isEmpty() && !FDQuery12->locateReading(schema::id, Fhledat->vyhl))
        ui::MessageDlg(EntryChecks::goneText(Fhledat->vyhl), ui::MsgDlgType::Information, ui::mbOK);
}

void TFotazka::Button6Click()
{
    TFhistorie historie(FDQuery12->connection(), this);
    historie.ShowFor(row().FieldByName(schema::id).AsString().toLongLong(), &row());
    if (historie.restored())
        showLinkTexts();
}

void TFotazka::Button1Click()
{
    // An entry without a text is most often "Uložit" pressed too early.
    if (row().FieldByName(schema::otazka).AsString().trimmed().isEmpty() &&
        ui::MessageDlg(QStringLiteral("Položka nemá žádný text. Přesto ji uložit?"), ui::MsgDlgType::Confirmation,
                       ui::mbOK | ui::mbCancel) != ui::mrOk)
        return;
    // Another user changed or deleted the entry meanwhile: the editor closes only once the row is written
    // or the user dropped it.
    using Outcome = ui::ConflictWindow::Outcome;
    const Outcome outcome = ui::ConflictWindow::save([this] { row().Post(); });
    if (outcome == Outcome::Written || outcome == Outcome::Dropped)
        Close();
}

void TFotazka::Button2Click()
{
    if (PendingEdit::holdsChanges(row())) {
        switch (PendingEdit::ask(row())) {
        case PendingEdit::Answer::Save:
            Button1Click();
            return;
        case PendingEdit::Answer::Drop:
            break;
        case PendingEdit::Answer::Stay:
            return;
        }
    }
    row().Cancel();
    Close();
}
