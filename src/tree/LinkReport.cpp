#include "tree/LinkReport.h"

namespace tree {

QString linkColumn(Link link)
{
    switch (link) {
    case Link::Ano:
        return QStringLiteral("ANO");
    case Link::Ne:
        return QStringLiteral("NE");
    case Link::Nevim:
        break;
    }
    return QStringLiteral("NEVIM");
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
