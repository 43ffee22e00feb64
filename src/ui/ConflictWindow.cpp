#include "ui/ConflictWindow.h"

#include "db/DeleteConflict.h"
#include "db/RowGone.h"
#include "db/UpdateConflict.h"

#include <optional>

namespace ui {

namespace {

constexpr qsizetype ShownLength = 200;

// Blanks a quoted value would hide: a no-break space looks like a space, and a blank at the end like
// nothing. In the window they are drawn as these marks; the details keep the values as they are.
constexpr char16_t NoBreakSpace = 0x00A0;
constexpr char16_t NoBreakMark = 0x237D;  // ⍽
constexpr char16_t TrailingMark = 0x2423; // ␣

// A value as the window quotes it: cut where it is long (the details hold it whole). NULL and the empty
// text are told apart in words, as quotes around nothing read as neither. `marked` is set when the
// value shows one of the marks.
QString quoted(const std::optional<QString>& value, bool whole = false, bool* marked = nullptr)
{
    if (!value)
        return QStringLiteral("(bez hodnoty)");
    if (value->isEmpty())
        return QStringLiteral("(prázdný text)");
    QString text = *value;
    if (whole)
        return QStringLiteral("„%1“").arg(text);
    const bool cut = text.size() > ShownLength;
    if (cut) {
        qsizetype end = ShownLength;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    bool shown = false;
    // Blanks at the very end of the value; a value cut short has no end in view.
    for (qsizetype i = text.size() - 1; !cut && i >= 0 && text.at(i) == QLatin1Char(' '); --i) {
        text[i] = QChar(TrailingMark);
        shown = true;
    }
    if (text.contains(QChar(NoBreakSpace))) {
        text.replace(QChar(NoBreakSpace), QChar(NoBreakMark));
        shown = true;
    }
    if (shown && marked)
        *marked = true;
    return QStringLiteral("„%1“").arg(cut ? text + QChar(0x2026) : text);
}

// What the marks stand for, for a window that shows one.
QString legend(bool marked)
{
    return marked ? QStringLiteral("\n\n%1 pevná mezera, %2 mezera na konci textu")
                        .arg(QChar(NoBreakMark), QChar(TrailingMark))
                  : QString();
}

QString describe(const db::UpdateConflict& conflict, bool whole, bool* marked = nullptr)
{
    QString text;
    for (const db::UpdateConflict::Column& c : conflict.columns()) {
        text += QStringLiteral("\n\n%1\n  načteno: %2\n  jiný uživatel: %3\n  vaše: %4")
                    .arg(c.name, quoted(c.read, whole, marked), quoted(c.theirs, whole, marked),
                         quoted(c.mine, whole, marked));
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
        bool marked = false;
        const QString values = describe(*conflict, false, &marked);
        const QString text =
            QStringLiteral("Položku %1 mezitím změnil jiný uživatel. Nic nebylo uloženo.").arg(conflict->key()) +
            values + legend(marked) +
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
        bool marked = false;
        for (const db::UpdateConflict::Column& c : conflict->columns()) {
            text += QStringLiteral("\n\n%1\n  načteno: %2\n  nyní: %3")
                        .arg(c.name, quoted(c.read, false, &marked), quoted(c.theirs, false, &marked));
            details += QStringLiteral("\n\n%1\n  načteno: %2\n  nyní: %3")
                           .arg(c.name, quoted(c.read, true), quoted(c.theirs, true));
        }
        text += legend(marked) + QStringLiteral("\n\nSmazat ji přesto?");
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
