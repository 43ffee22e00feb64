#pragma once

#include <QByteArrayView>
#include <QSettings>

namespace kb {

// The settings file's own INI dialect, registered as a QSettings format. Users write passwords and
// keys by hand, so a value is read literally: the text after "=" to the end of the line, blanks
// trimmed at both ends. A value wholly inside double quotes is the text between them (for leading
// or trailing blanks). ",", ";", "#", "\" and '"' inside a value are part of it. Lines starting
// with ";" or "#" are comments. Section and key names are matched without regard to case.
class IniFormat final
{
public:
    // The format to hand to QSettings; registered on first use. QSettings matches keys by case on
    // this platform, so callers ask for them in lower case.
    static QSettings::Format format();

    // Keys come out as "section/key", both in lower case; keys before any section go to "general".
    // The bytes are UTF-8 (a byte-order mark is skipped); invalid bytes become U+FFFD.
    static QSettings::SettingsMap parse(QByteArrayView bytes);
};

} // namespace kb
