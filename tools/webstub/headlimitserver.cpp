/*
 * Serves the requests of one connection through a buffered stream that can put a deadline on a
 * request's head. For each request the server first waits for a byte, then arms the deadline with
 * expectHead and hands the stream to process_request. As the library reads, watchHead looks for
 * the empty line and lifts the deadline there, so the body falls back to the plain read timeout.
 * One stream lasts for the whole connection, since its buffer may already hold the start of the
 * next request.
 */
#include "headlimitserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits until the socket is ready for events, at most timeoutMs; true when it is.
bool wait_socket(int sock, short events, long long timeoutMs)
{
    pollfd p{sock, events, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, int(std::clamp<long long>(timeoutMs, 0, 60000)));
        if (rc < 0 && errno == EINTR)
            continue;
        // A hang-up or an error counts as ready too, so that the following recv or send reports it
        // instead of the wait running out.
        return rc > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
}

// On failure, or for a family other than IPv4 and IPv6, ip is left empty and port 0.
void address_of(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage addr;
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                        : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    ip.clear();
    port = 0;
    if (rc != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// The connection's socket as the server reads and writes it: reads wait at most
// the read timeout, and while a request head is coming no longer than its
// deadline; the head ends at its empty line.
class HeadLimitStream : public httplib::Stream {
public:
    HeadLimitStream(int sock, long long readTimeoutMs, long long writeTimeoutMs)
        : m_sock(sock), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    // A new request's head is due by deadline.
    void expectHead(SteadyClock::time_point deadline)
    {
        m_inHead = true;
        m_lineEnds = 0;
        m_deadline = deadline;
    }

    bool hasBuffered() const { return m_begin < m_end; }

    bool is_readable() const override
    {
        // Bytes already in m_buffer are invisible to poll, so they must be looked at first.
        if (hasBuffered())
            return true;
        long long timeout = m_readTimeoutMs;
        if (m_inHead) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now());
            // The shorter of the two limits wins: with a 5000 ms read timeout and 300 ms left for
            // the head, the wait is 300 ms. A deadline less than 1 ms away rounds down to 0 and
            // counts as missed.
            timeout = std::min<long long>(timeout, left.count());
            if (timeout <= 0)
                return false;
        }
        return wait_socket(m_sock, POLLIN, timeout);
    }

    bool is_writable() const override { return wait_socket(m_sock, POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (!hasBuffered()) {
            if (!is_readable())
                return -1;
            ssize_t n;
            do
                n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = size_t(n);
        }
        const size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, n);
        m_begin += n;
        // Only bytes handed to the caller are followed, not everything received, so the head ends
        // for the stream where it ends for the reader.
        if (m_inHead)
            watchHead(ptr, n);
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    // Follows the head's line ends ("\r\n" or "\n") to the empty line that closes it.
    void watchHead(const char* data, size_t size)
    {
        // In "Host: a\r\n\r\n" the first '\n' makes the count 1, '\r' leaves it alone and the
        // second '\n' makes it 2, which ends the head; any other character starts the count anew.
        for (size_t i = 0; i < size && m_inHead; ++i) {
            if (data[i] == '\n') {
                if (++m_lineEnds == 2)
                    m_inHead = false;
            } else if (data[i] != '\r') {
                m_lineEnds = 0;
            }
        }
    }

    const int m_sock;
    const long long m_readTimeoutMs;
    const long long m_writeTimeoutMs;
    bool m_inHead = false;
    int m_lineEnds = 0;
    SteadyClock::time_point m_deadline;
    char m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
};

long long to_ms(time_t sec, time_t usec)
{
    return (long long)sec * 1000 + (long long)usec / 1000;
}

}  // namespace

bool HeadLimitServer::process_and_close_socket(socket_t sock)
{
    HeadLimitStream stream(sock, to_ms(read_timeout_sec_, read_timeout_usec_),
                           to_ms(write_timeout_sec_, write_timeout_usec_));
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
        // A client may send its next request along with the previous one; those bytes sit in the
        // buffer, and waiting on the socket for them would time out.
        if (!stream.hasBuffered() && !wait_socket(sock, POLLIN, (long long)keep_alive_timeout_sec_ * 1000))
            break;
        stream.expectHead(SteadyClock::now() + m_headLimit);
        bool closed = false;
        // The last permitted request is passed with left == 1, which asks the library to close the
        // connection with its answer.
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
