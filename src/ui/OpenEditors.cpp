/*
 * Pairs each owner with a callback and, through the query's before-write hook, runs in order of
 * registration those whose owner still exists.
 */
#include "ui/OpenEditors.h"

#include "db/Query.h"

namespace ui {

OpenEditors::OpenEditors(db::Query* list) : QObject(list)
{
    list->setBeforeWrite([this] { applyAll(); });
}

OpenEditors* OpenEditors::of(db::Query* list)
{
    if (auto* editors = list->findChild<OpenEditors*>(QString(), Qt::FindDirectChildrenOnly))
        return editors;
    return new OpenEditors(list);
}

void OpenEditors::add(QObject* owner, std::function<void()> apply)
{
    // A second add for the same owner replaces its callback.
    remove(owner);
    m_editors.emplace_back(owner, std::move(apply));
}

void OpenEditors::remove(QObject* owner)
{
    // Entries whose owner was destroyed go too, as their QPointer is then null.
    std::erase_if(m_editors, [owner](const auto& e) { return e.first == owner || !e.first; });
}

void OpenEditors::applyAll()
{
    // A copy: an editor may close, and so unregister, while it applies its text.
    const auto editors = m_editors;
    for (const auto& [owner, apply] : editors)
        if (owner)
            apply();
}

} // namespace ui
