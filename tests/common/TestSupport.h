#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

#include <exception>
#include <optional>

// Helpers every test folder shares.

// A file's bytes, or nothing when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the file whole; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);
// Runs a program in `folder` and waits for it: true when it exited with 0. Its standard output is
// dropped and its errors go to the test's own.
bool runProgram(const QString& program, const QStringList& arguments, const QString& folder);

// The message (what(), UTF-8) of the exception of type E that fn throws; none when it throws none.
// Exceptions of other types pass on.
template <typename E = std::exception, typename Fn> std::optional<QString> raisedMessage(Fn&& fn)
{
    try {
        fn();
    } catch (const E& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// Fails unless `expr` throws an exception whose message holds `fragment`.
#define QVERIFY_RAISES(expr, fragment)                                                                                 \
    do {                                                                                                               \
        const std::optional<QString> raised_ = raisedMessage([&] { expr; });                                           \
        QVERIFY2(raised_.has_value(), #expr " did not raise");                                                         \
        QVERIFY2(raised_->contains(fragment), qPrintable(*raised_));                                                   \
    } while (false)
