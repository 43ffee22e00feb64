#pragma once

#include <QString>

namespace db {

struct Settings;

// What a user reads for a refusal the program can explain: in Czech, what is wrong and what to do,
// with the settings key to change and the file it is in. Decided here, where the error number is
// known, so that every window and command says the same; the server's own words go to the details.
class ErrorText final
{
public:
    // A connect to `host` (as written in Server=) failed with `code` and the client library's `text`.
    // Empty when the number is not one of those explained.
    static QString connectFailed(const Settings& settings, const QString& host, unsigned int code, const QString& text);
    // A statement on the connection to `host` failed; empty when not one of those explained.
    static QString statementFailed(const Settings& settings, const QString& host, unsigned int code,
                                   const QString& text);
    // The connection broke during a statement.
    static QString connectionLost(const QString& host);
    // "souboru nastavení PATH": the settings file, named where it is known.
    static QString settingsFile(const Settings& settings);
};

} // namespace db
