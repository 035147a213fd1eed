// Test kit of the game view: the real GmViewProc created as the interface shell creates it
// (child 6 of a "Game" frame, style 0x80, depth -1, the mission-connect flags as its create
// parameter) on a headless frame system whose draw table records what it is asked to draw, over
// an empty map made current and a device on the recording graphics back end (or, for a fixture
// that asks, the software device, whose pictures Capture reads).
//
//   GmViewTest           fixture: frames, preferences, a fresh mission client, a started agent
//                        view, every broadcast and chat post recorded, the absent neighbours'
//                        call record emptied; it destroys the view it made
//   Enter(entry)         sets the mission client's map state and creates the view
//   Child(code)          the view's child with that code (0: none)
//   DropNoticeBlurb()    frees the frame queues' turn the notice blurb takes at creation
//   ListChildren()       the view's children: code, shown, style, depth, title, rectangle
//   Advance(ms)          one tick and one pre-render and render step, ms later on both clocks
//   PlaceCamera(...)     the eye, target and field of view a placed game camera would give
//   LoadDemoForms()      the demo archive's forms (tools/content), as the program loads them;
//                        the build's copy is HV_TEST_CONTENT (ctest sets it), else one is written
//   LoadDemoMap()        the demo archive's map (tools/mapgen) current instead of an empty one
//   SoftwareDevice()     a fixture's override: true draws on the software device; Capture()
//                        reads its picture
//   DrawsInterface()     with the software device, a fixture's override: true draws the
//                        windows too (the frame system's own drawing, not the recording table)
//   PictureSize()        a fixture's override: the picture the 1024 x 768 screen is scaled into
//   MissionWhere(...)    a mission id of the constant table whose row matches a test
//   Broadcasts(), Posts() what the view sent: frame broadcasts and chat lines by channel
//   SentChar(id)         what the character client sent on the game connection (a test link)
//   TakeAbsentCalls()    the calls the absent neighbours recorded ("Name(args)"), emptied
//   HoldChatLinkKey(on)  the chat-link key held down or released
//   MakeCharacterView(...) an agent with a character view
//   TextMlColor(id), TextMlCoded(id) a marked-up text control's colour and coded text
//
// Each test runs on a property context of its own (fresh client states) with the simulated
// clock: TimeGetMs starts at SIM_START_MS and time passes only through Advance. Later tests extend
// the fixture by deriving from it; keep Enter the one way a view is made.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/oskeys.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "contenttest.h"
#include "engine/controls/ctltextmlint.h"
#include "engine/event/eventapi.h"
#include "engine/event/evtint.h"
#include "engine/event/evttest.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/comm/commapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefinfo.h"
#include "hv/pref/prefint.h"
#include "hv/ui/controls/uictlprogress.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiframequeue.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputqueue.h"

