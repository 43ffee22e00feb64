/*
 * Lists the kept versions of one entry and puts a chosen one back. ShowFor turns away an entry
 * without history, then load reads the versions into m_versions and adds one list row for each in
 * the same order, so a row's index is also the index of its version. Selecting a row makes
 * showSelected compare that version with the next, older one and decide whether it may be
 * restored. Button1Click either fills the editor's pending row and closes, or writes through
 * tree::EntryRow and loads the list again.
 */
#include "windows/historie.h"

#include "db/Field.h"
#include "db/Query.h"
#include "db/RowGone.h"
#include "history/EntryHistory.h"
#include "schema/Schema.h"
#include "text/xProcs.h"
#include "tree/EntryRow.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// An invalid time gives an empty string.
QString shownTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Cuts at the first line break and then to 200 characters, so the list gets one short line; the
// full text is shown in the grid.
QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).left(200);
}

// The version's column that holds the link.
int linkVersionColumn(tree::Link link)
{
    // entryOf reads columns 0 and 1 as animal and text and column 5 as doctor; the links lie
    // between them, so the link with value 0 is in column 2. The order of tree::Link and that of
    // the version's columns must change together.
    return 2 + int(link);
}

// The values of the row `list` holds as current, as a version, for comparing with the kept versions.
history::Version rowAsVersion(db::Query& list)
{
    // Only the values are filled in, not the id, times or flags, so the result serves for
    // comparing columns and not for entryOf, which copies the id.
    history::Version row;
    for (int c = 0; c < history::Version::ColumnCount; ++c)
        row.values[std::size_t(c)] = list.FieldByName(history::Version::columnName(c)).AsString();
    return row;
}

// A version's values as the tree's windows hold an entry.
tree::Entry entryOf(const history::Version& version)
{
    tree::Entry e;
    e.id = version.id;
    e.animal = version.shown(0);
    e.text = version.shown(1);
    // toLongLong gives 0 for empty text as well as for "0", so the entry no longer tells a null
    // link from a zero one. Button1Click passes that difference to restore separately.
    for (tree::Link link : tree::allLinks)
        e.links[int(link)] = version.shown(linkVersionColumn(link)).toLongLong();
    e.doctor = version.shown(5);
    return e;
}

QString columnNames(const std::vector<int>& columns)
{
    QStringList names;
    for (int c : columns)
        names << history::Version::columnName(c);
    return names.join(QStringLiteral(", "));
}

} // namespace

TFhistorie::TFhistorie(db::Connection* connection, QWidget* parent) : ui::ModalForm(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Fhistorie"));
    setWindowTitle(QStringLiteral("Historie"));
    resize(1000, 600);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 8, 980, 20);
    Label1->setTextFormat(Qt::PlainText);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    // One height fits all rows because firstLine leaves no line break in the entry's text.
    ListView1->setUniformRowHeights(true);
    ListView1->setHeaderLabels({QStringLiteral("Zapsáno"), QStringLiteral("Nahrazeno"), QStringLiteral("Změny"),
                                QStringLiteral("Otázka / odpověď")});
    ListView1->setGeometry(10, 32, 980, 230);
    ListView1->setColumnWidth(ColWritten, 140);
    ListView1->setColumnWidth(ColReplaced, 200);
    ListView1->setColumnWidth(ColChanged, 200);
    ListView1->setAccessibleName(QStringLiteral("Verze položky, nejnovější první"));

    // One row for each column of a version; the three grid columns follow GridColumn, and
    // showSelected fills them by the numbers 0 to 2.
    StringGrid1 = new QTableWidget(history::Version::ColumnCount, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Sloupec"), QStringLiteral("Tato verze"), QStringLiteral("Verze před ní")});
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setWordWrap(true);
    StringGrid1->setGeometry(10, 270, 980, 280);
    StringGrid1->setColumnWidth(GridName, 160);
    StringGrid1->horizontalHeader()->setSectionResizeMode(GridValue, QHeaderView::Stretch);
    StringGrid1->horizontalHeader()->setSectionResizeMode(GridBefore, QHeaderView::Stretch);
    StringGrid1->setAccessibleName(QStringLiteral("Hodnoty vybrané verze a verze před ní; změněné jsou označeny"));

    Button1 = new ui::Button(QStringLiteral("Obnovit tuto verzi"), this);
    Button1->setGeometry(10, 562, 140, 25);
    Button2 = new ui::Button(QStringLiteral("Zavřít"), this);
    Button2->setGeometry(905, 562, 85, 25);

    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { showSelected(); });
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFhistorie::Button1Click));
    connect(Button2, &QPushButton::clicked, this, [this] { Close(); });
}

