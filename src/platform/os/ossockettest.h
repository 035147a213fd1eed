// For socket tests: a loopback peer made with plain blocking sockets, and a port that
// refuses connections. Every blocking call gives up after a minute, so a broken build
// fails its test instead of hanging the run; no outcome depends on the time taken.
#pragma once

#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

constexpr uint32_t TEST_LOOPBACK = 0x7F000001;
constexpr int TEST_PEER_WAIT_MS = 60000;

class TestPeer {
public:
    // recvBufferBytes: the receive buffer of accepted connections, 0 for the default.
    explicit TestPeer(int recvBufferBytes = 0) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (recvBufferBytes)
            setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &recvBufferBytes, sizeof(recvBufferBytes));
        sockaddr_in address = Loopback(0);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listen, 16);
        socklen_t bytes = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &bytes);
        m_port = ntohs(address.sin_port);
    }
    ~TestPeer() {
        if (m_listen >= 0)
            close(m_listen);
    }
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    uint16_t Port() const { return m_port; }

    // The next connection, -1 when none came.
    int Accept() {
        if (!WaitFor(m_listen, POLLIN))
            return -1;
        return accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    }

    static bool SendAll(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += size_t(sent);
        }
        return true;
    }

    // Exactly bytes bytes, fewer when the connection ends first.
    static std::string Receive(int fd, size_t bytes) {
        std::string data;
        char chunk[65536];
        while (data.size() < bytes) {
            if (!WaitFor(fd, POLLIN))
                break;
            const size_t want =
                bytes - data.size() < sizeof(chunk) ? bytes - data.size() : sizeof(chunk);
            const ssize_t got = recv(fd, chunk, want, 0);
            if (got <= 0)
                break;
            data.append(chunk, size_t(got));
        }
        return data;
    }

    // True once the other side has closed (a read gives end of file or an error).
    static bool WaitClosed(int fd) {
        char chunk[4096];
        while (WaitFor(fd, POLLIN)) {
            if (recv(fd, chunk, sizeof(chunk), 0) <= 0)
                return true;
        }
        return false;
    }

    // A loopback port nobody listens on: bound and closed again.
    static uint16_t RefusedPort() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t bytes = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &bytes);
        close(fd);
        return ntohs(address.sin_port);
    }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(TEST_LOOPBACK);
        return address;
    }

    static bool WaitFor(int fd, short events) {
        pollfd entry{fd, events, 0};
        return poll(&entry, 1, TEST_PEER_WAIT_MS) == 1;
    }

    int m_listen = -1;
    uint16_t m_port = 0;
};
