#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// The database speaks Windows code page 1250. Decoding runs once per displayed cell, so it uses
// a table built from Qt's own converter rather than a converter call per value.
class Cp1250 final
{
public:
    static QString decode(const char* data, qsizetype size);
    static QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

    // Throws db::Error naming the first character that the code page cannot hold: writing it as
    // "?" would silently change the user's text.
    static QByteArray encode(const QString& text);

    // Throws what encode() throws for the first character of `text` that the code page cannot hold,
    // unless `stored` holds it as often: a text read from the server may carry such characters,
    // written by another program, and they go back as they came. Only what the user adds is refused.
    static void checkTyped(const QString& text, const QString& stored);
};

} // namespace db
