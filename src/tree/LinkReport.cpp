/*
 * Maps each link to its database column and its window caption; in both switches Nevim leaves by
 * the return after the switch, so the functions end in a value.
 */
#include "tree/LinkReport.h"

#include "schema/Schema.h"

namespace tree {

QString linkColumn(Link link)
{
    switch (link) {
    case Link::Ano:
        return schema::ano;
    case Link::Ne:
        return schema::ne;
    case Link::Nevim:
        break;
    }
    return schema::nevim;
}

QString linkCaption(Link link)
{
    switch (link) {
    case Link::Ano:
        return QStringLiteral("Ano");
    case Link::Ne:
        return QStringLiteral("Ne");
    case Link::Nevim:
        break;
    }
    return QStringLiteral("Nevím");
}

} // namespace tree
