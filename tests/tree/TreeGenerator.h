#pragma once

#include "tree/LinkReport.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// A knowledge base shaped like a real one: one tree per animal, questions branching through yes, no
// and don't-know, answers as leaves; and faults planted where the generator records them: broken
// links, self-links, two- and three-entry loops, and loops reached only through a don't-know link.
class TreeGenerator final
{
public:
    struct Row
    {
        qint64 id = 0;
        QString animal;
        qint64 links[3] = {0, 0, 0};
        bool doctor = false;
    };

    // About `entries` rows (a few more for the planted loops); `faults` of each kind.
    TreeGenerator(qint64 entries, int faults, unsigned seed = 18);

    const std::vector<Row>& rows() const { return m_rows; }
    // What a check must find: exactly this, in the report's order.
    const tree::LinkReport& planted() const { return m_planted; }

    // The rows as "INSERT INTO hlavni" statements of up to `batch` rows each.
    void insertStatements(int batch, const std::function<void(const QByteArray&)>& run) const;

private:
    std::vector<Row> m_rows;
    tree::LinkReport m_planted;
};
