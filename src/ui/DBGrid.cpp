#include "ui/DBGrid.h"

#include "db/Query.h"
#include "db/UpdateConflict.h"
#include "ui/Application.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenEditors.h"
#include "ui/QueryModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <limits>
#include <utility>

namespace ui {

// Cell editor. Its keys and its focus are the grid's business: Qt's own handling would commit and
// close the editor whatever the list made of the text, and so lose a text the list refuses.
class GridDelegate final : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A screen reader names the cell being edited by its column and row.
        if (editor)
            editor->setAccessibleName(
                QStringLiteral("%1, řádek %2")
                    .arg(
                        index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString().trimmed())
                    .arg(index.row() + 1));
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

    // The grid is going away: its open editor is torn down without it.
    void detach() { m_grid = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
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

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QLineEdit*>(object);
        DBGrid* grid = m_grid;
        db::Query* q = grid ? grid->query() : nullptr;
        if (!editor || !q)
            return QStyledItemDelegate::eventFilter(object, event);

        if (event->type() == QEvent::KeyPress)
            return grid->gridKey(static_cast<QKeyEvent*>(event), editor) ||
                   QStyledItemDelegate::eventFilter(object, event);

        if (event->type() == QEvent::FocusOut) {
            const QWidget* now = QApplication::focusWidget();
            // Another window (a message box) taking the focus, a popup menu, or the grid itself in
            // the middle of a move is not leaving the cell: the move applies the text itself.
            if (!now || now->window() != editor->window() || QApplication::activePopupWidget() ||
                editor->isAncestorOf(now))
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

private:
    DBGrid* m_grid;
};

DBGrid::DBGrid(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
    // Rows not read yet are read as they come into view; while the scroll bar is dragged, once it is let go.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &DBGrid::queueReadShownRows);
    connect(bar, &QScrollBar::rangeChanged, this, &DBGrid::queueReadShownRows);
    connect(bar, &QScrollBar::sliderMoved, this,
            [this](int value) { m_draggedToEnd = value == verticalScrollBar()->maximum(); });
    connect(bar, &QScrollBar::sliderReleased, this, &DBGrid::scrollBarReleased);
    setOptions(DefaultOptions);
}

DBGrid::~DBGrid()
{
    // Focus moves while the widget is torn down; by then it is no grid any more.
    disconnect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
    if (m_editorList)
        OpenEditors::of(m_editorList)->remove(this);
    if (auto* delegate = dynamic_cast<GridDelegate*>(itemDelegate()))
        delegate->detach();
}

db::Query* DBGrid::query() const
{
    return m_model ? m_model->query() : nullptr;
}

void DBGrid::setDataSource(ui::DataSource* source)
{
    if (m_model)
        m_model->deleteLater();
    m_model = new QueryModel(source, this);
    m_model->setEditable(m_options & dgEditing);
    m_model->setCellCheck(m_cellCheck);
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followQuery();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DBGrid::followQuery);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_removingRows = false;
        followQuery();
    });
    connect(source, &ui::DataSource::dataChanged, this, &DBGrid::followQuery);
    connect(source, &ui::DataSource::dataSetChanged, this, &DBGrid::bindEditorToList);
    bindEditorToList();
    applyColumnWidths();
    followQuery();
}

void DBGrid::bindEditorToList()
{
    if (m_editorList)
        OpenEditors::of(m_editorList)->remove(this);
    m_editorList = query();
    // Every post and move of the list takes the open cell's text first, and stops where it is refused.
    if (m_editorList)
        OpenEditors::of(m_editorList)->add(this, [this] {
            // Its caller reports what is refused.
            m_unreportedRefusal = nullptr;
            applyEditorText();
        });
}

