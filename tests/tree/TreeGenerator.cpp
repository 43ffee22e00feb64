/*
 * Builds linked rows whose faults are known in advance and turns them into SQL. The constructor
 * grows one sound tree per animal, shuffles the leaves, then spends them on faults, recording each
 * in m_planted as it is made, and finally sorts the record. Ids run from 1 without gaps, so the
 * entry with id n is always m_rows[n - 1]; the lookups rely on this, and rows may only be
 * appended.
 */
#include "tree/TreeGenerator.h"

#include <algorithm>
#include <deque>
#include <random>

namespace {
const char* const animals[] = {"pes", "kočka", "králík", "morče", "papoušek", "křeček", "fretka", "želva"};
} // namespace

TreeGenerator::TreeGenerator(qint64 entries, int faults, unsigned seed)
{
    std::mt19937 random(seed);
    const int animalCount = int(std::size(animals));
    // Three is the smallest share that holds a root with its yes and no entries. For 100 entries
    // each of the 8 animals gets 12.
    const qint64 perAnimal = std::max<qint64>(3, entries / animalCount);
    std::vector<qint64> leaves;

    // Breadth first: each question gets a new yes and a new no entry; don't-know goes to the no
    // entry or to a new one, as in the sample base. Questions run out where the animal's share ends.
    for (int a = 0; a < animalCount; ++a) {
        const qint64 root = qint64(m_rows.size()) + 1;
        m_rows.push_back({root, QString::fromUtf8(animals[a]), {0, 0, 0}, false});
        m_planted.roots.push_back(root);
        std::deque<qint64> open{root};
        qint64 made = 1;
        while (!open.empty()) {
            const qint64 q = open.front();
            open.pop_front();
            const bool ownNevim = random() % 4 == 0;
            const qint64 need = ownNevim ? 3 : 2;
            // With a share of 12 and 10 made, a question needing 3 becomes a leaf, but a later one
            // needing 2 still fits.
            if (made + need > perAnimal) {
                leaves.push_back(q);
                m_rows[std::size_t(q - 1)].doctor = random() % 3 == 0;
                continue;
            }
            // The push_back calls below may move the vector's storage, so all three links are set
            // through this reference before them.
            Row& parent = m_rows[std::size_t(q - 1)];
            const qint64 first = qint64(m_rows.size()) + 1;
            parent.links[0] = first;
            parent.links[1] = first + 1;
            parent.links[2] = ownNevim ? first + 2 : first + 1;
            for (qint64 i = 0; i < need; ++i) {
                m_rows.push_back({first + i, QString::fromUtf8(animals[a]), {0, 0, 0}, false});
                open.push_back(first + i);
            }
            made += need;
        }
    }

    std::shuffle(leaves.begin(), leaves.end(), random);
    // Each leaf is taken once, so planted faults do not disturb one another. One fault of every
    // kind uses 1 + 1 + 2 + 3 leaves in the first loop and 1 in the second, so the trees must
    // supply eight leaves per fault.
    auto takeLeaf = [&leaves] {
        const qint64 id = leaves.back();
        leaves.pop_back();
        return id;
    };
    auto row = [this](qint64 id) -> Row& { return m_rows[std::size_t(id - 1)]; };
    // Taken before the second loop appends two rows per fault. The broken targets start 1000 above
    // it, so they stay unused ids while there are fewer than 500 faults.
    const qint64 lastId = qint64(m_rows.size());

    for (int f = 0; f < faults; ++f) {
        // A link to an id that no entry has, from a leaf, on each kind of link in turn.
        const qint64 broken = takeLeaf();
        const tree::Link link = tree::allLinks[f % 3];
        row(broken).links[int(link)] = lastId + 1000 + f;
        m_planted.broken.push_back({broken, link, lastId + 1000 + f});

        const qint64 self = takeLeaf();
        row(self).links[f % 3] = self;
        m_planted.selfLinks.push_back({self, tree::allLinks[f % 3]});

        // Two leaves linking each other, and three in a ring.
        const qint64 x = takeLeaf(), y = takeLeaf();
        row(x).links[0] = y;
        row(y).links[1] = x;
        m_planted.loops.push_back({std::min(x, y), std::max(x, y)});
        std::vector<qint64> ring{takeLeaf(), takeLeaf(), takeLeaf()};
        // Member 0 links by yes, 1 by no and 2 by don't-know, back to member 0. Sorting has to
        // wait until the links are set, because it changes who follows whom.
        for (int i = 0; i < 3; ++i)
            row(ring[std::size_t(i)]).links[i] = ring[std::size_t((i + 1) % 3)];
        std::sort(ring.begin(), ring.end());
        m_planted.loops.push_back(ring);
    }
    for (int f = 0; f < faults; ++f) {
        // Two new entries in a loop, which only a don't-know link of a leaf leads to.
        const qint64 from = takeLeaf();
        const qint64 p = qint64(m_rows.size()) + 1;
        m_rows.push_back({p, row(from).animal, {p + 1, 0, 0}, false});
        m_rows.push_back({p + 1, row(from).animal, {0, p, 0}, false});
        row(from).links[2] = p;
        m_planted.loops.push_back({p, p + 1});
    }

    m_planted.entries = qint64(m_rows.size());
    auto byEntry = [](const auto& a, const auto& b) { return a.entry < b.entry; };
    std::sort(m_planted.broken.begin(), m_planted.broken.end(), byEntry);
    std::sort(m_planted.selfLinks.begin(), m_planted.selfLinks.end(), byEntry);
    // Members of a loop are stored in ascending order, so front() is its lowest id.
    std::sort(m_planted.loops.begin(), m_planted.loops.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
}

void TreeGenerator::insertStatements(int batch, const std::function<void(const QByteArray&)>& run) const
{
    auto link = [](qint64 v) { return v == 0 ? QByteArray("NULL") : QByteArray::number(v); };
    // 25 rows with a batch of 10 give statements of 10, 10 and 5. The batch must be positive, or
    // the loop would not advance; without rows, run is not called.
    for (std::size_t from = 0; from < m_rows.size(); from += std::size_t(batch)) {
        QByteArray sql = "INSERT INTO hlavni (id, ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE) VALUES ";
        const std::size_t to = std::min(m_rows.size(), from + std::size_t(batch));
        for (std::size_t i = from; i < to; ++i) {
            const Row& r = m_rows[i];
            // Judged by the links as they are now, so a leaf that was given a faulty link is
            // written as a question.
            const bool leaf = r.links[0] == 0 && r.links[1] == 0 && r.links[2] == 0;
            sql += (i > from ? ",(" : "(") + QByteArray::number(r.id) + ",'" + r.animal.toUtf8() + "','" +
                   (leaf ? "Odpověď " : "Otázka ") + QByteArray::number(r.id) + "'," + link(r.links[0]) + "," +
                   link(r.links[1]) + "," + link(r.links[2]) + (r.doctor ? ",'A')" : ",'N')");
        }
        run(sql);
    }
}
