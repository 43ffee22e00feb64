#include "kb/Settings.h"

#include "kb/Error.h"
#include "kb/IniFormat.h"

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
    s.path = QFileInfo(path).absoluteFilePath();
    const QFileInfo info(path);
    s.fileFound = info.exists();
    if (info.exists() && !info.isFile())
        throw Error(QStringLiteral("The settings file %1 is not a regular file").arg(path));
    if (info.exists() && !info.isReadable())
        throw Error(QStringLiteral("The settings file %1 cannot be read").arg(path));

    QSettings ini(path, IniFormat::format());
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("The settings file %1 is not a valid INI file").arg(path));

    s.server = ini.value(QStringLiteral("connection/server")).toString();
    s.database = ini.value(QStringLiteral("connection/database"), s.database).toString();
    s.userName = ini.value(QStringLiteral("connection/user_name")).toString();
    const QString filePassword = ini.value(QStringLiteral("connection/password")).toString();
    s.updateHost = ini.value(QStringLiteral("update/updatehost")).toString();
    s.updatePublicKey = ini.value(QStringLiteral("update/updatepublickey")).toString();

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