void DBGrid::setOptions(Options options)
{
    m_options = options;
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    const bool resizable = options & dgColumnResize;
    horizontalHeader()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(resizable);
    horizontalHeader()->setSectionsClickable(options & dgTitleClick);
    setShowGrid(options & (dgColLines | dgRowLines));
    setTabKeyNavigation(options & dgTabs);
    setSelectionBehavior(options & dgRowSelect ? SelectRows : SelectItems);
    setEditTriggers(options & dgEditing ? (AnyKeyPressed | EditKeyPressed | DoubleClicked) : NoEditTriggers);
    if (m_model)
        m_model->setEditable(options & dgEditing);
    applyPalette();
}

void DBGrid::applyPalette()
{
    // A selection that stays visible looks the same in an inactive window. Without it, the delegate
    // paints the current cell plainly whenever the grid lacks the focus.
    QPalette p = QApplication::palette(this);
    if (m_options & dgAlwaysShowSelection) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

void DBGrid::setCellCheck(CellCheck check)
{
    m_cellCheck = std::move(check);
    if (m_model)
        m_model->setCellCheck(m_cellCheck);
}

void DBGrid::setColumns(std::vector<GridColumn> columns)
{
    if (m_model)
        m_model->setColumns(std::move(columns));
    applyColumnWidths();
}

void DBGrid::applyColumnWidths()
{
    if (!m_model)
        return;
    const auto& columns = m_model->columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(int(i), columns[i].width);
}

bool DBGrid::isEditing() const
{
    return state() == QAbstractItemView::EditingState;
}

QLineEdit* DBGrid::openEditor() const
{
    return qobject_cast<QLineEdit*>(indexWidget(currentIndex()));
}

void DBGrid::applyEditorText()
{
    applyEditorText(currentIndex());
}

void DBGrid::applyEditorText(const QModelIndex& cell)
{
    if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(cell)); editor && m_model)
        m_model->applyText(cell, editor->text());
}

