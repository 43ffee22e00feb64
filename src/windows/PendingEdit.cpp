#include "windows/PendingEdit.h"

#include "db/Field.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "ui/MessageBoxes.h"

bool PendingEdit::holdsChanges(db::Query& list)
{
    const db::Query::State state = list.state();
    if (state != db::Query::State::Insert && state != db::Query::State::Edit)
        return false;
    // Edit takes an open cell's text into the row, and leaves the row's state as it is.
    list.Edit();
    return list.Modified();
}

PendingEdit::Answer PendingEdit::ask(const db::Query& list)
{
    const QString text =
        list.state() == db::Query::State::Insert
            ? QStringLiteral("Uložit novou položku?")
            : QStringLiteral("Uložit změny položky %1?").arg(list.storedText(list.fieldIndex(schema::id)));
    // The last button is Esc's and Enter's: a reflex key keeps the window and the typed text.
    const int choice = ui::MessageBoxes::choose(
        QStringLiteral("Neuložené změny"), text, ui::MsgIcon::Question,
        {{QStringLiteral("Ano"), Save}, {QStringLiteral("Ne"), Drop}, {QStringLiteral("Zrušit"), Stay}});
    if (choice == Save)
        return Answer::Save;
    if (choice == Drop)
        return Answer::Drop;
    return Answer::Stay;
}
