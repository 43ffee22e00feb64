#pragma once

#include "update/Error.h"

namespace update {

// A line index past the end of a text's lines: "List index out of bounds (N)".
class ListIndexError final : public Error
{
public:
    explicit ListIndexError(qsizetype index) : Error(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

} // namespace update
