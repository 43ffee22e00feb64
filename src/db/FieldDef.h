#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// A column of a list as the server describes it in the result's metadata.
struct FieldDef
{
    QString name;          // as the server reports it; the list's titles show it
    QByteArray originName; // column in its table, for writing back
    QByteArray table;      // table the column comes from ("" for an expression)
    QByteArray database;
    bool autoIncrement = false;
    bool isNumeric = false;
    bool isInteger = false;
    // FLOAT, DOUBLE: a value as printed may not compare equal to the value stored, so it cannot be
    // checked to still hold what was read.
    bool approximate = false;
    // Bytes, not characters (BLOB, BINARY): they carry the code page's bytes as they are.
    bool binary = false;

    bool readOnly() const { return autoIncrement; }
};

} // namespace db
