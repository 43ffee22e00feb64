#include "DBGrid.h"

#include "Application.h"
#include "DataSource.h"
#include "MessageBoxes.h"
#include "Query.h"
#include "QueryModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace ui {

namespace {

// Cell editor: the first change puts a browsing row into edit state.
class GridDelegate final : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setFrame(false);
            DBGrid* grid = m_grid;
            QObject::connect(line, &QLineEdit::textEdited, line, [grid] {
                try {
                    kb::Query* q = grid->query();
                    if (q && q->state() == kb::Query::State::Browse)
                        q->Edit();
                } catch (...) {
                    Application::HandleException(std::current_exception());
                }
            });
        }
        return editor;
    }

    // The grid is going away: its open editor is torn down without it.
    void detach() { m_grid = nullptr; }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QLineEdit*>(object);
        kb::Query* q = m_grid ? m_grid->query() : nullptr;
        if (editor && q && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !editor->isModified()) {
            // Nothing typed in the open cell: Esc cancels the pending row at once.
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            try {
                q->Cancel();
            } catch (...) {
                Application::HandleException(std::current_exception());
            }
            return true;
        }
        if (editor && q && event->type() == QEvent::FocusOut && !QApplication::activePopupWidget() &&
            !editor->isAncestorOf(QApplication::focusWidget())) {
            // A text the list refuses keeps the editor open with it, so that nothing typed is lost.
            emit commitData(editor);
            if (q->updateRefused())
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DBGrid* m_grid;
};

} // namespace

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
    setOptions(DefaultOptions);
}

DBGrid::~DBGrid()
{
    // Focus moves while the widget is torn down; by then it is no grid any more.
    disconnect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
    if (auto* delegate = dynamic_cast<GridDelegate*>(itemDelegate()))
        delegate->detach();
}

kb::Query* DBGrid::query() const
{
    return m_model ? m_model->query() : nullptr;
}

void DBGrid::setDataSource(kb::DataSource* source)
{
    if (m_model)
        m_model->deleteLater();
    m_source = source;
    m_model = new QueryModel(source, this);
    m_model->setEditable(m_options & dgEditing);
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followQuery();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DBGrid::followQuery);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DBGrid::followQuery);
    connect(source, &kb::DataSource::dataChanged, this, &DBGrid::followQuery);
    connect(source, &kb::DataSource::updateRecord, this, &DBGrid::applyOpenEditor);
    applyColumnWidths();
    followQuery();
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
    QPalette p = palette();
    const QPalette base = QApplication::palette(this);
    if (m_options & dgAlwaysShowSelection) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, base.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   base.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        // The current row is highlighted only while the grid has the focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, base.color(QPalette::Active, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, base.color(QPalette::Active, QPalette::Text));
    }
    setPalette(p);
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

bool DBGrid::applyOpenEditor()
{
    kb::Query* q = query();
    if (!isEditing() || !q)
        return true;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        if (q->updateRefused())
            return false;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return true;
}

void DBGrid::reportRefusal()
{
    kb::Query* q = query();
    if (std::exception_ptr refusal = q ? q->takeRefusal() : nullptr)
        Application::HandleException(refusal);
}

void DBGrid::followQuery()
{
    kb::Query* q = query();
    if (!q || m_syncing)
        return;
    const int row = q->RecNo();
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
    kb::Query* q = query();
    if (!m_syncing && q && q->updateRefused() && previous.isValid() && current.row() != previous.row()) {
        // The open cell's text was refused as the move began: the move is stopped, the cell stays open.
        m_syncing = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
        m_syncing = false;
        reportRefusal();
        return;
    }
    // The base class applies an open editor's text to the row.
    QTableView::currentChanged(current, previous);
    if (m_syncing || !q || !q->Active() || !current.isValid() || current.row() == q->RecNo()) {
        reportRefusal();
        return;
    }
    try {
        if (q->updateRefused())
            reportRefusal();
        else
            q->setRecNo(current.row());
    } catch (...) {
        Application::HandleException(std::current_exception());
    }
    // Back to where the list is when the move failed, or to where a dropped row moved it.
    m_syncing = true;
    const QModelIndex target = m_model->index(q->RecNo(), current.column());
    if (target.isValid() && target != currentIndex())
        setCurrentIndex(target);
    m_syncing = false;
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    kb::Query* q = query();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    try {
        if (q && q->Active()) {
            if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier && !m_readOnly) {
                event->accept();
                if (q->IsEmpty())
                    return;
                if (!(m_options & dgConfirmDelete) ||
                    MessageDlg(QStringLiteral("Delete record?"), MsgDlgType::Confirmation, mbOK | mbCancel) == mrOk)
                    q->Delete();
                return;
            }
            if (m_options & dgEditing) {
                if (event->key() == Qt::Key_Down && mods == Qt::NoModifier && q->Eof()) {
                    event->accept();
                    if (!applyOpenEditor()) {
                        reportRefusal();
                        return;
                    }
                    // An untouched new last row stays as it is.
                    if (q->state() == kb::Query::State::Insert && !q->Modified())
                        return;
                    q->Append();
                    return;
                }
                if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
                    event->accept();
                    if (applyOpenEditor())
                        q->Insert();
                    else
                        reportRefusal();
                    return;
                }
                if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && !isEditing()) {
                    event->accept();
                    q->Cancel();
                    return;
                }
            }
        }
    } catch (...) {
        Application::HandleException(std::current_exception());
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}

void DBGrid::focusMoved(QWidget* old, QWidget* now)
{
    // Leaving the grid for another control of the same window; another window (a message box)
    // taking the focus is not leaving it.
    if (!old || !now || now->window() != window())
        return;
    const bool wasInside = old == this || isAncestorOf(old);
    const bool isInside = now == this || isAncestorOf(now);
    if (!wasInside || isInside)
        return;
    kb::Query* q = query();
    if (!q || !q->Active())
        return;
    try {
        // The editor applied its text as it lost the focus; a text the list refused keeps the focus here.
        if (q->updateRefused() || !applyOpenEditor()) {
            reportRefusal();
            if (QWidget* editor = indexWidget(currentIndex()))
                editor->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
            return;
        }
        if ((m_options & dgCancelOnExit) && q->state() == kb::Query::State::Insert && !q->Modified())
            q->Cancel();
    } catch (...) {
        Application::HandleException(std::current_exception());
    }
}

} // namespace ui
