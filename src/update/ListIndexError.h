#pragma once

#include <QString>

#include <stdexcept>

// A line index past the end of a text's lines: "List index out of bounds (N)".
class ListIndexError final : public std::runtime_error
{
public:
    explicit ListIndexError(qsizetype index)
        : std::runtime_error(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString())
    {}
};
