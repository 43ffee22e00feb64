/*
 * One background thread polls the listening socket, a wake eventfd and both sockets of the
 * connected pairs, and copies what one side sends to the other. The mode and stop flag are
 * atomics, each set before a wake so that the sleeping thread rereads them; the marker and the
 * recordings are shared under one mutex. When a chunk from a client holds the marker, the loop
 * cuts or silences that pair. The constructor opens and checks everything before the thread
 * starts, and the destructor stops and joins it.
 */
#include "common/TcpRelay.h"

#include "update/UniqueFd.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using update::FdCloser;
using update::UniqueFd;

namespace {

sockaddr_in addressOf(const QString& address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr) != 1)
        throw std::runtime_error("relay: not an IPv4 address: " + address.toStdString());
    return a;
}

// Owns both ends of one relayed connection, so erasing a pair closes both sockets.
struct Pair
{
    UniqueFd client;
    UniqueFd server;
    bool held = false;    // open, but nothing passes any more
    bool greeted = false; // the server's first packet has passed
};

// Writes all of it on a blocking socket; false when the peer has gone.
bool sendAll(int fd, const char* data, ssize_t size)
{
    // send() may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
    // vanished peer into an error instead of a SIGPIPE that would end the test process.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, std::size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// In a server's greeting (packet header, protocol version, version text, thread id, 8 bytes of
// scramble, a filler), the low two bytes of the capabilities; CLIENT_SSL is 0x0800.
void clearTlsOffer(char* packet, ssize_t size)
{
    // The version text starts at byte 5, after a 4-byte header and the protocol version. A chunk
    // shorter than that gives a search length of 0, hence no match.
    const char* end = static_cast<const char*>(std::memchr(packet + 5, 0, std::size_t(std::max<ssize_t>(size - 5, 0))));
    if (!end)
        return;
    // With a 6-character version text the NUL is at 11, so the capabilities start at 11 + 1 + 4 +
    // 8 + 1 = 25.
    const ssize_t capabilities = (end - packet) + 1 + 4 + 8 + 1;
    // The field is little-endian, so 0x0800 is bit 0x08 of its second byte, which must lie inside
    // the chunk.
    if (capabilities + 1 < size)
        packet[capabilities + 1] = char(packet[capabilities + 1] & ~0x08);
}

} // namespace

QStringList TcpRelay::testAddresses()
{
    // The default applies only when the variable is unset; one that is set but empty gives an
    // empty list.
    return qEnvironmentVariable("PAWDESK_TEST_RELAY_ADDRESSES", QStringLiteral("127.0.0.21,127.0.0.22,127.0.0.23"))
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
}

