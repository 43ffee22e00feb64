#include "windows/hledat.h"

#include "db/Identifier.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "ui/AutoSelectEdit.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

TFhledat* Fhledat = nullptr;

TFhledat::TFhledat(db::Connection* connection, QWidget* parent)
    : ui::ModalForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      DataSource1(new ui::DataSource(this)), DBGrid1(new ui::DBGrid(this)), Edit1(new ui::AutoSelectEdit(this)),
      Timer1(new QTimer(this)), Label1(new QLabel(QStringLiteral("Vyhledat frázi v názvu"), this)),
      Button1(new ui::Button(QStringLiteral("převzít"), this)), Button2(new ui::Button(QStringLiteral("storno"), this)),
      FDQuery2(new db::Query(connection, this))
{
    setObjectName(QStringLiteral("Fhledat"));
    resize(557, 331);
    setSizeGripEnabled(true);

    Label1->setGeometry(17, 27, 107, 13);
    Edit1->setGeometry(152, 24, 397, 21);
    DBGrid1->setGeometry(17, 51, 529, 230);
    Button1->setGeometry(304, 298, 115, 25);
    Button2->setGeometry(425, 298, 115, 25);

    DataSource1->setDataSet(FDQuery2);
    DBGrid1->setOptions({});
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({ui::GridColumn{QStringLiteral("nazev"), 500, {}}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);

    Timer1->setInterval(500);
    Timer1->setSingleShot(false);

    FDQuery2->setOnFilterRecord([this](db::Query& q, bool& accept) { FDQuery2FilterRecord(q, accept); });
    // The server sorts and sends only rows that may hold the phrase, a page at a time; the filter
    // still decides on every row.
    FDQuery2->setServerFilter([this] { return m_search ? m_search->condition(Edit1->text()) : QString(); });
    FDQuery2->setPagingKey(schema::pagingKey);

    // What a screen reader says for each control that takes the focus.
    Label1->setBuddy(Edit1);
    Edit1->setAccessibleName(QStringLiteral("Vyhledat frázi v názvu"));
    DBGrid1->setAccessibleName(QStringLiteral("Nalezené texty"));
    Button1->setAccessibleName(Button1->text());
    Button2->setAccessibleName(Button2->text());

    setTabOrder(DBGrid1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);

    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, ui::handler(this, &TFhledat::Edit1Change));
    connect(Timer1, &QTimer::timeout, this, ui::handler(this, &TFhledat::Timer1Timer));
    connect(DBGrid1, &ui::DBGrid::dblClick, this, ui::handler(this, &TFhledat::DBGrid1DblClick));
    setModalButton(Button1, ui::mrOk, [this] { Button1Click(); });
    setModalButton(Button2, ui::mrCancel);
}

TFhledat::~TFhledat() = default;

bool TFhledat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab moves the focus on and never reaches the edit; a held key repeats its press alone.
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            if (event->type() == QEvent::KeyPress)
                ui::handler(this, &TFhledat::Edit1KeyDown)();
            else if (!key->isAutoRepeat())
                ui::handler(this, &TFhledat::Edit1KeyUp)();
        }
    }
    return ui::ModalForm::eventFilter(watched, event);
}

void TFhledat::FormShow()
{
    FDQuery2->Close();
    m_search.emplace(*FDQuery2->connection(), sloup);
    FDQuery2->SQL().Clear();
    FDQuery2->SQL().Add(QStringLiteral("select ") + schema::id + QStringLiteral(", ") + db::quoteIdentifier(sloup) +
                        QStringLiteral(" as nazev from ") + schema::table + QStringLiteral("  order by ") +
                        db::quoteIdentifier(sloup));
    // Filtering is on before the rows are read, so that the server leaves out the rows that cannot
    // pass; the list holds the same rows as when every row is read first and filtered after.
    FDQuery2->setFiltered(true);
    try {
        ui::BusyCursor busy;
        FDQuery2->Open();
    } catch (...) {
        FDQuery2->setFiltered(false);
        throw;
    }
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TFhledat::FormClose()
{
    FDQuery2->Close();
    FDQuery2->setFiltered(false);
}

void TFhledat::Edit1KeyDown()
{
    Timer1->stop();
}

void TFhledat::Edit1KeyUp()
{
    // A running countdown goes on from its own start.
    if (!Timer1->isActive())
        Timer1->start();
}

// A changed text refreshes nothing by itself (a paste with the mouse waits for the next key); the
// handler is the edit's change event all the same.
void TFhledat::Edit1Change() {}

void TFhledat::Timer1Timer()
{
    Timer1->stop();
    // The countdown may end after the dialog closed, or after its list failed to open: then there
    // is no list to read again.
    if (!FDQuery2->Active())
        return;
    ui::BusyCursor busy;
    FDQuery2->Refresh();
}

void TFhledat::FDQuery2FilterRecord(db::Query& dataSet, bool& accept)
{
    accept = PhraseSearch::accepts(Edit1->text(), dataSet.FieldByName(QStringLiteral("nazev")).AsString());
}

void TFhledat::Button1Click()
{
    vyhl = FDQuery2->Active() && FDQuery2->RecNo() >= 0 ? FDQuery2->FieldByName(schema::id).AsString() : QString();
}

void TFhledat::DBGrid1DblClick()
{
    Button1->click();
}
