/*
 * Runs a Python HTTP server as a child process and steers it through a temporary folder they
 * share. The child's first line of output is its port, and the constructor waits for it. Routes
 * and served files are then written into the folder, and the request log is read back from there.
 * Two free functions help tests to find a port without a listener and to unset proxy variables.
 */
#include "common/TestHttpServer.h"

#include "update/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>

TestHttpServer::TestHttpServer()
{
    if (!m_root.isValid())
        throw std::runtime_error("no temporary folder for the HTTP server");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), {QStringLiteral(PAWDESK_HTTPSERVER), m_root.path()});
    if (!m_process.waitForStarted(30000))
        throw std::runtime_error("python3 httpserver.py did not start");
    // Output may arrive in pieces, so the loop waits for a full line; part of one could parse as a
    // wrong port. The 30 seconds apply to each wait.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(30000))
            throw std::runtime_error("httpserver.py printed no port");
    }
    bool ok = false;
    m_port = m_process.readLine().trimmed().toInt(&ok);
    if (!ok || m_port <= 0)
        throw std::runtime_error("httpserver.py printed no port");
}

TestHttpServer::~TestHttpServer()
{
    m_process.kill();
    // Reaps the child before the members are destroyed, the folder among them.
    m_process.waitForFinished(30000);
}

void TestHttpServer::setRoutes(const QJsonObject& routes)
{
    putFile(QStringLiteral("routes.json"), QJsonDocument(routes).toJson());
}

void TestHttpServer::putFile(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = m_root.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a file for the HTTP server");
}

void TestHttpServer::removeFile(const QString& relativePath)
{
    QFile::remove(m_root.filePath(relativePath));
}

QStringList TestHttpServer::requests() const
{
    QFile log(m_root.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {}; // nothing asked yet
    return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int closedPort()
{
    const update::UniqueFd socket(update::FdCloser::pointer(::socket(AF_INET, SOCK_STREAM, 0)));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, which asks the kernel for any free one; getsockname then writes
    // the chosen port into the same struct.
    if (!socket || ::bind(socket.get().fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get().fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    return ntohs(address.sin_port); // bound but never listening, and closed on return
}

void clearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}
