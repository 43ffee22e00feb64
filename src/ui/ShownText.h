#pragma once

#include <QString>

class QPlainTextEdit;

namespace ui {

// A text box's text exactly as the user sees it: no-break spaces stay, and each line break (a new
// paragraph, or Shift+Enter's line separator) is "\n". QPlainTextEdit::toPlainText() would turn
// U+00A0 into a blank.
QString shownText(const QPlainTextEdit* edit);

} // namespace ui
