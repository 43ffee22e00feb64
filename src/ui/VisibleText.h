#pragma once

#include <QString>

namespace ui {

// A stored text as a grid cell shows it: the characters that steer the direction of the text or are
// invisible by design (U+202E RIGHT-TO-LEFT OVERRIDE, which turns "exe.txt" round, the zero-width
// space, the byte-order mark, ...) shown as "<U+202E>", so that a text cannot pass for another. The
// joiners that scripts and emoji need (U+200C, U+200D) stay as they are.
class VisibleText final
{
public:
    static QString of(const QString& text);
    static bool hidden(char16_t c);
};

} // namespace ui