TFhistorie::~TFhistorie() = default;

bool TFhistorie::historyKept(history::EntryHistory& history)
{
    if (history.versioned())
        return true;
    ui::MessageDlg(QStringLiteral("Server historii změn tabulky %1 nevede, a tak ji nelze ukázat.\n"
                                  "Správce ji zapne příkazem: pawdesk --enable-history")
                       .arg(schema::table),
                   ui::MsgDlgType::Information, ui::mbOK);
    return false;
}

void TFhistorie::ShowFor(qint64 id, db::Query* pendingRow)
{
    // Id 0 means an entry not stored yet, so this is settled before the history is opened.
    if (id == 0) {
        ui::MessageDlg(QStringLiteral("Nová položka ještě nemá historii."), ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    history::EntryHistory history(*m_connection);
    if (!historyKept(history))
        return;
    // Set before load, whose call of showSelected reads it to enable the button. The row is only
    // borrowed and must outlive the modal window, as Button1Click writes into it.
    m_pendingRow = pendingRow;
    load(id);
    ShowModal();
}

void TFhistorie::load(qint64 id)
{
    ui::BusyCursor busy;
    m_id = id;
    m_versions = history::EntryHistory(*m_connection).versions(id);
    const auto count = qint64(m_versions.size());
    // Czech has one form for one and for two to four, another from five up: 1 verze, 3 verze, 5
    // verzí.
    Label1->setText(QStringLiteral("Položka %1: %2, nejnovější první")
                        .arg(id)
                        .arg(xProcs::czechPlural(count, QStringLiteral("%1 verze"), QStringLiteral("%1 verze"),
                                                 QStringLiteral("%1 verzí"))));
    setWindowTitle(QStringLiteral("Historie položky %1").arg(id));

    ListView1->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(m_versions.size()));
    for (std::size_t i = 0; i < m_versions.size(); ++i) {
        const history::Version& v = m_versions[i];
        auto* item = new QTreeWidgetItem;
        item->setText(ColWritten, shownTime(v.written));
        item->setText(ColReplaced, v.current   ? QStringLiteral("platí")
                                   : v.deleted ? QStringLiteral("smazáno ") + shownTime(v.replaced)
                                               : shownTime(v.replaced));
        // The deleted flag sits on the version that the deletion ended. With a current version 0,
        // a deleted version 1 and an oldest version 2, row 0 reads as restored, row 1 shows its
        // deletion time and its changes from version 2, and row 2 is marked as the oldest.
        if (i + 1 < m_versions.size() && m_versions[i + 1].deleted) {
            // The entry's restore: it began with the values it was deleted with.
            item->setText(ColChanged, QStringLiteral("obnovena po smazání"));
        } else if (i + 1 < m_versions.size()) {
            const auto changed = v.changedFrom(m_versions[i + 1]);
            item->setText(ColChanged, changed.empty() ? QStringLiteral("beze změny") : columnNames(changed));
        } else {
            item->setText(ColChanged, QStringLiteral("nejstarší verze"));
        }
        item->setText(ColText, firstLine(v.shown(1)));
        items << item;
    }
    ListView1->addTopLevelItems(items);
    if (!items.isEmpty())
        ListView1->setCurrentItem(items.front());
    // With no versions no item becomes current, so this call is what blanks the grid and disables
    // the button.
    showSelected();
}

int TFhistorie::selectedIndex() const
{
    QTreeWidgetItem* item = ListView1->currentItem();
    return item ? ListView1->indexOfTopLevelItem(item) : -1;
}

void TFhistorie::showSelected()
{
    const int i = selectedIndex();
    const history::Version* version = i >= 0 ? &m_versions[std::size_t(i)] : nullptr;
    // Null for the oldest version: the third column then stays blank and nothing is marked as
    // changed.
    const history::Version* before =
        i >= 0 && std::size_t(i) + 1 < m_versions.size() ? &m_versions[std::size_t(i) + 1] : nullptr;
    const std::vector<int> changed = version && before ? version->changedFrom(*before) : std::vector<int>{};
    for (int c = 0; c < history::Version::ColumnCount; ++c) {
        const bool marked = std::find(changed.begin(), changed.end(), c) != changed.end();
        const QString name = history::Version::columnName(c);
        const QString cells[] = {marked ? name + QStringLiteral(" – změněno") : name,
                                 version ? version->shown(c) : QString(), before ? before->shown(c) : QString()};
        for (int g = 0; g < 3; ++g) {
            auto* cell = new QTableWidgetItem(cells[g]);
            if (marked) {
                QFont font = cell->font();
                font.setBold(true);
                cell->setFont(font);
                cell->setBackground(QColor(255, 228, 160));
            }
            // The table owns its cells and deletes the one replaced, so fresh cells can be set at
            // each selection.
            StringGrid1->setItem(c, g, cell);
        }
    }
    StringGrid1->resizeRowsToContents();
    // The current version is what the entry holds already; a deleted entry comes back through
    // "Smazané položky".
    Button1->setEnabled(version && !version->current && !(m_versions.front().deleted && !m_pendingRow));
}

void TFhistorie::Button1Click()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    const history::Version chosen = m_versions[std::size_t(i)];
    const QString when = shownTime(chosen.written);

    if (m_pendingRow) {
        // The editor's row: the values go into it, and its "Uložit" writes them.
        const auto changed = chosen.changedFrom(rowAsVersion(*m_pendingRow));
        // The differences were worked out before the first write, so filling one column can't
        // affect which others are written. A null value goes in as a null string.
        for (int c : changed)
            m_pendingRow->setCurrentText(m_pendingRow->fieldIndex(history::Version::columnName(c)),
                                         chosen.values[std::size_t(c)].value_or(QString()));
        // Stays false when the row already held the chosen values, though the window closes either
        // way.
        m_restored = !changed.empty();
        Close();
        return;
    }

    // The window shows the entry as its newest version: the restore is written against that, so that a
    // change another user made since the window read it is shown, never overwritten unseen.
    const history::Version& shown = m_versions.front();
    if (!shown.current) {
        ui::MessageDlg(
            QStringLiteral("Položka %1 už v databázi není. Smazanou položku vrátí „Smazané položky“.").arg(m_id),
            ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    // Compared with the newest version, not with the older neighbour that the grid marks against.
    // If a text went from X to Y and back to X, choosing the oldest version finds nothing to
    // write, while choosing the middle one lists the text column.
    const auto changed = chosen.changedFrom(shown);
    if (changed.empty()) {
        ui::MessageDlg(QStringLiteral("Položka %1 už má hodnoty verze z %2.").arg(m_id).arg(when),
                       ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    if (ui::MessageDlg(QStringLiteral("Zapsat do položky %1 hodnoty verze z %2?\nZmění se: %3")
                           .arg(QString::number(m_id), when, columnNames(changed)),
                       ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
        return;
    using Outcome = ui::ConflictWindow::Outcome;
    Outcome outcome = Outcome::Kept;
    try {
        // Declared outside the save calls because the second one posts what the first left pending
        // in this same row.
        tree::EntryRow row(*m_connection, m_id);
        row.saw(entryOf(shown));
        // An empty link goes back in the form the version kept it: null or 0.
        outcome = ui::ConflictWindow::save([&] {
            // The test asks whether the version holds a value at all, not what it is: a kept value
            // gives "0", a null one a null string.
            row.restore(entryOf(chosen), [&](tree::Link link) {
                return chosen.values[std::size_t(linkVersionColumn(link))] ? QStringLiteral("0") : QString();
            });
        });
        // The other user's values taken over, the version's other columns are written, as leaving the
        // row in the grid writes them.
        if (outcome == Outcome::TookTheirs)
            outcome = ui::ConflictWindow::save([&] { row.postPending(); });
    } catch (const db::RowGone& gone) {
        // The try block spans the row's construction and both saves, so a RowGone leaving any of
        // them is decided here.
        outcome = ui::ConflictWindow::decide(gone);
    }
    // Only ever set here, so an earlier restore still counts after a later attempt that wrote
    // nothing.
    if (outcome == Outcome::Written)
        m_restored = true;
    // Runs whatever the outcome, as the stored entry may differ from the list by now. It replaces
    // m_versions, so the reference shown must not be used after it.
    load(m_id);
}
