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

namespace {
// The letter a precomposed character is made of: its canonical decomposition's first character, when
// every other one is a non-spacing mark. A syllable of jamo or a compatibility form stays itself.
char16_t baseLetter(char16_t u)
{
    for (;;) {
        const QChar c(u);
        if (c.decompositionTag() != QChar::Canonical)
            return u;
        const QString parts = c.decomposition();
        if (parts.isEmpty() || parts.at(0).isSurrogate())
            return u;
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (parts.at(i).category() != QChar::Mark_NonSpacing)
                return u;
        u = parts.at(0).unicode();
    }
}
} // namespace

QString searchFold(const QString& s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (QChar::isSurrogate(u)) {
            out[i] = QChar(u);
            continue;
        }
        const char16_t base = baseLetter(u);
        const char16_t upper = QChar::toUpper(base);
        // "ı" and "ſ" upper-case to ASCII letters without being made of them; kept apart, a character
        // is never found by a letter that the server would not match it with.
        out[i] = QChar(upper < 0x80 && base >= 0x80 ? base : upper);
    }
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
