#include "windows/otazka.h"

#include "db/Error.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "text/xProcs.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/DBCheckBox.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "ui/Panel.h"
#include "windows/hledat.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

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
    return memo;
}
// What a screen reader says for each control that takes the focus. The link fields and the memos
// beside them say which link they show: "Ano" and "Ne" alone are the buttons.
void nameForScreenReaders(TFotazka& f)
{
    f.Panel2Caption->setAccessibleName(QStringLiteral("Odpovědi"));
    for (QPushButton* button : {f.Button5, f.Button1, f.Button2, f.Button3, f.Button4})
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
    setFixedSize(1294, 439);
    createControls();
    bindControls();
    nameForScreenReaders(*this);
}

void TFotazka::createControls()
{
    // Created in tab order: the answers side first, then the entry's controls.
    Panel1 = new ui::Panel(QStringLiteral("Panel1"), this, QRect(750, 0, 544, 439));
    Panel2 = new ui::Panel(QStringLiteral("Panel2"), Panel1, QRect(1, 1, 542, 41));
    Panel2Caption = new QLabel(QStringLiteral("O D P O V Ě D I"), Panel2);
    Panel2Caption->setAlignment(Qt::AlignCenter);
    Panel2Caption->setGeometry(0, 0, 542, 41);
    Button5 = new ui::Button(QStringLiteral("Vyhledat"), Panel2);
    Button5->setGeometry(45, 10, 75, 25);
    DBGrid1 = new ui::DBGrid(Panel1);
    DBGrid1->setGeometry(1, 42, 542, 396);

    Panel3 = new ui::Panel(QStringLiteral("Panel3"), this, QRect(0, 0, 750, 439));
    Button1 = new ui::Button(QStringLiteral("Uložit"), Panel3);
    Button1->setGeometry(25, 380, 75, 25);
    Button2 = new ui::Button(QStringLiteral("Zpět"), Panel3);
    Button2->setGeometry(115, 380, 75, 25);
    Button3 = new ui::Button(QStringLiteral("Ano"), Panel3);
    Button3->setGeometry(380, 25, 51, 25);
    Button4 = new ui::Button(QStringLiteral("Ne"), Panel3);
    Button4->setGeometry(380, 180, 51, 25);
    DBEdit1 = new ui::DBEdit(Panel3);
    DBEdit1->setGeometry(380, 56, 51, 21);
    DBEdit1->setReadOnly(true);
    DBEdit2 = new ui::DBEdit(Panel3);
    DBEdit2->setGeometry(380, 211, 51, 21);
    DBEdit2->setReadOnly(true);
    DBCheckBox1 = new ui::DBCheckBox(QStringLiteral("volat lékaře"), Panel3);
    DBCheckBox1->setGeometry(380, 334, 111, 17);
    QFont flagFont = DBCheckBox1->font();
    flagFont.setPixelSize(16);
    DBCheckBox1->setFont(flagFont);
    // Where the face runs wider than the one the window was laid out for, the caption still shows whole.
    DBCheckBox1->resize(qMax(111, DBCheckBox1->sizeHint().width()), qMax(17, DBCheckBox1->sizeHint().height()));
    DBMemo1 = new ui::DBMemo(Panel3);
    DBMemo1->setGeometry(25, 25, 321, 326);
    Memo1 = makeMemo(Panel3);
    Memo1->setGeometry(440, 25, 250, 139);
    Memo2 = makeMemo(Panel3);
    Memo2->setGeometry(440, 180, 250, 139);

    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button1Click));
    connect(Button2, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button2Click));
    connect(Button3, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button3Click));
    connect(Button4, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button4Click));
    connect(Button5, &QPushButton::clicked, this, ui::handler(this, &TFotazka::Button5Click));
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

void TFotazka::FormShow()
{
    ui::BusyCursor busy;
    FDQuery12->Open();
    if (FDQuery12->Locate(schema::id, row().FieldByName(schema::ano).AsInteger()))
        Memo1->setPlainText(FDQuery12->FieldByName(schema::otazka).AsString());
    else
        Memo1->clear();
    if (FDQuery12->Locate(schema::id, row().FieldByName(schema::ne).AsInteger()))
        Memo2->setPlainText(FDQuery12->FieldByName(schema::otazka).AsString());
    else
        Memo2->clear();
}

void TFotazka::FormClose()
{
    FDQuery12->Close();
}

void TFotazka::setLink(const QString& field, const QString& question, QPlainTextEdit* memo)
{
    const QString answer = FDQuery12->FieldByName(schema::otazka).AsString();
    const QString text = question + QLatin1Char('\r') + QStringLiteral("na: ") + xProcs::strLeft(answer, 200);
    if (ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel, 0) != ui::mrOk)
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
    if (!Fhledat->vyhl.isEmpty())
        FDQuery12->Locate(schema::id, Fhledat->vyhl);
}

void TFotazka::Button1Click()
{
    row().Post();
    Close();
}

void TFotazka::Button2Click()
{
    row().Cancel();
    Close();
}