void DBGrid::commitData(QWidget* editor)
{
    // A commit that Qt starts: a refusal keeps the editor open when Qt then asks to close it.
    m_commitRefusal = nullptr;
    if (editor != openEditor())
        return;
    try {
        applyEditorText();
    } catch (...) {
        m_commitRefusal = std::current_exception();
    }
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (std::exception_ptr refusal = std::exchange(m_commitRefusal, nullptr)) {
        reportKeepingEditor(refusal);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void DBGrid::reportKeepingEditor(std::exception_ptr error)
{
    // A save that met another user's change had taken the cell's text into the row already; the cell
    // closes, so that it shows what the user then chooses and does not write its text again.
    try {
        std::rethrow_exception(error);
    } catch (const db::UpdateConflict&) {
        if (QLineEdit* editor = openEditor())
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        setFocus(Qt::OtherFocusReason);
    } catch (...) {
    }
    if (QLineEdit* editor = openEditor())
        editor->setFocus(Qt::OtherFocusReason);
    Application::HandleException(error);
    // The box had the focus; the typed text gets it back.
    if (QLineEdit* editor = openEditor())
        editor->setFocus(Qt::OtherFocusReason);
}

void DBGrid::submitEditor(QLineEdit* editor)
{
    try {
        applyEditorText();
    } catch (...) {
        reportKeepingEditor(std::current_exception());
        return;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
}

void DBGrid::editorLosesFocus(QLineEdit* editor)
{
    try {
        applyEditorText();
    } catch (...) {
        // The focus comes back to the cell (focusMoved), and the error shows once: through the command
        // that the click runs, if it runs one, or else right after this event.
        m_unreportedRefusal = std::current_exception();
        QTimer::singleShot(0, this, &DBGrid::reportDeferredRefusal);
        return;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::reportDeferredRefusal()
{
    if (std::exception_ptr refusal = std::exchange(m_unreportedRefusal, nullptr))
        reportKeepingEditor(refusal);
}

void DBGrid::restoreCurrent(const QModelIndex& cell)
{
    m_syncing = true;
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect;
    if (selectionBehavior() == SelectRows)
        command |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(cell, command);
    m_syncing = false;
}

void DBGrid::queueReadShownRows()
{
    if (m_readQueued)
        return;
    m_readQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_readQueued = false;
        readShownRows();
    });
}

void DBGrid::readShownRows()
{
    db::Query* q = query();
    if (!q || !q->Active() || verticalScrollBar()->isSliderDown())
        return;
    const int first = rowAt(0);
    if (first < 0)
        return;
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    guarded([&] { m_model->readRows(first, last); });
}

void DBGrid::scrollBarReleased()
{
    db::Query* q = query();
    // Dragged to the bottom of a list whose length is not known: the rest is read, and the view
    // stays at the bottom, on the list's true end.
    if (std::exchange(m_draggedToEnd, false) && q && q->Active() && m_model->canFetchMore({})) {
        guarded([q] { q->fetchEnd(); });
        scrollToBottom();
    }
    queueReadShownRows();
}

void DBGrid::followQuery()
{
    db::Query* q = query();
    if (!q || m_syncing)
        return;
    const int row = m_model->viewRow(q->RecNo());
    const QModelIndex cur = currentIndex();
    if (row < 0 || (cur.isValid() && cur.row() == row))
        return;
    m_syncing = true;
    const QModelIndex target = m_model->index(row, cur.isValid() ? cur.column() : 0);
    setCurrentIndex(target);
    scrollTo(target);
    m_syncing = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    db::Query* q = query();
    if (m_syncing || m_removingRows || !q || !q->Active() || !current.isValid() || !previous.isValid()) {
        // The list moved by itself (a new row, a cancel, a delete): an open cell's text was applied
        // or dropped with it, and Qt closes the editor.
        QTableView::currentChanged(current, previous);
        return;
    }
    // Nothing happens in the view until the list has taken the open cell's text and settled the
    // row; when either fails, the view stays on the cell, with its editor and text as they were.
    // A row not read yet is read first, which may move the rows of the view.
    const QPersistentModelIndex before(previous);
    try {
        applyEditorText(previous);
        int row = m_model->listRow(current.row());
        if (row < 0 && m_model->readRows(current.row(), current.row()))
            row = m_model->listRow(currentIndex().row());
        if (row >= 0 && row != q->RecNo())
            q->setRecNo(row);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        m_moveRefused = true;
        restoreCurrent(before);
        if (!openEditor())
            setFocus(Qt::OtherFocusReason);
        reportKeepingEditor(error);
        return;
    }
    QTableView::currentChanged(currentIndex(), before);
    // Dropping an untouched new row shifts the rows behind it.
    const QModelIndex target = m_model->index(m_model->viewRow(q->RecNo()), current.column());
    if (target.isValid() && target != currentIndex()) {
        m_syncing = true;
        setCurrentIndex(target);
        m_syncing = false;
    }
}

void DBGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The list drops rows (a delete, a cancelled new row): the current cell moving off them is no
    // move of the user's, and the open cell goes with its row.
    m_removingRows = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DBGrid::tabTo(bool forward)
{
    db::Query* q = query();
    const QModelIndex cur = currentIndex();
    if (!q || !m_model || !cur.isValid())
        return;
    QHeaderView* header = horizontalHeader();
    const auto visibleColumn = [&](int from, int step) {
        for (int v = from; v >= 0 && v < header->count(); v += step)
            if (!isColumnHidden(header->logicalIndex(v)))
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
                if (!(m_options & dgEditing))
                    return; // nothing to add to
                // On the last row Tab is Down: the new row, if any, starts at its first cell.
                appendFromLastRow();
                row = m_model->viewRow(q->RecNo());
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
    const QModelIndex target = m_model->index(row, column);
    if (target.isValid())
        setCurrentIndex(target);
}

void DBGrid::appendFromLastRow()
{
    db::Query* q = query();
    try {
        applyEditorText();
        // An untouched new last row stays as it is.
        if (q->state() == db::Query::State::Insert && !q->Modified())
            return;
        q->Append();
    } catch (...) {
        reportKeepingEditor(std::current_exception());
    }
}

void DBGrid::deleteCurrentRecord()
{
    db::Query* q = query();
    if (!q || !q->Active() || m_readOnly || q->IsEmpty())
        return;
    guarded([&] {
        if (!(m_options & dgConfirmDelete) ||
            MessageDlg(QStringLiteral("Delete record?"), MsgDlgType::Confirmation, mbOK | mbCancel) == mrOk) {
            if (m_deleteCheck && !m_deleteCheck())
                return;
            // An open cell goes with its row.
            q->Delete();
        }
    });
}

bool DBGrid::gridKey(QKeyEvent* event, QLineEdit* editor)
{
    const int key = event->key();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // The grid takes Tab for itself; Ctrl+Tab leads out of it, as elsewhere on the desktop.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        leaveGrid(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    db::Query* q = query();
    if (!q || !q->Active())
        return false;
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
        // Not "delete word" in an open cell: the grid asks to delete the record.
        deleteCurrentRecord();
        return true;
    }
    // An open cell's Tab never reaches Qt, which would close the cell whatever the list made of its text.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (m_options & dgTabs) &&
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
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            guarded([q] { q->Cancel(); });
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            submitEditor(editor);
            return true;
        default:
            return false;
        }
    }
    // Ctrl+End goes to the list's true last row: its end is read first, then Qt moves there.
    if (key == Qt::Key_End && mods == Qt::ControlModifier && q->canFetchMore())
        return !guarded([q] { q->fetchEnd(); });
    if (!(m_options & dgEditing) || mods != Qt::NoModifier)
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
        if (key == Qt::Key_Escape && !isEditing()) {
            q->Cancel();
            return true;
        }
    } catch (...) {
        reportKeepingEditor(std::current_exception());
        return true;
    }
    return false;
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    if (gridKey(event, nullptr)) {
        event->accept();
        return;
    }
    m_moveRefused = false;
    QTableView::keyPressEvent(event);
    keepSelectionOnCurrent();
}

