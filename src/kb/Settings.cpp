#include "Settings.h"

#include "Error.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kb {

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pawdesk/pawdesk.ini");
}

QString Settings::pathFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--config")) {
            if (i + 1 >= arguments.size())
                throw Error(QStringLiteral("The option --config needs a file name"));
            return arguments.at(i + 1);
        }
        if (a.startsWith(QLatin1String("--config=")))
            return a.mid(9);
    }
    return defaultPath();
}

Settings Settings::load(const QString& path)
{
    Settings s;
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw Error(QStringLiteral("The settings file %1 is not a regular file").arg(path));
    if (info.exists() && !info.isReadable())
        throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("The settings file %1 is not a valid INI file").arg(path));

    ini.beginGroup(QStringLiteral("Connection"));
    s.server = ini.value(QStringLiteral("Server")).toString().trimmed();
    s.database = ini.value(QStringLiteral("Database"), s.database).toString().trimmed();
    s.userName = ini.value(QStringLiteral("User_Name")).toString();
    const QString filePassword = ini.value(QStringLiteral("Password")).toString();
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Update"));
    s.updateHost = ini.value(QStringLiteral("UpdateHost")).toString().trimmed();
    s.updatePublicKey = ini.value(QStringLiteral("UpdatePublicKey")).toString().trimmed();
    ini.endGroup();

    if (!filePassword.isEmpty()) {
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (info.permissions() & others)
            throw Error(QStringLiteral("The settings file %1 holds a password but other users can read it. "
                                       "Make it private (chmod 600 %1), or remove the password from it and "
                                       "set PAWDESK_PASSWORD instead.")
                            .arg(path));
        s.password = filePassword;
    }
    const QByteArray fromEnv = qgetenv("PAWDESK_PASSWORD");
    if (!fromEnv.isEmpty())
        s.password = QString::fromUtf8(fromEnv);
    if (s.database.isEmpty())
        s.database = QStringLiteral("pawdesk");
    return s;
}

} // namespace kb
