/*
 * Reads a file's modification time and shifts it by today's UTC offset; every failure ends in the
 * zero date-time, which carries that same offset.
 */
#include "update/FileDateTime.h"

#include <QFileInfo>

namespace update {

namespace {
int currentUtcOffset()
{
    return QDateTime::currentDateTime().offsetFromUtc();
}
} // namespace

QDateTime zeroFileDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::OffsetFromUTC, currentUtcOffset());
}

QDateTime GetFileDateTime(const QString& FileName)
{
    const QFileInfo info(FileName);
    if (!info.isFile())
        return zeroFileDateTime();
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return zeroFileDateTime();
    const qint64 ms = modified.toMSecsSinceEpoch();
    // Rounds down for times before 1970 too: -1500 ms divides to -1 with remainder -500, giving
    // -2.
    const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toOffsetFromUtc(currentUtcOffset());
    // Two-second resolution, like a DOS date and time.
    local = local.addSecs(-(local.time().second() % 2));
    // The year is tested after the shift, so the local year decides.
    const int year = local.date().year();
    if (year < 1980 || year > 2107)
        return zeroFileDateTime();
    return local;
}

} // namespace update