void DBGrid::leaveGrid(bool forward)
{
    // The window's focus chain, skipping the grid's own parts (its open cell): the same controls
    // that Tab visits outside a grid.
    const QWidget* top = window();
    QWidget* next = this;
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    } while (next != this && (isAncestorOf(next) || next->window() != top || !(next->focusPolicy() & Qt::TabFocus) ||
                              !next->isVisibleTo(top) || !next->isEnabled() || next->focusProxy()));
    if (next != this)
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    m_moveRefused = false;
    QTableView::mousePressEvent(event);
    keepSelectionOnCurrent();
}

void DBGrid::keepSelectionOnCurrent()
{
    // Qt selects the cell a key or a click moves to after it has made it current; when the list
    // refused the move, the highlight goes back to the current cell, so that what the user sees
    // highlighted is the row that takes typing.
    if (std::exchange(m_moveRefused, false))
        restoreCurrent(currentIndex());
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}

void DBGrid::focusMoved(QWidget* old, QWidget* now)
{
    // The highlight follows the focus.
    if (old == this || now == this)
        viewport()->update();
    // Leaving the grid for another control of the same window; another window (a message box)
    // taking the focus is not leaving it.
    if (!old || !now || now->window() != window())
        return;
    const bool wasInside = old == this || isAncestorOf(old);
    const bool isInside = now == this || isAncestorOf(now);
    if (!wasInside || isInside)
        return;
    db::Query* q = query();
    if (!q || !q->Active())
        return;
    // A text the list refused as the focus left keeps the focus in its cell.
    if (m_unreportedRefusal) {
        if (QLineEdit* editor = openEditor())
            editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    guarded([&] {
        if ((m_options & dgCancelOnExit) && q->state() == db::Query::State::Insert && !q->Modified())
            q->Cancel();
    });
}

} // namespace ui
