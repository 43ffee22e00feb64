#include "ui/GridKeyMap.h"

#include "db/Query.h"
#include "ui/DBGrid.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "ui/QueryModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui {

void GridKeyMap::tabTo(bool forward)
{
    db::Query* q = m_grid.query();
    const QModelIndex cur = m_grid.currentIndex();
    if (!q || !m_grid.m_model || !cur.isValid())
        return;
    QHeaderView* header = m_grid.horizontalHeader();
    const auto visibleColumn = [&](int from, int step) {
        for (int v = from; v >= 0 && v < header->count(); v += step)
            if (!m_grid.isColumnHidden(header->logicalIndex(v)))
                return header->logicalIndex(v);
        return -1;
    };
    const int visual = header->visualIndex(cur.column());
    int row = cur.row();
    int column = visibleColumn(visual + (forward ? 1 : -1), forward ? 1 : -1);
    if (column < 0) {
        if (forward) {
            column = visibleColumn(0, 1);
            if (q->Eof()) {
                if (!(m_grid.m_options & DBGrid::dgEditing))
                    return; // nothing to add to
                // On the last row Tab is Down: the new row, if any, starts at its first cell.
                appendFromLastRow();
                row = m_grid.m_model->viewRow(q->RecNo());
            } else {
                ++row;
            }
        } else {
            if (row == 0)
                return; // the first cell stays
            --row;
            column = visibleColumn(header->count() - 1, -1);
        }
    }
    const QModelIndex target = m_grid.m_model->index(row, column);
    if (target.isValid())
        m_grid.setCurrentIndex(target);
}

void GridKeyMap::appendFromLastRow()
{
    db::Query* q = m_grid.query();
    try {
        m_grid.applyEditorText();
        // An untouched new last row stays as it is.
        if (q->state() == db::Query::State::Insert && !q->Modified())
            return;
        q->Append();
    } catch (...) {
        m_grid.reportKeepingEditor(std::current_exception());
    }
}

void GridKeyMap::deleteCurrentRecord()
{
    db::Query* q = m_grid.query();
    if (!q || !q->Active() || m_grid.m_readOnly || q->IsEmpty())
        return;
    guarded([&] {
        if (!(m_grid.m_options & DBGrid::dgConfirmDelete) ||
            MessageDlg(QStringLiteral("Delete record?"), MsgDlgType::Confirmation, mbOK | mbCancel) == mrOk) {
            if (m_grid.m_deleteCheck && !m_grid.m_deleteCheck())
                return;
            // An open cell goes with its row.
            q->Delete();
        }
    });
}

bool GridKeyMap::handle(QKeyEvent* event, QLineEdit* editor)
{
    const int key = event->key();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // The grid takes Tab for itself; Ctrl+Tab leads out of it, as elsewhere on the desktop.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        leaveGrid(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    db::Query* q = m_grid.query();
    if (!q || !q->Active())
        return false;
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
        // Not "delete word" in an open cell: the grid asks to delete the record.
        deleteCurrentRecord();
        return true;
    }
    // An open cell's Tab never reaches Qt, which would close the cell whatever the list made of its text.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (m_grid.m_options & DBGrid::dgTabs) &&
        (editor || !(mods & ~Qt::ShiftModifier))) {
        tabTo(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    if (editor) {
        switch (key) {
        case Qt::Key_Escape:
            if (editor->isModified())
                return false; // Qt restores the cell's value and closes the editor
            // Nothing typed in the open cell: Esc cancels the pending row at once.
            m_grid.closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            guarded([q] { q->Cancel(); });
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_grid.submitEditor(editor);
            return true;
        default:
            return false;
        }
    }
    // Ctrl+End goes to the list's true last row: its end is read first, then Qt moves there.
    if (key == Qt::Key_End && mods == Qt::ControlModifier && q->canFetchMore())
        return !guarded([q] { q->fetchEnd(); });
    if (!(m_grid.m_options & DBGrid::dgEditing) || mods != Qt::NoModifier)
        return false;
    try {
        if (key == Qt::Key_Down && q->Eof()) {
            appendFromLastRow();
            return true;
        }
        if (key == Qt::Key_Insert) {
            q->Insert();
            return true;
        }
        if (key == Qt::Key_Escape && !m_grid.isEditing()) {
            q->Cancel();
            return true;
        }
    } catch (...) {
        m_grid.reportKeepingEditor(std::current_exception());
        return true;
    }
    return false;
}

void GridKeyMap::leaveGrid(bool forward)
{
    // The window's focus chain, skipping the grid's own parts (its open cell): the same controls
    // that Tab visits outside a grid.
    const QWidget* top = m_grid.window();
    QWidget* next = &m_grid;
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    } while (next != &m_grid &&
             (m_grid.isAncestorOf(next) || next->window() != top || !(next->focusPolicy() & Qt::TabFocus) ||
              !next->isVisibleTo(top) || !next->isEnabled() || next->focusProxy()));
    if (next != &m_grid)
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace ui
