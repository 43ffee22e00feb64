#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The line breaks of a stored text. A text box works with LF alone; writing an edited text back
// puts each break the user did not touch back as it was stored (CR LF, a lone CR or LF), and gives
// a new break the text's main style.
class LineBreaks final
{
public:
    LineBreaks() = default;
    explicit LineBreaks(const QString& stored);

    // The stored text with every break as LF, as a text box shows it.
    const QString& shown() const { return m_shown; }
    // `edited` (breaks as LF) with the stored breaks restored where the text around them is unchanged.
    QString restore(const QString& edited) const;

private:
    QString m_shown;
    QStringList m_breaks; // each break of the stored text, in order
    QString m_newBreak = QStringLiteral("\r\n");
};

} // namespace ui
