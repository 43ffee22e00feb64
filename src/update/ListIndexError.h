#pragma once

#include <QString>

#include <stdexcept>

// A line index past the end of a text's lines; the message is the one users know from the original program.
class ListIndexError final : public std::runtime_error
{
public:
    explicit ListIndexError(qsizetype index)
        : std::runtime_error(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString())
    {}
};
