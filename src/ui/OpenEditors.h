#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace db {
class Query;
}

namespace ui {

// The controls of a list that can hold text not applied to its row yet (an open grid cell). The list
// runs them before it writes, edits or leaves a row; what one throws reaches the list's caller and
// stops the post or the move.
class OpenEditors final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenEditors)

public:
    // The list's registry, made on first use; it lives as long as the list.
    static OpenEditors* of(db::Query* list);

    void add(QObject* owner, std::function<void()> apply);
    void remove(QObject* owner);

private:
    explicit OpenEditors(db::Query* list);
    void applyAll();

    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_editors;
};

} // namespace ui
