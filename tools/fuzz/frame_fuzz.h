// What the window fuzz targets share: a headless scene (property context, simulated clock,
// software device, frame system) and a game connection that speaks the character and mission
// clients' channel-0 rows, so the input's messages are encoded as a server would send them and
// decoded by the clients' own tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgtest.h"

// A frame that only does what every frame does: the windows' parent.
inline uint32_t FuzzParentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// One run's scene; the clients start from nothing and are forgotten again at the end.
class FuzzFrameScene {
public:
    FuzzFrameScene() {
        static const bool s_started = [] {
            ImgStartup();
            return true;
        }();
        (void)s_started;
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(134000000000000000ull, 100000);
        TimeSimEnable();
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        IFrameResetForTests();
        IFrameSetTextDecoder(&NO_DECODER);
        IFrameSystemStart(1024, 768);
        CharCliReset();
        MissionCliResetForTest();
        m_parent = FrameCreate(0, 0, 1, FuzzParentProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    ~FuzzFrameScene() {
        FrameDestroy(m_parent);
        GrDeviceFlush(m_device);
        CharCliSetBroadcastForTest(nullptr);
        CharCliReset();
        MissionCliResetForTest();
        IFrameResetForTests();
        IFrameSetTextDecoder(nullptr);
        HandleClose(m_device);
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }
    FuzzFrameScene(const FuzzFrameScene&) = delete;
    FuzzFrameScene& operator=(const FuzzFrameScene&) = delete;

    // The windows' full-screen parent.
    uint32_t Parent() const { return m_parent; }

    // Up to 256 operations of the input, each played by operate.
    template <typename Operate> static void Play(FuzzReader& in, Operate operate) {
        for (int operations = 0; !in.Done() && operations < 256; ++operations) {
            operate();
            TextRecycleBuffers();
        }
    }

    // The clock moves on by ms and the frames tick and update.
    static void Tick(uint32_t ms) {
        TimeSimAdvance(ms);
        IFrameOnTick(ms);
        uint64_t check = 0;
        IFrameOnUpdate(&check);
    }

    // The frame and its children drawn on the device after seconds of animation.
    static void Render(uint32_t frame, float seconds) {
        IFrameSend(frame, FRAME_MSG_RENDER_ALL, &seconds, nullptr);
        GrDeviceFlush(nullptr);
    }

private:
    static void NoDecode(const char16_t*, FrameTextResult, void*) {}
    static void NoCancel(FrameTextResult, void*) {}
    static constexpr FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

    PropContext* m_props = nullptr;
    HGrDevice m_device = nullptr;
    uint32_t m_parent = 0;
};

// The game connection with both clients' rows merged on channel 0, as start-up registers them;
// what the clients send goes to the link.
class FuzzGameLink {
public:
    FuzzGameLink() {
        CharCliRegisterChannel();
        MissionCliRegisterChannel();
        unsigned count = 0;
        const MsgSendEntry* entries = CharCliSendDescs(&count);
        m_send.assign(entries, entries + count);
        entries = MissionCliSendDescs(&count);
        m_send.insert(m_send.end(), entries, entries + count);
        entries = CharCliRecvDescs(&count);
        m_recv.assign(entries, entries + count);
        entries = MissionCliRecvDescs(&count);
        m_recv.insert(m_recv.end(), entries, entries + count);
        m_link = std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, m_send.data(),
                                               unsigned(m_send.size()), m_recv.data(),
                                               unsigned(m_recv.size()));
        NetCliSetGameConnectionForTest(m_link->Client());
    }
    ~FuzzGameLink() {
        NetCliSetGameConnectionForTest(nullptr);
        m_link.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    FuzzGameLink(const FuzzGameLink&) = delete;
    FuzzGameLink& operator=(const FuzzGameLink&) = delete;

    // Sends one server message, its fields as the slots of the clients' receive rows.
    void Inject(std::initializer_list<uintptr_t> slots) { Inject(std::vector<uintptr_t>(slots)); }
    void Inject(const std::vector<uintptr_t>& slots) {
        m_link->Inject(slots.data(), unsigned(slots.size()));
        m_link->Captured(); // what the clients answered is not kept
    }

private:
    std::vector<MsgSendEntry> m_send, m_recv;
    std::unique_ptr<TestMsgLink> m_link;
};