TcpRelay::TcpRelay(const QString& listenAddress, const QString& targetAddress, quint16 port)
    : m_listen(listenAddress), m_target(targetAddress), m_port(port)
{
    UniqueFd listener(FdCloser::pointer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    // Lets a new relay bind the same address and port while connections of an earlier one are
    // still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listener.get().fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = addressOf(listenAddress, port);
    if (::bind(listener.get().fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener.get().fd, 16) != 0)
        throw std::runtime_error("relay: cannot listen on " + listenAddress.toStdString());
    UniqueFd wakeFd(FdCloser::pointer(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
    if (wakeFd.get().fd < 0)
        throw std::runtime_error("relay: no eventfd");
    // An exception leaving the thread function would terminate the whole process.
    addressOf(targetAddress, port); // refused here rather than on the thread
    // The numbers are copied before the moves below empty both owners. The thread's lambda then
    // owns the descriptors, and run() uses them through these members.
    m_listenFd = listener.get().fd;
    m_wakeFd = wakeFd.get().fd;
    m_thread = std::thread([this, l = std::move(listener), w = std::move(wakeFd)] { run(); });
}

TcpRelay::~TcpRelay()
{
    // The flag must be set before the wake: poll() has no timeout, so a loop that woke and still
    // saw false would sleep again.
    m_stop = true;
    wake();
    m_thread.join();
}

void TcpRelay::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void TcpRelay::setMode(Mode mode)
{
    m_mode = mode;
    wake();
}

void TcpRelay::dropAfterForwarding(const QByteArray& marker)
{
    // No wake is needed, as the loop looks at the marker only when bytes arrive. An empty marker
    // disarms the trigger.
    const std::lock_guard lock(m_mutex);
    m_marker = marker;
    m_holdOnMarker = false;
    m_dropBeforeMarker = false;
    m_markerFired = false;
}

void TcpRelay::holdAfterForwarding(const QByteArray& marker)
{
    const std::lock_guard lock(m_mutex);
    m_marker = marker;
    m_holdOnMarker = true;
    m_dropBeforeMarker = false;
    m_markerFired = false;
}

void TcpRelay::dropBeforeForwarding(const QByteArray& marker)
{
    const std::lock_guard lock(m_mutex);
    m_marker = marker;
    m_holdOnMarker = false;
    m_dropBeforeMarker = true;
    m_markerFired = false;
}

QByteArray TcpRelay::recordedFromClients() const
{
    const std::lock_guard lock(m_mutex);
    return m_fromClients;
}

QByteArray TcpRelay::recorded() const
{
    const std::lock_guard lock(m_mutex);
    return m_recorded;
}

void TcpRelay::clearRecorded()
{
    const std::lock_guard lock(m_mutex);
    m_recorded.clear();
    m_fromClients.clear();
}

void TcpRelay::run()
{
    // Touched by this thread alone, so it needs no lock.
    std::vector<Pair> pairs;
    char buffer[65536];
    while (!m_stop) {
        // Read once, so that the poll set and the accept branch of one turn follow the same mode.
        const Mode mode = m_mode;
        if (mode == Mode::Drop)
            pairs.clear();
        // Entries 0 and 1 are fixed; pair k then takes entries 2 + 2k (client) and 3 + 2k
        // (server).
        std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (mode == Mode::Pass) {
            // A held pair's sockets are not watched (a negative descriptor is skipped), so its bytes wait.
            for (const Pair& p : pairs) {
                fds.push_back({p.held ? -1 : p.client.get().fd, POLLIN, 0});
                fds.push_back({p.held ? -1 : p.server.get().fd, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents) {
            quint64 count = 0;
            // Reading resets the counter to zero; otherwise poll() would return at once on every
            // turn.
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            continue; // the mode may have changed
        }
        if (fds[0].revents & POLLIN) {
            UniqueFd client(FdCloser::pointer(::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC)));
            if (client.get().fd < 0)
                continue;
            // Counted before the server is tried, so dropped and refused connections count too.
            ++m_accepted;
            if (mode == Mode::Drop)
                continue;
            UniqueFd server(FdCloser::pointer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
            const sockaddr_in a = addressOf(m_target, m_port);
            // A server that is down refuses; the client sees its connection closed.
            if (::connect(server.get().fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                continue;
            // The poll set no longer matches the pairs, so the next turn builds it anew.
            pairs.push_back({std::move(client), std::move(server)});
            continue;
        }
        // Erasing inside the loop would shift the pairs under the entries still to be handled, so
        // their indexes are collected first.
        std::vector<std::size_t> closed;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // For example, i = 5 gives pair 1 and remainder 1: the second pair's server.
            const std::size_t pair = (i - 2) / 2;
            const bool fromClient = (i - 2) % 2 == 0;
            Pair& p = pairs[pair];
            const int from = fromClient ? p.client.get().fd : p.server.get().fd;
            const int to = fromClient ? p.server.get().fd : p.client.get().fd;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            bool dropNow = false;
            bool dropBefore = false;
            bool holdNow = false;
            if (n > 0 && !fromClient && !p.greeted) {
                // Set whether or not the offer is cleared, so switching that on later leaves
                // connections already greeted alone. The edit comes before the recording, which
                // therefore holds what the client gets.
                p.greeted = true;
                if (m_clearTlsOffer)
                    clearTlsOffer(buffer, n);
            }
            if (n > 0) {
                // Held for recording and matching only; sending happens after release, so a slow
                // peer does not block callers of the accessors.
                const std::lock_guard lock(m_mutex);
                m_recorded.append(buffer, n);
                if (fromClient)
                    m_fromClients.append(buffer, n);
                // The marker is looked for within a single received chunk, and clearing it makes
                // it fire once.
                if (fromClient && !m_marker.isEmpty() && QByteArray::fromRawData(buffer, n).contains(m_marker)) {
                    m_marker.clear();
                    (m_holdOnMarker ? holdNow : m_dropBeforeMarker ? dropBefore : dropNow) = true;
                }
            }
            if (dropBefore) {
                m_markerFired = true;
                closed.push_back(pair);
            } else if (n <= 0 || !sendAll(to, buffer, n) || dropNow) {
                // The condition calls sendAll before it looks at dropNow, so the chunk goes to the
                // server ahead of the close.
                if (dropNow)
                    m_markerFired = true;
                closed.push_back(pair);
            } else if (holdNow) {
                p.held = true;
                m_markerFired = true;
            }
        }
        // Each pair once, the highest first, so that the indexes stay valid.
        std::sort(closed.begin(), closed.end());
        // A pair is listed twice when both its ends finish in one turn: 0, 2, 2 becomes 0, 2, and
        // then 2 is erased before 0.
        closed.erase(std::unique(closed.begin(), closed.end()), closed.end());
        for (auto it = closed.rbegin(); it != closed.rend(); ++it)
            pairs.erase(pairs.begin() + std::ptrdiff_t(*it));
    }
}
