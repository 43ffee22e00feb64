#pragma once

#include "schema/Schema.h"
#include "tree/LinkReport.h"

#include <QString>

namespace tree {

// One entry as the tree windows show it.
struct Entry
{
    qint64 id = 0;
    QString animal; // ZVIRE
    QString text;   // OTAZKA
    qint64 links[3] = {0, 0, 0};
    QString doctor; // VOLATLEKARE

    qint64 link(Link which) const { return links[int(which)]; }
    bool isLeaf() const { return links[0] == 0 && links[1] == 0 && links[2] == 0; }
    // "A" in any case means: call a doctor.
    bool callsDoctor() const { return doctor.trimmed().compare(schema::flagYes, Qt::CaseInsensitive) == 0; }
    // The first line of the text, cut to `width` characters.
    QString firstLine(int width = 80) const;
};

} // namespace tree
