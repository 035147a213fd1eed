// Helpers of the network client's tests: an environment whose posted events the test
// thread pumps as the game thread would, the two loopback servers and the login-client
// stand-in's table. Waits give up after a minute so that a broken client fails its test
// rather than hanging it; no outcome depends on timing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "net/msg/msgapi.h"
#include "platform/portal/portal.h"
#include "tools/gamepeer/gamepeer.h"
#include "tools/loginpeer/loginpeer.h"

namespace netclitest {

struct Event {
    uint32_t type;
    uint32_t source;
    std::vector<uint8_t> data;
    uint32_t Word(unsigned offset) const {
        return offset + 4 <= data.size() ? LoadU32(data.data() + offset) : 0xDEADDEAD;
    }
    std::u16string Text(unsigned offset, unsigned chars) const {
        std::u16string text;
        for (unsigned i = 0; i < chars && offset + 2 * i + 2 <= data.size(); ++i) {
            const char16_t c = LoadU16(data.data() + offset + 2 * i);
            if (!c)
                break;
            text += c;
        }
        return text;
    }
};

struct Timer {
    float seconds;
    EventHandler handler;
    uintptr_t parameter;
};

// Posted events wait here until Pump takes them on the test thread.
struct Env {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Event> posted;
    std::vector<Event> seen; // events the dispatcher left to the interface
    std::vector<Timer> timers;
};

inline Env& TheEnv() {
    static Env s_env;
    return s_env;
}

inline bool Post(uint32_t type, uint32_t source, const void* data, uint32_t bytes) {
    Env& env = TheEnv();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    {
        std::lock_guard<std::mutex> lock(env.lock);
        env.posted.push_back({type, source, std::vector<uint8_t>(p, p + (p ? bytes : 0))});
    }
    env.changed.notify_all();
    return true;
}

inline void TimerAdd(float seconds, EventHandler handler, uintptr_t parameter) {
    TheEnv().timers.push_back({seconds, handler, parameter});
}

inline void TimerRemove(EventHandler handler, uintptr_t parameter) {
    auto& timers = TheEnv().timers;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->handler == handler && it->parameter == parameter) {
            timers.erase(it);
            return;
        }
    }
}

inline const NetCliEnv ENV = {Post, TimerAdd, TimerRemove};

// Handles posted events as the dispatcher would, until done() holds; false after a minute.
inline bool Pump(const std::function<bool()>& done) {
    Env& env = TheEnv();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        if (MsgQueue* queue = NetCliGetQueue())
            MsgQueueFlush(queue);
        if (done())
            return true;
        Event event;
        {
            // A short wait, so that conditions on the servers' side are seen too.
            std::unique_lock<std::mutex> lock(env.lock);
            if (!env.changed.wait_for(lock, std::chrono::milliseconds(10),
                                      [&] { return !env.posted.empty(); })) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                continue;
            }
            event = std::move(env.posted.front());
            env.posted.pop_front();
        }
        if (!NetCliHandleNetEvent(event.type, event.source, uint32_t(event.data.size()),
                                  event.data.data()))
            env.seen.push_back(std::move(event));
        NetCliRunTransactions();
    }
}

// The events of a type the interface has seen so far.
inline std::vector<Event> Seen(uint32_t type) {
    std::vector<Event> found;
    for (const Event& event : TheEnv().seen) {
        if (event.type == type)
            found.push_back(event);
    }
    return found;
}

inline bool PumpUntilSeen(uint32_t type, size_t count = 1) {
    return Pump([&] { return Seen(type).size() >= count; });
}

// Fires the first timer of a handler as the event system would.
inline bool FireTimer(EventHandler handler) {
    auto& timers = TheEnv().timers;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->handler != handler)
            continue;
        const Timer timer = *it;
        timers.erase(it);
        EventTimerPayload payload{timer.parameter, timer.seconds, timer.seconds * 1000};
        EventDispatchRecord record{0, EVENT_TIMER, sizeof(payload), nullptr, nullptr};
        timer.handler(&record, &payload);
        return true;
    }
    return false;
}

// Log lines while it is open.
class LogLines {
public:
    LogLines() : m_queue(LogQueueOpen(0)) {}
    ~LogLines() { LogQueueClose(m_queue); }
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        int severity = 0;
        while (const char16_t* line = LogQueuePop(m_queue, &severity)) {
            std::string text;
            for (; *line; ++line)
                text += char(*line);
            lines.push_back(std::to_string(severity) + " " + text);
        }
        return lines;
    }

private:
    LogQueue* m_queue;
};

inline unsigned CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    unsigned count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// The network client started against a login peer on 127.0.0.1, with the test environment.
class NetCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        TheEnv().posted.clear();
        TheEnv().seen.clear();
        TheEnv().timers.clear();
        NetCliSetEnv(&ENV);
        PortalSetApi(nullptr);
    }
    void TearDown() override {
        NetCliStop();
        LoginPeerStop(login);
        GamePeerStop(game);
        login = nullptr;
        game = nullptr;
        PortalSetApi(nullptr);
        NetCliSetEnv(nullptr);
    }
    void StartLoginPeer(const LoginPeerConfig& config = LoginPeerConfig()) {
        login = LoginPeerStart(config);
        ASSERT_NE(login, nullptr);
    }
    // Starts the client against the login peer; true once its hello arrived.
    bool StartClient(uint32_t serverPort = 0) {
        const std::u16string address = u"127.0.0.1:" + Num(LoginPeerGetPort(login));
        NetCliSetLoginServer(address.c_str());
        if (!NetCliStart(serverPort))
            return false;
        return PumpUntilSeen(NETCLI_EVENT_SERVER_HELLO);
    }
    bool LogIn(const char16_t* email = u"tester@example.com",
               const char16_t* password = u"Password1") {
        const size_t before = Seen(NETCLI_EVENT_LOGIN).size();
        const size_t states = Seen(NETCLI_EVENT_LOGIN_STATE).size();
        NetCliLogin(email, password, nullptr);
        if (!PumpUntilSeen(NETCLI_EVENT_LOGIN, before + 1))
            return false;
        // A login that reached the server is followed by the login state.
        if (!LoginPeerReceived(login, 56).empty())
            return PumpUntilSeen(NETCLI_EVENT_LOGIN_STATE, states + 1);
        return true;
    }
    static std::u16string Num(unsigned value) {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    LoginPeer* login = nullptr;
    GamePeer* game = nullptr;
};

} // namespace netclitest
