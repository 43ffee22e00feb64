#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace tree {

// The three links of an entry, in the order the windows show them.
enum class Link : quint8 { Ano, Ne, Nevim };
constexpr Link allLinks[] = {Link::Ano, Link::Ne, Link::Nevim};

// The column that holds the link ("ANO"), and its caption in the windows ("Ano").
QString linkColumn(Link link);
QString linkCaption(Link link);

// A link naming an id that no entry has.
struct BrokenLink
{
    qint64 entry = 0;
    Link link = Link::Ano;
    qint64 target = 0;
    friend bool operator==(const BrokenLink&, const BrokenLink&) = default;
};

// A link of an entry to the entry itself.
struct SelfLink
{
    qint64 entry = 0;
    Link link = Link::Ano;
    friend bool operator==(const SelfLink&, const SelfLink&) = default;
};

// What the link check found, each group in ascending id. A loop holds two or more entries that reach
// one another (an entry that reaches only itself is a self-link), in ascending id; loops are ordered
// by their first entry.
struct LinkReport
{
    qint64 entries = 0;
    std::vector<BrokenLink> broken;
    std::vector<SelfLink> selfLinks;
    std::vector<std::vector<qint64>> loops;
    std::vector<qint64> roots;

    // Nothing broken, self-linked or looped; roots are no fault.
    bool clean() const { return broken.empty() && selfLinks.empty() && loops.empty(); }
};

} // namespace tree
