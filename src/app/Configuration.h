#pragma once

#include "db/Settings.h"
#include "update/UpdateChannel.h"
#include "update/UpdateSettings.h"

#include <QString>

namespace db {
class IniFile;
}

namespace pawdesk {

// Everything the program is started with, read once at start-up from the settings file: how to reach
// the database ([Connection]), the update check's settings ([Update]) and the program folder.
struct Configuration
{
    db::Settings connection;
    update::UpdateSettings update;
    // Where the update check keeps its files: the folder of the program file.
    QString programFolder;
    // Who brings a newer build; chosen when the program is built, not by the file.
    update::UpdateChannel updateChannel = update::UpdateChannel::Program;

    // Reads the file, which must be UTF-8 and may hold in [Connection] and [Update] only the keys they
    // know; a missing file gives empty settings. See db::Settings::load for [Connection]. A limit of
    // [Update] that is not a whole number in its range is refused, naming the key and the file; one
    // left out keeps the update check's default.
    static Configuration load(const QString& path);

    // The section [Update] alone.
    static update::UpdateSettings updateSettings(const db::IniFile& file);
};

} // namespace pawdesk
