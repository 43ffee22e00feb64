#include "text/xProcs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace xProcs {

QString strLeft(const QString& s, qsizetype n)
{
    return n <= 0 ? QString() : s.left(n);
}

bool strContains(const QString& needle, const QString& haystack)
{
    return haystack.contains(needle, Qt::CaseSensitive);
}

QString AnsiUpperCase(const QString& s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = s.at(i).isSurrogate() ? s.at(i) : s.at(i).toUpper();
    return out;
}

QString strChangeU(const QString& s, const QString& source, const QString& dest)
{
    if (source.isEmpty())
        return s;
    const QString key = AnsiUpperCase(source);
    QString out;
    qsizetype from = 0;
    const QString upper = AnsiUpperCase(s);
    for (;;) {
        const qsizetype at = upper.indexOf(key, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        out += QStringView(s).mid(from, at - from);
        out += dest;
        from = at + source.size();
    }
    out += QStringView(s).mid(from);
    return out;
}

QString strTokenAt(const QString& s, QChar separator, qsizetype at)
{
    if (at < 0)
        return {};
    qsizetype start = 0;
    for (qsizetype field = 0; field < at; ++field) {
        const qsizetype next = s.indexOf(separator, start);
        if (next < 0)
            return {};
        start = next + 1;
    }
    const qsizetype end = s.indexOf(separator, start);
    return s.mid(start, end < 0 ? -1 : end - start);
}

QString czechPlural(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    const QString& form = magnitude == 1 ? one : (magnitude >= 2 && magnitude <= 4 ? few : many);
    return form.contains(QLatin1String("%1")) ? form.arg(n) : form;
}

QString fileProgramPath()
{
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!QCoreApplication::instance())
        dir = QFileInfo(dir).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace xProcs
