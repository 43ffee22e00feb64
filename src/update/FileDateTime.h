#pragma once

#include <QDateTime>
#include <QString>

namespace update {

// The zero date-time, 1899-12-30 00:00:00, given when a file's time cannot be had.
QDateTime zeroFileDateTime();

// Last-write time of the file FileName as local wall-clock time, converted with the UTC offset in
// force now (not the one at the file's date), with the seconds rounded down to an even number.
// Only the years 1980 to 2107 can be given; a missing file, a folder or a time outside that range
// gives zeroFileDateTime(). The result carries the current offset from UTC.
QDateTime GetFileDateTime(const QString& FileName);

} // namespace update
