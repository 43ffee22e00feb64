#include "ui/DBGrid.h"

#include "db/Query.h"
#include "db/RowGone.h"
#include "db/UpdateConflict.h"
#include "ui/Application.h"
#include "ui/DataSource.h"
#include "ui/GridDelegate.h"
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
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A reset of the model gives every section the header's own mode again.
        if (columns[i].stretch)
            horizontalHeader()->setSectionResizeMode(int(i), QHeaderView::Stretch);
        setColumnWidth(int(i), columns[i].width);
    }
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
    } catch (const db::RowGone&) {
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
        if (row < 0) {
            // Rows read in front of the list's current row move it; the view stays on the row the user went to.
            m_syncing = true;
            bool read = false;
            try {
                read = m_model->readRows(current.row(), current.row());
            } catch (...) {
                m_syncing = false;
                throw;
            }
            m_syncing = false;
            if (read)
                row = m_model->listRow(currentIndex().row());
        }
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

bool DBGrid::gridKey(QKeyEvent* event, QLineEdit* editor)
{
    return m_keys.handle(event, editor);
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
