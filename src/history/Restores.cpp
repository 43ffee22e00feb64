#include "history/Restores.h"

#include <algorithm>

namespace history::Restores {

std::vector<std::optional<Back>> match(const std::vector<Deleted>& deleted, std::vector<Life> lives)
{
    std::vector<std::optional<Back>> back(deleted.size());
    // Lives in the order they began: a deletion that an earlier life could take, a later one can take too,
    // so taking them in this order brings back as many as possible.
    std::stable_sort(lives.begin(), lives.end(), [](const Life& a, const Life& b) { return a.beganAt < b.beganAt; });
    for (const Life& life : lives) {
        std::optional<std::size_t> chosen;
        bool chosenSameId = false;
        for (std::size_t d = 0; d < deleted.size(); ++d) {
            const Deleted& v = deleted[d];
            if (back[d] || v.values != life.values || v.endedAt > life.beganAt)
                continue;
            const bool sameId = v.id == life.id;
            if (!chosen || (sameId && !chosenSameId) ||
                (sameId == chosenSameId && v.endedAt > deleted[*chosen].endedAt)) {
                chosen = d;
                chosenSameId = sameId;
            }
        }
        if (chosen)
            back[*chosen] = Back{life.id, life.there};
    }
    return back;
}

} // namespace history::Restores
