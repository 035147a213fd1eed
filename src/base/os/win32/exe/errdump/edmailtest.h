// A fake mail server for the report mail tests: one connection on 127.0.0.1 at a free port,
// served from a thread of its own. It sends its greeting in the pieces given, records the
// commands and the message, and answers as a plain SMTP server does unless a reply is
// overridden for a command.
#pragma once

#include "platform/os/ostcp.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeSmtpReply {
    std::string command; // a command line starts with this; "." is the end of the message
    std::string reply;   // "" closes the connection without a word
};

class FakeSmtp {
public:
    std::vector<std::string> greeting = {"220-first line\r\n22", "0-second line\r\n220 ready\r\n"};
    std::vector<FakeSmtpReply> replies;
    bool silent = false; // greets nobody and answers nothing

    // What the client did.
    bool connected = false;
    bool selector = false; // its first byte was 0x08
    std::vector<std::string> commands;
    std::string message; // between "data" and ".", as sent (stuffed), lines with CR LF
    bool messageEnded = false;

    FakeSmtp() { m_listener = OsTcpListen(OS_TCP_LOOPBACK, 0, &m_port); }
    ~FakeSmtp() {
        Stop();
        OsTcpClose(m_listener);
        OsTcpAbortClose(m_abort);
    }

    void Start() {
        m_thread = std::thread([this] { Serve(); });
    }
    // Waits for the connection to end; a client that never came is given up on.
    void Stop() {
        if (!m_thread.joinable())
            return;
        OsTcpAbortRaise(m_abort);
        m_thread.join();
    }
    // Waits for the client to end the connection (or never to come: Stop).
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Waits until the client has sent its first byte.
    void WaitForClient() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_heard; });
    }
    unsigned Port() const { return m_port; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void Serve() {
        // Accepting waits for the client or Stop; after that only the client ends it.
        int client = OsTcpAccept(m_listener, OS_TCP_FOREVER, m_abort);
        if (client == OS_TCP_NONE)
            return;
        connected = true;
        if (!silent) {
            for (const std::string& piece : greeting)
                OsTcpSendAll(client, piece.data(), unsigned(piece.size()), 10000, nullptr);
        }
        std::string buffer;
        bool first = true;
        bool inData = false;
        char chunk[512];
        int got;
        while ((got = OsTcpRecv(client, chunk, sizeof(chunk), OS_TCP_FOREVER, m_abort)) > 0) {
            buffer.append(chunk, unsigned(got));
            if (first) {
                first = false;
                selector = buffer[0] == '\x08';
                if (selector)
                    buffer.erase(0, 1);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_heard = true;
                m_changed.notify_all();
            }
            size_t end;
            bool open = true;
            while (open && (end = buffer.find("\r\n")) != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                if (silent)
                    continue;
                if (inData && line != ".") {
                    message += line + "\r\n";
                    continue;
                }
                if (inData)
                    messageEnded = true;
                else
                    commands.push_back(line);
                const std::string reply = ReplyTo(inData ? "." : line);
                inData = !inData && reply.compare(0, 3, "354") == 0;
                if (reply.empty())
                    open = false;
                else
                    OsTcpSendAll(client, reply.data(), unsigned(reply.size()), 10000, nullptr);
                if (line == "quit")
                    open = false;
            }
            if (!open)
                break;
        }
        OsTcpClose(client);
    }

    std::string ReplyTo(const std::string& line) const {
        for (const FakeSmtpReply& r : replies) {
            if (line.compare(0, r.command.size(), r.command) == 0)
                return r.reply;
        }
        if (line == ".")
            return "250 queued\r\n";
        if (line.compare(0, 4, "data") == 0)
            return "354 go ahead\r\n";
        if (line.compare(0, 4, "quit") == 0)
            return "221 bye\r\n";
        if (line.compare(0, 4, "helo") == 0)
            return "250-fake.test hello\r\n250 HELP\r\n";
        return "250 ok\r\n";
    }

    int m_listener = OS_TCP_NONE;
    unsigned m_port = 0;
    OsTcpAbort* m_abort = OsTcpAbortCreate();
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_heard = false;
};
