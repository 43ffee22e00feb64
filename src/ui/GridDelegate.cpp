#include "ui/GridDelegate.h"

#include "db/Query.h"
#include "ui/DBGrid.h"
#include "ui/Handler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <limits>

namespace ui {

GridDelegate::GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // A screen reader names the cell being edited by its column and row.
    if (editor)
        editor->setAccessibleName(
            QStringLiteral("%1, řádek %2")
                .arg(index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString().trimmed(),
                     QString::number(index.row() + 1)));
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setFrame(false);
        // A text column holds far more than a line edit's default 32767 characters.
        line->setMaxLength(std::numeric_limits<int>::max());
        DBGrid* grid = m_grid;
        // The first change puts a browsing row into edit state.
        QObject::connect(line, &QLineEdit::textEdited, line, handler([grid] {
                             db::Query* q = grid->query();
                             if (q && q->state() == db::Query::State::Browse)
                                 q->enterEditState();
                         }));
    }
    return editor;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Without dgAlwaysShowSelection the current cell or row is highlighted only while the grid has
    // the focus; the style sheet's selection colour would paint it regardless.
    if (m_grid && (option.state & QStyle::State_Selected) && !(m_grid->options() & DBGrid::dgAlwaysShowSelection) &&
        !m_grid->hasFocus()) {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_Selected;
        // The row's panel under the cell was already painted as selected.
        painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Base));
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    DBGrid* grid = m_grid;
    db::Query* q = grid ? grid->query() : nullptr;
    if (!editor || !q)
        return QStyledItemDelegate::eventFilter(object, event);

    if (event->type() == QEvent::KeyPress)
        return grid->gridKey(static_cast<QKeyEvent*>(event), editor) || QStyledItemDelegate::eventFilter(object, event);

    if (event->type() == QEvent::FocusOut) {
        const QWidget* now = QApplication::focusWidget();
        // Another window (a message box) taking the focus, a popup menu, or the grid itself in
        // the middle of a move is not leaving the cell: the move applies the text itself.
        if (!now || now->window() != editor->window() || QApplication::activePopupWidget() || editor->isAncestorOf(now))
            return false;
        if (now == grid) {
            // Unless the move closes the cell, the typed text keeps the focus.
            QPointer<QLineEdit> line = editor;
            QTimer::singleShot(0, grid, [grid, line] {
                if (line && grid->hasFocus() && grid->openEditor() == line)
                    line->setFocus(Qt::OtherFocusReason);
            });
            return false;
        }
        grid->editorLosesFocus(editor);
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace ui