namespace gmtestkit {

constexpr uint32_t GAME_FRAME_CODE = 1; // the top game frame under the root
constexpr uint32_t VIEW_CODE = 6;
constexpr uint32_t VIEW_STYLE = FRAME_STYLE_FILL;
constexpr int32_t VIEW_DEPTH = -1;
constexpr uint32_t PICTURE_WIDTH = 256; // the software device's pictures (the whole screen)
constexpr uint32_t PICTURE_HEIGHT = 192;
constexpr uint64_t SIM_FILETIME = 134000000000000000ull; // a day in 2025
constexpr uint32_t SIM_START_MS = 100000;                // TimeGetMs at the start of a test

// How the map was entered.
struct Entry {
    bool observer = false;
    uint32_t map = MISSION_MAP_OUTPOST;
    uint32_t mission = 0;
    uint32_t district = 0;
    uint32_t playerId = 3;
    uint32_t connectFlags = 0; // the create parameter; bit 0 starts with the interface hidden
};

struct Broadcast {
    uint32_t id;
    uintptr_t param;
};

struct Post {
    uint32_t channel;
    std::u16string coded;
};

// One child of the view as a test reads it.
struct Listed {
    uint32_t code;
    bool shown;
    uint32_t styles;
    int32_t depth;
    std::u16string title; // the coded title
    FrameRectF rect;      // in the view
};

inline std::vector<Broadcast>& Broadcasts() {
    static std::vector<Broadcast> s_broadcasts;
    return s_broadcasts;
}

inline std::vector<Post>& Posts() {
    static std::vector<Post> s_posts;
    return s_posts;
}

inline void RecordBroadcast(uint32_t msgId, const void* argument, void*) {
    Broadcasts().push_back({msgId, reinterpret_cast<uintptr_t>(argument)});
}

// The chat line a posted coded text becomes.
inline void RecordPost(uint32_t msgId, const void* argument, void*) {
    if (msgId != UI_MSG_CHAT_LINE)
        return;
    const auto* line = static_cast<const CommChatLine*>(argument);
    Posts().push_back({line->commType, line->codedText ? line->codedText : u""});
}

// A mission of the constant table whose row passes the test; MISSIONS when none does.
inline uint32_t MissionWhere(const std::function<bool(const uint32_t* words)>& test) {
    for (uint32_t mission = 0; mission < MISSIONS; ++mission) {
        const ConstMissionClientData* row = ConstMissionGetClientData(mission);
        if (row && test(row->words))
            return mission;
    }
    return MISSIONS;
}

// Holds or releases the chat-link key (command 148) as the player would: a key mapped to the
// command and that key down. Releasing also empties the key map.
inline void HoldChatLinkKey(bool held) {
    constexpr uint32_t LINK_KEY = 90, LINK_COMMAND = 148;
    uint32_t table[KEYS] = {};
    if (held)
        table[LINK_KEY] = LINK_COMMAND;
    FrameSetKeyRemap(KEYS, table);
    uint8_t payload[12] = {};
    StoreU32(payload, LINK_KEY);
    EventUpdateInputState(held ? EVENT_KEY_DOWN : EVENT_KEY_UP, sizeof payload, payload);
}

// The text colour a marked-up text control holds (0 for a frame of another class).
inline uint32_t TextMlColor(uint32_t frameId) {
    for (const FrameClassEntry& entry : FrameLookup(frameId)->classes)
        if (entry.proc == CtlTextMlProc && entry.param)
            return reinterpret_cast<const ctltextml::TextMl*>(entry.param)->base.textColor;
    return 0;
}

// The coded text of a marked-up text control.
inline std::u16string TextMlCoded(uint32_t frameId) {
    std::u16string text;
    CtlTextMlGetCodedText(frameId, &text);
    return text;
}

// An agent with a character view, as the agent engine and the agent view make one, on open
// ground; false when the engine refused it. The test removes the view (AvRemoveCharView) and the
// agents (AgentClearAll) before its tear-down.
inline bool MakeCharacterView(uint32_t agent, uint32_t player, float x = 0, float y = 0) {
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, avtest::CharFactory);
    const float world[4] = {-8192, -8192, 8192, 8192};
    AgentSetWorldRect(world);
    AgentSetMapServices(&agtest::FAKE_MAP);
    agtest::CreateFields fields;
    fields.agent = agent;
    fields.x = x;
    fields.y = y;
    if (agtest::Dispatch(agtest::CreateRecord(fields)) != 1)
        return false;
    AvCreatePlayerView(agent, CHAR_CLASS_PLAYER_BASE + 1, player);
    return AvValidate(agent) != 0;
}

class GmViewTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        // A context of the test's own: fresh client states and a simulated clock.
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(SIM_FILETIME, SIM_START_MS);
        TimeSimEnable();
        LogOnceResetForTest(); // earlier records carry another clock's times
        m_charLink = std::make_unique<charclitest::TestCharLink>();
        ImgStartup(); // as the program does before any map loads
        // The map draws through a device: the recording back end's, or the software one.
        if (SoftwareDevice()) {
            GdiWndForceHeadless(true);
            m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
            ASSERT_TRUE(m_device);
            const auto [width, height] = PictureSize();
            GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
            GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
            GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
            GrDeviceUpdate(m_device);
        } else {
            RecStart(RecProfile());
            m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
            ASSERT_TRUE(m_device);
        }
        UiControlTest::SetUp();
        if (SoftwareDevice() && DrawsInterface())
            FrameDrawSetDevice(m_device);
        // The start menu's icon records as the program's preferences start them: no icons.
        for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
            PrefWindow defaults = {};
            PrefGetDefaultWindow(GmStartMenuGetItemPref(item), &defaults);
            PrefSetWindowInner(GmStartMenuGetItemPref(item), defaults, false);
        }
        GmStartMenuForceAvailableForTest(false, 0);
        // The draw table's art is named, not loaded: the bars may not tint or turn it.
        static const UiProgressDevice s_noDevice = {[](HandleRec*, const ConstColorAdjust&) {},
                                                    [](uint32_t, HandleRec* const*) {}, nullptr};
        UiProgressSetDeviceForTest(&s_noDevice);
        // The game interface's context lives while the interface does, as in the program.
        if (!GmContextExists())
            GmContextCreate();
        SkillListContextStartup();
        GmAbsentCalls().clear();
        Broadcasts().clear();
        Posts().clear();
        MissionCliResetForTest();
        FrameSetBroadcastHook(RecordBroadcast);
        CommCliSetBroadcastForTest(RecordPost);
        UiFrameQueueResetForTest();
        // The view exists only on a map: an empty one unless a test loads another.
        ASSERT_TRUE(MapCreate(u"gmtestkit-no-such-map", nullptr, 0));
        ManagerCreate();
        SelectInit();
        GmViewState& state = GmViewGetState();
        state.fov = 0;
        state.hoverFrameCount = 0; // the first render picks
        state.lastHoverKind = 0;
    }
    void TearDown() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        SelectShutdown();
        ManagerDestroy();
        if (MapGetCurrent())
            MapDestroyCurrent();
        while (AvIsInterfaceHidden())
            AvHideInterfaceEnd();
        CommCliSetBroadcastForTest(nullptr);
        FrameSetBroadcastHook(nullptr);
        UiFrameQueueResetForTest();
        MissionCliResetForTest();
        GmAbsentCalls().clear();
        GmStartMenuForceAvailableForTest(false, 0);
        SkillListContextShutdown();
        UiControlTest::TearDown();
        FrameDrawSetDevice(nullptr);
        UiProgressSetDeviceForTest(nullptr);
        ModelShutdown();
        if (m_device)
            HandleClose(m_device);
        m_device = nullptr;
        if (SoftwareDevice()) {
            // Closing the last shown device window posts the program's quit, as the game's own
            // window does: it and the window are the test's, not the next test's event context's.
            GdiWndReset();
            OsWinReset();
        } else {
            RecStop();
        }
        if (GmContextExists())
            GmContextDestroy();
        m_charLink.reset();
        TimeSimDisable();
        PropContextSet(nullptr);
        // The default archive belongs to the default context.
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        if (!m_host.empty())
            std::filesystem::remove(m_host);
        PropContextDestroy(m_props);
        m_props = nullptr;
    }

    // The map state the view reads, then the view as the shell makes it.
    uint32_t Enter(const Entry& entry) {
        MissionCliContext& mission = *MissionCliGetContext();
        mission.map = entry.map;
        mission.missionId = entry.mission;
        mission.districtNumber = entry.district;
        mission.playerId = entry.playerId;
        mission.playerFlags = entry.observer ? PLAYER_FLAG_OBSERVER : 0;
        if (!m_game)
            m_game = MakeAt(0, 0, 0, 1024, 768, 0, GAME_FRAME_CODE);
        m_view =
            FrameCreate(m_game, VIEW_STYLE, VIEW_CODE, GmViewProc, entry.connectFlags, nullptr);
        if (m_view)
            FrameSetDepth(m_view, VIEW_DEPTH);
        return m_view;
    }
    uint32_t Child(uint32_t code) const { return m_view ? FrameGetChild(m_view, code) : 0; }
    // The notice blurb holds the frame queues' one turn from the view's creation on: tests of
    // other queued windows take it away.
    void DropNoticeBlurb() {
        if (const uint32_t notices = Child(GM_CONTROL_BLURB))
            FrameDestroy(notices);
        Advance();
    }
    // The test decoder answers every pending title first: a title reads "[<coded text>]".
    std::vector<Listed> ListChildren() const {
        frtest::AnswerDecodes();
        std::vector<Listed> out;
        for (Frame* child : FrameLookup(m_view)->children) {
            FramePoint pos = {}, size = {}, parent = {};
            FrameGetRect(child->id, &pos, &size, &parent, nullptr);
            const char16_t* title = FrameGetTitle(child->id);
            out.push_back({child->childCode,
                           FrameIsShown(child->id) != 0,
                           child->styles,
                           child->depth,
                           title ? title : u"",
                           {pos.x, pos.y, pos.x + size.x, pos.y + size.y}});
        }
        return out;
    }
    // A fixture that answers true draws on the software device and can capture its pictures.
    virtual bool SoftwareDevice() { return false; }
    // With the software device, true draws the windows as the program does; their draw table is
    // then the frame system's own, so the recorded layers (uictltest::Layer) stay empty.
    virtual bool DrawsInterface() { return false; }
    // The software device's picture: the screen is scaled into it.
    virtual std::pair<uint32_t, uint32_t> PictureSize() { return {PICTURE_WIDTH, PICTURE_HEIGHT}; }
    const FrameDrawOps* Ops() override {
        return SoftwareDevice() && DrawsInterface() ? nullptr : UiControlTest::Ops();
    }
    // The device's last frame, 0xAARRGGBB row by row from the top.
    std::vector<uint32_t> Capture() {
        const auto [width, height] = PictureSize();
        std::vector<uint32_t> pixels(size_t(width) * height);
        const uint32_t dims[2] = {width, height};
        GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        return pixels;
    }
    // The camera as a controller leaves it placed: the view applies it from the next message on
    // (GmCamUpdate writes nothing until a controller placed the view).
    static void PlaceCamera(const float eye[3], const float target[3], float fov) {
        GmViewState& state = GmViewGetState();
        std::copy(eye, eye + 3, state.eye);
        std::copy(target, target + 3, state.target);
        state.fov = fov;
    }
    // One frame of the playing screen: tick, pre-render and render, ms later on both clocks.
    void Advance(uint32_t ms = 16) {
        TimeSimAdvance(ms);
        Step(ms);
    }
    // The demo archive (tools/content) as the default archive.
    void OpenDemoArchive() {
        if (m_archive)
            return;
        const char* dir = std::getenv("HV_TEST_TMP");
        m_host = std::string(dir && *dir ? dir : "/tmp") + "/gmview-" + std::to_string(getpid()) +
                 ".dat";
        std::string error;
        ASSERT_TRUE(ContentTestArchive(m_host, &error)) << error;
        std::u16string path(m_host.begin(), m_host.end());
        unsigned openError = 0;
        // The first map load writes the expanded map: the copy is opened for writing too.
        m_archive =
            FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &openError, nullptr);
        ASSERT_TRUE(m_archive) << openError;
        PropContextSet(nullptr); // the default archive belongs to the default context
        FileSetDefaultArchive(m_archive);
        PropContextSet(m_props);
    }
    // The demo archive's forms, as the program loads them.
    void LoadDemoForms() {
        ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
        char16_t forms[FILE_ID_PATH_CHARS];
        FileIdToPath(CONTENT_FORM_FILE, forms);
        ASSERT_TRUE(FrameLoadForms(forms));
    }
    // The demo map (tools/mapgen's, in the demo archive) in place of the empty one.
    void LoadDemoMap() {
        ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
        MapDestroyCurrent();
        char16_t map[FILE_ID_PATH_CHARS];
        FileIdToPath(CONTENT_MAP_FILE, map);
        ASSERT_TRUE(MapCreate(map, nullptr, 0));
    }
    // The records the character client sent with this message id since the last call.
    std::vector<std::vector<uint8_t>> SentChar(uint32_t id) { return m_charLink->Sent(id); }
    // The same records as the words after the message id.
    std::vector<std::vector<uint32_t>> SentCharWords(uint32_t id) {
        std::vector<std::vector<uint32_t>> words;
        for (const std::vector<uint8_t>& record : SentChar(id)) {
            std::vector<uint32_t> w;
            for (size_t at = 4; at + 4 <= record.size(); at += 4)
                w.push_back(LoadU32(record.data() + at));
            words.push_back(w);
        }
        return words;
    }
    static std::vector<std::string> TakeAbsentCalls() {
        std::vector<std::string> calls;
        calls.swap(GmAbsentCalls());
        return calls;
    }

    PropContext* m_props = nullptr;
    std::unique_ptr<charclitest::TestCharLink> m_charLink; // the game connection's server end
    HandleRec* m_device = nullptr;
    uint32_t m_game = 0;
    uint32_t m_view = 0;
    std::string m_host;
    HandleRec* m_archive = nullptr;
};

// The view in a context that is also an event context, as the game's is: for what writes
// preferences (they schedule their flushes in it). Nothing ticks it; a second context, made
// first, only registers the event layer's slot and is ended with the test.
class GmViewEventContextTest : public GmViewTest {
protected:
    void SetUp() override {
        evttest::Fake() = evttest::FakePlatform();
        EventSetPlatform(&evttest::FAKE_PLATFORM);
        EventContextCreate([](const EventDispatchRecord*, const void*) {}, 0, nullptr, nullptr);
        GmViewTest::SetUp();
    }
    void TearDown() override {
        GmViewTest::TearDown();
        uint32_t now = TimeGetRealMs();
        for (int i = 0; i < 16 && EventContextCount(); ++i) {
            EventQuit();
            EventStep(now += 100000, 1);
        }
        EventSetPlatform(nullptr);
        EventLayerReset();
    }
};

} // namespace gmtestkit
