#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// httpserver.py on 127.0.0.1, started on a free port, serving its own temporary folder.
class TestHttpServer final
{
public:
    TestHttpServer(); // throws std::runtime_error when the server does not come up
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString url(const QString& path) const { return QStringLiteral("http://") + hostPort() + path; }

    // Path (without query) -> {"status", "body", "redirect", "announce", "echo", "endless", "silent",
    // "header", "hold", "drip", "chunked_cut", "large", "length"}; see httpserver.py.
    void setRoutes(const QJsonObject& routes);
    void putFile(const QString& relativePath, const QByteArray& bytes);
    void removeFile(const QString& relativePath);
    // The request lines the server has received so far ("GET /soubory/setuppawd.ver HTTP/1.1"), oldest first.
    QStringList requests() const;

private:
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
};

// A loopback port on which nothing listens.
int closedPort();

// Proxies from the environment would answer in place of the test server.
void clearProxyEnvironment();
