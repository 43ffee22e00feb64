/*
 * Shows the deleted entries in a modal list and puts a chosen one back. ShowList stops when no
 * history is kept; otherwise load reads the entries and the window opens. Button1Click restores
 * the selected entry, and both a success and an "already restored" answer end in a new load, so
 * the list follows the database. Rows and m_entries are filled together in one order, and a row's
 * position is its index there.
 */
#include "windows/smazane.h"

#include "history/AlreadyRestored.h"
#include "history/EntryHistory.h"
#include "history/IdTaken.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "windows/historie.h"

#include <QTreeWidget>

TFsmazane::TFsmazane(db::Connection* connection, QWidget* parent) : ui::ModalForm(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Fsmazane"));
    setWindowTitle(QStringLiteral("Smazané položky"));
    resize(900, 480);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setHeaderLabels(
        {QStringLiteral("id"), QStringLiteral("Smazáno"), QStringLiteral("Zvíře"), QStringLiteral("Otázka / odpověď")});
    ListView1->setGeometry(0, 0, 900, 430);
    ListView1->setColumnWidth(ColId, 70);
    ListView1->setColumnWidth(ColDeleted, 140);
    ListView1->setColumnWidth(ColAnimal, 80);
    ListView1->setAccessibleName(QStringLiteral("Smazané položky, naposledy smazaná první"));

    Button1 = new ui::Button(QStringLiteral("Obnovit"), this);
    Button1->setGeometry(25, 442, 75, 25);
    Button2 = new ui::Button(QStringLiteral("Zavřít"), this);
    Button2->setGeometry(800, 442, 75, 25);

    connect(ListView1, &QTreeWidget::itemActivated, this, ui::handler(this, &TFsmazane::Button1Click));
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFsmazane::Button1Click));
    connect(Button2, &QPushButton::clicked, this, [this] { Close(); });
}

TFsmazane::~TFsmazane() = default;

void TFsmazane::ShowList()
{
    history::EntryHistory history(*m_connection);
    if (!TFhistorie::historyKept(history))
        return;
    load();
    ShowModal();
}

void TFsmazane::load()
{
    ui::BusyCursor busy;
    m_entries = history::EntryHistory(*m_connection).deleted();
    ListView1->clear();
    QList<QTreeWidgetItem*> items;
    for (const history::Version& v : m_entries) {
        auto* item = new QTreeWidgetItem;
        item->setText(ColId, QString::number(v.id));
        item->setText(ColDeleted, v.replaced.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        item->setText(ColAnimal, v.shown(0));
        // Only the first line of the text is shown, cut to 200 characters, which suits the uniform
        // row heights set in the constructor.
        item->setText(ColText, v.shown(1).section(QLatin1Char('\n'), 0, 0).left(200));
        items << item;
    }
    ListView1->addTopLevelItems(items);
    if (!items.isEmpty())
        ListView1->setCurrentItem(items.front());
    Button1->setEnabled(!items.isEmpty());
}

void TFsmazane::Button1Click()
{
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item)
        return;
    // The row's position is the index into m_entries, so sorting the list or filling it apart from
    // load() would restore the wrong entry. The version is copied, so it does not depend on
    // m_entries while a message is open.
    const history::Version last = m_entries[std::size_t(ListView1->indexOfTopLevelItem(item))];
    history::EntryHistory history(*m_connection);
    qint64 id = 0;
    // The inner try deals with a taken id, the outer one with AlreadyRestored from either attempt.
    // Say the entry had id 42 and another holds it now: the first call throws IdTaken, the user
    // agrees, and the second call returns a new id, say 97, which is told and recorded. On Cancel
    // nothing is restored and the list stays as it is.
    try {
        try {
            id = history.restoreDeleted(last, true);
        } catch (const history::IdTaken&) {
            if (ui::MessageDlg(QStringLiteral("Id %1 má nyní jiná položka. Obnovit smazanou položku pod novým id?\n"
                                              "Odkazy na id %1 povedou dál na tu jinou položku.")
                                   .arg(last.id),
                               ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
                return;
            id = history.restoreDeleted(last, false);
            ui::MessageDlg(QStringLiteral("Položka je obnovena pod id %1.").arg(id), ui::MsgDlgType::Information,
                           ui::mbOK);
        }
    } catch (const history::AlreadyRestored& e) {
        // Another user (or this one, in another window) was first: the list read before that restore.
        ui::MessageDlg(e.there() ? QStringLiteral("Smazaná položka %1 už je obnovena, pod id %2. Znovu se neobnoví.")
                                       .arg(last.id)
                                       .arg(e.id())
                                 : QStringLiteral("Smazaná položka %1 už byla obnovena, pod id %2, a ta je od té doby "
                                                  "znovu smazána. Znovu se neobnoví.")
                                       .arg(last.id)
                                       .arg(e.id()),
                       ui::MsgDlgType::Information, ui::mbOK);
        // The list is out of date, so it is read again. The id is not recorded, as this window did
        // not restore the entry.
        load();
        return;
    }
    // Recorded before the reload, so that a failing load() does not lose the id of an entry
    // already restored.
    m_restoredIds.push_back(id);
    load();
}
