#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

// A loopback TCP relay between the program and a database server, run on a thread of its own, so
// that a test can break the connection the way networks do: it passes the bytes (and records them),
// drops every connection, or keeps them open and silent.
class TcpRelay final
{
public:
    enum class Mode {
        Pass,      // forwards both ways
        Drop,      // closes every connection, and each new one as soon as it is accepted
        BlackHole, // keeps every connection open and forwards nothing, also for new ones
    };

    // Listens on listenAddress:port and connects each client to targetAddress:port. Throws
    // std::runtime_error when it cannot listen.
    TcpRelay(const QString& listenAddress, const QString& targetAddress, quint16 port = 3306);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    QString address() const { return m_listen; }

    // The loopback addresses that tests may listen on: PAWDESK_TEST_RELAY_ADDRESSES, separated by
    // commas (default 127.0.0.21 to 127.0.0.23).
    static QStringList testAddresses();

    void setMode(Mode mode);
    // Once bytes from a client holding `marker` have been forwarded to the server, that connection is
    // closed before the server's answer can reach the client. Fires once.
    void dropAfterForwarding(const QByteArray& marker);
    // The same, but that connection is kept open and silent from then on, as a network that
    // partitions leaves it; other connections pass.
    void holdAfterForwarding(const QByteArray& marker);
    // The same, but that connection is closed before those bytes are passed on: the client has sent
    // them, the server never sees them.
    void dropBeforeForwarding(const QByteArray& marker);
    bool droppedAfterForwarding() const { return m_markerFired; }
    // Clears the TLS offer in the greeting of each new connection, as an attacker on the path would,
    // so that a client that does not insist on TLS goes on in the clear.
    void setClearTlsOffer(bool clear) { m_clearTlsOffer = clear; }
    // The bytes that clients sent, since the last clear.
    QByteArray recordedFromClients() const;

    // Every byte passed, both ways, since the last clear.
    QByteArray recorded() const;
    void clearRecorded();
    // Connections accepted so far.
    int accepted() const { return m_accepted; }

private:
    void run();
    void wake();

    QString m_listen;
    QString m_target;
    quint16 m_port;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::atomic<Mode> m_mode{Mode::Pass};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_markerFired{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    QByteArray m_marker;
    bool m_holdOnMarker = false;
    bool m_dropBeforeMarker = false;
    std::atomic<bool> m_clearTlsOffer{false};
    QByteArray m_fromClients;
    QByteArray m_recorded;
    std::thread m_thread;
};
