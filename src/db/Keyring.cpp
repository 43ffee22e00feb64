/*
 * Keeps one password per entry in the desktop keyring. Each operation builds a job on the stack,
 * gives it the entry as key and blocks in runJob until it finishes. Failure is then handled
 * differently: write returns false, read throws and remove says nothing.
 */
#include "db/Keyring.h"

#include "db/Error.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace db {

namespace {

// Part of every lookup: with another value, passwords already stored would no longer be found.
const QString service = QStringLiteral("pawdesk");

// Runs the job to its end. QtKeychain answers asynchronously; start-up and the window need the answer
// before they go on.
void runJob(QKeychain::Job& job)
{
    // The callers' jobs live on the stack, so the library must not delete them.
    job.setAutoDelete(false);
    // Never a plain file beside the keyring: the point is to keep the password out of files.
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Connected before the start so that the finishing signal cannot be missed. Other events run
    // during the wait, so callers can be re-entered.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

} // namespace

QString Keyring::entryName(const QString& userName, const QString& server, const QString& database)
{
    // User "eva", server "db1" and database "shop" give "eva@db1/shop". Changing the format would
    // orphan stored entries.
    return QStringLiteral("%1@%2/%3").arg(userName, server, database);
}

bool Keyring::write(const QString& entry, const QString& password, QString* why)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(entry);
    job.setTextData(password);
    runJob(job);
    // Filled on success too, so only the return value tells the outcome.
    if (why)
        *why = job.errorString();
    return job.error() == QKeychain::NoError;
}

QString Keyring::read(const QString& entry, const QString& settingsPath)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(entry);
    runJob(job);
    // Tested apart from other errors because the remedy differs: save the password again, rather
    // than get the keyring running.
    if (job.error() == QKeychain::EntryNotFound)
        throw Error(QStringLiteral("Heslo pro %1 není v klíčence (PasswordStore=keyring v [Connection] souboru %2). "
                                   "Uložte ho znovu v okně „Připojení“ (menu Servis), nebo ho zapište do souboru "
                                   "jako Password= a řádek PasswordStore smažte.")
                        .arg(entry, settingsPath));
    if (job.error() != QKeychain::NoError)
        throw Error(QStringLiteral("Heslo pro %1 je podle souboru %2 (PasswordStore=keyring) v klíčence, ale klíčenka "
                                   "neodpovídá: %3. Přihlaste se do pracovního prostředí s klíčenkou, nebo zadejte "
                                   "heslo proměnnou PAWDESK_PASSWORD.")
                        .arg(entry, settingsPath, job.errorString()));
    return job.textData();
}

void Keyring::remove(const QString& entry)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(entry);
    runJob(job);
}

} // namespace db
