/*
 * Guards the links between entries against changes by other users, with static functions that keep
 * no state. Before a deletion, confirmDeleteLinked() looks up who links to the row and leaves the
 * decision to the user; while a cell is edited, checkCell() refuses a bad value by throwing
 * std::runtime_error with a text meant for the user. Both ask the database at that moment instead
 * of relying on the rows a list has loaded.
 */
#include "windows/EntryChecks.h"

#include "db/Field.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "tree/EntryReader.h"
#include "tree/Referrers.h"
#include "ui/MessageBoxes.h"

#include <stdexcept>

QString EntryChecks::goneText(const QVariant& id)
{
    return QStringLiteral("Položka %1 už neexistuje: jiný uživatel ji mezitím smazal.").arg(id.toString());
}

bool EntryChecks::confirmDeleteLinked(db::Connection& connection, db::Query& list)
{
    // A row without a usable number gives 0, which stands for no link, so nothing can refer to it
    // and no question is needed.
    const qint64 id = list.FieldByName(schema::id).AsString().toLongLong();
    if (id == 0)
        return true;
    const tree::Referrers referrers = tree::findReferrers(connection, id);
    if (referrers.total == 0)
        return true;
    QString text = QStringLiteral("Na položku %1 odkazují jiné položky (%2):\n").arg(id).arg(referrers.total);
    for (const tree::Referrer& r : referrers.first) {
        QString start = r.text.simplified();
        // Long texts are cut to 60 UTF-16 units and an ellipsis. If the 60th is the first half of
        // a surrogate pair, the cut falls one earlier, at 59, so that no character is split.
        if (start.size() > 60)
            start = start.left(start.at(59).isHighSurrogate() ? 59 : 60) + QChar(0x2026);
        text += QStringLiteral("\n%1 – %2").arg(r.id).arg(start);
    }
    // The list may hold fewer referrers than the total: with 12 in all and 10 listed, the line
    // speaks of 2 more.
    if (const qint64 more = referrers.total - referrers.first.size(); more > 0)
        text += QStringLiteral("\n… a %1 dalších").arg(more);
    text += QStringLiteral("\n\nPo smazání povedou jejich odkazy na neexistující položku. Smazat ji přesto?");
    return ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) == ui::mrOk;
}

void EntryChecks::checkCell(db::Connection& connection, const QString& field, const QString& text)
{
    // Field names are compared without regard to case; a field other than the three links and the
    // doctor flag passes unchecked.
    const auto is = [&](QLatin1String name) { return field.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(schema::ano) || is(schema::ne) || is(schema::nevim)) {
        bool number = false;
        const qint64 id = text.trimmed().toLongLong(&number);
        // Empty and 0 are no link; what is no number the list refuses itself.
        if (!number || id == 0)
            return;
        if (tree::EntryReader(connection).read({id}).empty())
            throw std::runtime_error(QStringLiteral("Odkaz %1 = %2 nevede na žádnou položku: zadejte číslo "
                                                    "existující položky, nebo nechte odkaz prázdný (0)")
                                         .arg(field, text.trimmed())
                                         .toStdString());
    } else if (is(schema::volatLekare)) {
        // Compared exactly as typed, without trimming, so "a" or " A" is refused.
        if (!text.isEmpty() && text != schema::flagYes && text != schema::flagNo)
            throw std::runtime_error(
                QStringLiteral("„%1“ není platná hodnota %2: zadejte A (volat lékaře), N, nebo nechte prázdné")
                    .arg(text, field)
                    .toStdString());
    }
}
