#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace db {

// The settings file's own INI dialect. Users write passwords and keys by hand, so a value is read
// literally: the text after "=" to the end of the line, blanks trimmed at both ends. A value wholly
// inside double quotes is the text between them (for leading or trailing blanks). ",", ";", "#", "\"
// and '"' inside a value are part of it. Lines starting with ";" or "#" are comments. Section and
// key names are matched without regard to case.
class IniFormat final
{
public:
    // One "key=value" line as the user wrote it: section and key trimmed but in their own case, so
    // that a message can quote them. Keys before any section, or under "[ ]", have an empty section.
    struct Entry
    {
        QString section;
        QString key;
        QString value;
        int line = 0;
        // A line that is neither a comment, a section nor "key=value" (key and value are empty): the
        // sections the program reads refuse it rather than ignore a setting.
        bool malformed = false;
        // A line that opens a section name and does not close it ("[Connection"): the keys after it
        // would fall into the section before, so the whole file is refused.
        bool brokenSection = false;
    };

    // The bytes are UTF-8 (a byte-order mark is skipped); invalid bytes become U+FFFD.
    static QList<Entry> entries(QByteArrayView bytes);

    // The entries by "section/key", both in lower case; keys of the empty section go to "general". A
    // "/" inside a name becomes "\", so that every name is one section and one key.
    static QVariantMap parse(QByteArrayView bytes);

    // The number of the first line that is not valid UTF-8, or 0 when all of it is.
    static int firstInvalidLine(QByteArrayView bytes);
};

} // namespace db
