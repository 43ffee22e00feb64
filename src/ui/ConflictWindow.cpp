#include "ui/ConflictWindow.h"

#include "db/DeleteConflict.h"
#include "db/RowGone.h"
#include "db/UpdateConflict.h"

#include <optional>

namespace ui {

namespace {

constexpr qsizetype ShownLength = 200;

// A value as the window quotes it: cut where it is long (the details hold it whole).
QString quoted(const std::optional<QString>& value, bool whole = false)
{
    if (!value)
        return QStringLiteral("(prázdné)");
    QString text = *value;
    if (!whole && text.size() > ShownLength) {
        qsizetype cut = ShownLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    return QStringLiteral("„%1“").arg(text);
}

QString describe(const db::UpdateConflict& conflict, bool whole)
{
    QString text;
    for (const db::UpdateConflict::Column& c : conflict.columns()) {
        text += QStringLiteral("\n\n%1\n  načteno: %2\n  jiný uživatel: %3\n  vaše: %4")
                    .arg(c.name, quoted(c.read, whole), quoted(c.theirs, whole), quoted(c.mine, whole));
    }
    return text;
}

QString yours(const db::UpdateConflict& conflict)
{
    QString text;
    for (const db::UpdateConflict::Column& c : conflict.columns())
        text += QStringLiteral("%1:\n%2\n\n").arg(c.name, c.mine.value_or(QString()));
    return text.trimmed();
}

} // namespace

bool ConflictWindow::resolve(const db::UpdateConflict& first)
{
    return decide(first) == Outcome::Written;
}

ConflictWindow::Outcome ConflictWindow::decide(const db::UpdateConflict& first)
{
    std::optional<db::UpdateConflict> conflict(first);
    for (;;) {
        const QString text =
            QStringLiteral("Položku %1 mezitím změnil jiný uživatel. Nic nebylo uloženo.").arg(conflict->key()) +
            describe(*conflict, false) +
            QStringLiteral("\n\nPřepsat: uložit vaše hodnoty.\nPřevzít: vzít hodnoty jiného uživatele (vaše zůstanou "
                           "ke zkopírování).\nZrušit: nechat položku neuloženou, jak je.");
        const int choice = MessageBoxes::choose(QStringLiteral("Změna jiného uživatele"), text, MsgIcon::Warning,
                                                {{QStringLiteral("Přepsat"), Overwrite},
                                                 {QStringLiteral("Převzít"), TakeTheirs},
                                                 {QStringLiteral("Zrušit"), Keep}},
                                                describe(*conflict, true).trimmed());
        try {
            if (choice == Overwrite) {
                conflict->overwrite();
                return Outcome::Written;
            }
            if (choice == TakeTheirs) {
                conflict->takeTheirs();
                // The user's own text stays where it can be copied.
                MessageBoxes::choose(QStringLiteral("Information"),
                                     QStringLiteral("Převzaty hodnoty jiného uživatele. Vaše hodnoty:\n\n") +
                                         yours(*conflict),
                                     MsgIcon::Information, {{QStringLiteral("OK"), mrOk}}, yours(*conflict));
                return Outcome::TookTheirs;
            }
            return Outcome::Kept;
        } catch (const db::UpdateConflict& again) {
            conflict.emplace(again);
        } catch (const db::RowGone& gone) {
            // Deleted while the user was deciding.
            return decide(gone);
        }
    }
}

ConflictWindow::Outcome ConflictWindow::decide(const db::RowGone& gone)
{
    if (!gone.pending()) {
        MessageBoxes::choose(QStringLiteral("Information"), gone.message(), MsgIcon::Information,
                             {{QStringLiteral("OK"), mrOk}});
        return Outcome::Dropped;
    }
    const int choice = MessageBoxes::choose(
        QStringLiteral("Položka smazána"),
        gone.message() +
            QStringLiteral("\n\nUložit jako novou: uložit vaše hodnoty jako novou položku.\nZahodit: zahodit vaše "
                           "změny.\nZrušit: nechat položku neuloženou, jak je."),
        MsgIcon::Warning,
        {{QStringLiteral("Uložit jako novou"), SaveAsNew},
         {QStringLiteral("Zahodit"), Discard},
         {QStringLiteral("Zrušit"), Keep}});
    if (choice == SaveAsNew) {
        gone.saveAsNew();
        return Outcome::Written;
    }
    if (choice == Discard) {
        gone.discard();
        return Outcome::Dropped;
    }
    return Outcome::Kept;
}

ConflictWindow::Outcome ConflictWindow::decide(const db::DeleteConflict& first)
{
    std::optional<db::DeleteConflict> conflict(first);
    for (;;) {
        QString text = conflict->message();
        QString details;
        for (const db::UpdateConflict::Column& c : conflict->columns()) {
            text += QStringLiteral("\n\n%1\n  načteno: %2\n  nyní: %3").arg(c.name, quoted(c.read), quoted(c.theirs));
            details += QStringLiteral("\n\n%1\n  načteno: %2\n  nyní: %3")
                           .arg(c.name, quoted(c.read, true), quoted(c.theirs, true));
        }
        text += QStringLiteral("\n\nSmazat ji přesto?");
        // Deleting is the choice that loses the other user's work: it is never the default.
        const int choice = MessageBoxes::choose(
            QStringLiteral("Confirm"), text, MsgIcon::Warning,
            {{QStringLiteral("Smazat"), DeleteAnyway}, {QStringLiteral("Zrušit"), Keep}}, details.trimmed());
        try {
            if (choice == DeleteAnyway) {
                conflict->deleteAnyway();
                return Outcome::Written;
            }
            conflict->keep();
            return Outcome::Kept;
        } catch (const db::DeleteConflict& again) {
            conflict.emplace(again);
        } catch (const db::RowGone& gone) {
            return decide(gone);
        }
    }
}

ConflictWindow::Outcome ConflictWindow::save(const std::function<void()>& write)
{
    try {
        write();
        return Outcome::Written;
    } catch (const db::UpdateConflict& conflict) {
        return decide(conflict);
    } catch (const db::RowGone& gone) {
        return decide(gone);
    } catch (const db::DeleteConflict& conflict) {
        return decide(conflict);
    }
}

} // namespace ui
