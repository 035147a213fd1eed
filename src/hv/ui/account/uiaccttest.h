// Helpers of the account screens' tests: a scratch archive as the default one, with files
// written into it by id, and the network client against the loopback login server, whose
// posted net events are handed to a dialog as the frame system would broadcast them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file/fileapi.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/net/cli/netclitest.h"

namespace uiaccttest {

class ScratchArchive {
public:
    ScratchArchive() {
        const char* dir = std::getenv("HV_TEST_TMP");
        m_name = std::string(dir ? dir : "/tmp") + "/uiacct_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
        std::remove(m_name.c_str());
        char16_t path[1024];
        StrFromUtf8(path, m_name.c_str(), 1024);
        m_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (m_archive)
            FileSetDefaultArchive(m_archive);
    }
    ~ScratchArchive() {
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        std::remove(m_name.c_str());
    }
    bool IsOpen() const { return m_archive != nullptr; }
    static void Write(uint32_t id, const std::u16string& text) {
        HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, text.data(), uint32_t(text.size() * 2));
        HandleClose(file);
    }

private:
    std::string m_name;
    HArchive m_archive = nullptr;
};

// Which of a dialog's children are shown, in the order given, disabled ones marked "-".
inline std::string ShownChildren(uint32_t dialog, std::initializer_list<uint32_t> codes) {
    std::string text;
    for (uint32_t code : codes) {
        const uint32_t child = FrameGetChild(dialog, code);
        if (!child || !FrameIsShown(child))
            continue;
        text +=
            (text.empty() ? "" : " ") + std::to_string(code) + (FrameIsEnabled(child) ? "" : "-");
    }
    return text;
}

inline std::u16string CodedText(uint32_t textFrame) {
    std::u16string coded;
    CtlTextGetCodedText(textFrame, &coded);
    return coded;
}

class NetFixture {
public:
    // Starts the login server and the client; false when its hello never came.
    bool Start(const LoginPeerConfig& config = LoginPeerConfig()) {
        netclitest::TheEnv().posted.clear();
        netclitest::TheEnv().seen.clear();
        netclitest::TheEnv().timers.clear();
        NetCliSetEnv(&netclitest::ENV);
        PortalSetApi(nullptr);
        m_login = LoginPeerStart(config);
        if (!m_login)
            return false;
        const std::string port = std::to_string(LoginPeerGetPort(m_login));
        const std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
        NetCliSetLoginServer(address.c_str());
        return NetCliStart(0) && netclitest::PumpUntilSeen(NETCLI_EVENT_SERVER_HELLO);
    }
    void Stop() {
        NetCliStop();
        LoginPeerStop(m_login);
        m_login = nullptr;
        PortalSetApi(nullptr);
        NetCliSetEnv(nullptr);
    }
    // Pumps until count events of the type were posted, then hands every event not yet
    // handed on to the frame; false after a minute.
    bool Deliver(uint32_t frameId, uint32_t type, size_t count) {
        if (!netclitest::PumpUntilSeen(type, count))
            return false;
        const std::vector<netclitest::Event> seen = netclitest::TheEnv().seen;
        for (; m_delivered < seen.size(); ++m_delivered) {
            const netclitest::Event& event = seen[m_delivered];
            FramePostedMsg msg = {event.type, event.source, uint32_t(event.data.size()),
                                  event.data.data()};
            IFrameSend(frameId, FRAME_MSG_POSTED, &msg, nullptr);
        }
        return true;
    }
    LoginPeer* Peer() const { return m_login; }

private:
    LoginPeer* m_login = nullptr;
    size_t m_delivered = 0;
};

} // namespace uiaccttest
