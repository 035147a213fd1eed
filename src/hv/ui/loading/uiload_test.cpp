#include "hv/ui/loading/uiloadapi.h"

#include <map>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/download/downloadapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uiload_test {

namespace {

using namespace uictltest;

// Textures and materials that record what they are and whether anything still holds them.
struct Fake : CHandleObject {
    explicit Fake(std::string what) : name(std::move(what)) { ++Live()[name]; }
    ~Fake() override { --Live()[name]; }
    static std::map<std::string, int>& Live() {
        static std::map<std::string, int> s_live;
        return s_live;
    }
    std::string name;
};

HandleRec* MakeFake(const std::string& name) {
    return HandleCreate(new Fake(name), "HFake", 0);
}

std::string NameOf(HandleRec* handle) {
    return static_cast<Fake*>(HandleLookup(handle, 0))->name;
}

struct Script {
    bool snapshot = false;  // the map can be pictured
    bool refuse = false;    // the device refuses the background
    std::u16string address; // empty: not known yet
    DownloadTrackInfo progress = {};
    unsigned snapshots = 0;
};

Script& S() {
    static Script s_script;
    return s_script;
}

const UiLoadingSource FAKE_SOURCE = {
    [](uint32_t file, uint32_t flags) {
        return MakeFake("file:" + std::to_string(file) + "/" + std::to_string(flags));
    },
    [](FramePoint* natural) -> HandleRec* {
        ++S().snapshots;
        if (!S().snapshot)
            return nullptr;
        *natural = {800, 600};
        return MakeFake("still");
    },
    [](HandleRec* texture) -> HandleRec* {
        return S().refuse ? nullptr : MakeFake("bg(" + NameOf(texture) + ")");
    },
    [](HandleRec* texture) { return MakeFake("band(" + NameOf(texture) + ")"); },
    [](char16_t* text, unsigned chars) {
        if (S().address.empty() || S().address.size() >= chars)
            return false;
        std::copy(S().address.begin(), S().address.end(), text);
        text[S().address.size()] = 0;
        return true;
    },
    [](DownloadTrackInfo* info) { *info = S().progress; },
};

std::vector<FramePoint>& Banners() {
    static std::vector<FramePoint> s_banners;
    return s_banners;
}

std::u16string Coded(uint32_t frameId) {
    std::u16string text;
    CtlTextGetCodedText(frameId, &text);
    return text;
}

// A mission of the table whose art index is region, or 877 when none has it.
uint32_t MissionOfRegion(uint32_t region) {
    for (uint32_t mission = 1; mission < CONST_MISSIONS; ++mission) {
        if (mission != UI_LOADING_NO_SNAPSHOT &&
            ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_REGION] == region)
            return mission;
    }
    return CONST_MISSIONS;
}

class UiLoading : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 0);
        S() = Script();
        S().progress.signature = 0;
        Fake::Live().clear();
        Banners().clear();
        UiLoadingSetSourceForTest(&FAKE_SOURCE);
        UiLoadingSetBanner([](uint32_t, FramePoint size, uint32_t) { Banners().push_back(size); });
    }
    void TearDown() override {
        if (m_loading && FrameIsValid(m_loading))
            FrameDestroy(m_loading);
        UiLoadingSetSourceForTest(nullptr);
        UiLoadingSetBanner(nullptr);
        UiControlTest::TearDown();
        HandleClose(m_device);
        RecStop();
    }
    uint32_t Open(uint32_t mission, uint32_t snapshot = 0, float width = 1024, float height = 768) {
        const uint32_t parent = MakeParent(0, 0, 0, width, height);
        const UiLoadingParams params = {mission, snapshot, 0};
        m_loading = FrameCreate(parent, 0x80, 0, UiLoadingFrameProc,
                                reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameSetRect(m_loading, {0, 0}, {width, height});
        return m_loading;
    }
    uint32_t Kid(uint32_t code) { return FrameGetChild(m_loading, code); }
    void SetCaps(uint32_t caps) { GrDeviceSetModeMetric(nullptr, 0, GR_METRIC_CAPS, caps); }

    HGrDevice m_device = nullptr;
    uint32_t m_loading = 0;
};

TEST_F(UiLoading, HoldsTheFrameCapAndTracksDownloadsWhileItLives) {
    GrDeviceSetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP, 144);
    Open(1);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, GR_METRIC_FRAME_CAP), UI_LOADING_FRAME_CAP);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP), UI_LOADING_FRAME_CAP);
    EXPECT_TRUE(DownloadIsLoadingScreenActive());
    EXPECT_TRUE(FrameIsNamed(Kid(UI_LOADING_SERVER_IP), u"ServerIp"));
    EXPECT_FALSE(FrameIsShown(Kid(UI_LOADING_SERVER_IP))) << "no address yet";
    for (uint32_t code : {UI_LOADING_BAND, UI_LOADING_BAR, UI_LOADING_MISSION, UI_LOADING_STATE,
                          UI_LOADING_FILES, UI_LOADING_BACKGROUND, UI_LOADING_BANNER})
        EXPECT_TRUE(Kid(code)) << "child " << code;
    EXPECT_EQ(Fake::Live()["band(file:205453/48)"], 1) << "the band shows its art";
    FrameDestroy(m_loading);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, GR_METRIC_FRAME_CAP), 144u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP), 144u);
    EXPECT_FALSE(DownloadIsLoadingScreenActive());
    Open(1);
    EXPECT_TRUE(Kid(UI_LOADING_BAR)) << "a loading screen opens again after the last one went";
}

TEST_F(UiLoading, ArtFilesByIndexWithTheDefaultForZeroAndPastTheTable) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 134761},  {1, 134767},  {8, 164522},   {12, 205497},
        {26, 369352}, {27, 134761}, {~0u, 134761},
    };
    for (const auto& [index, file] : cases)
        EXPECT_EQ(UiLoadingArtFile(index), file) << "art index " << index;
}

TEST_F(UiLoading, BackgroundIsTheStillOnlyWhenTheDeviceAndTheTravelAllowIt) {
    const uint32_t mission = MissionOfRegion(1);
    ASSERT_LT(mission, CONST_MISSIONS);
    const std::string art = "bg(file:134767/16)";
    struct Case {
        uint32_t mission, snapshotFlag, caps;
        bool mapPictured;
        std::string shown;
    };
    const Case cases[] = {
        {mission, 1, GR_CAPS_RENDER_TARGETS, true, "bg(still)"},
        {mission, 0, GR_CAPS_RENDER_TARGETS, true, art},
        {mission, 1, 0, true, art},
        {mission, 1, GR_CAPS_RENDER_TARGETS, false, art}, // no map: the art
        {UI_LOADING_NO_SNAPSHOT, 1, GR_CAPS_RENDER_TARGETS, true, ""},
        {5000, 1, 0, true, "bg(file:134761/16)"}, // past the table: the default art
    };
    for (const Case& c : cases) {
        SetCaps(c.caps);
        S().snapshot = c.mapPictured;
        Open(c.mission, c.snapshotFlag);
        std::string shown;
        for (const auto& [name, live] : Fake::Live()) {
            if (live && name.rfind("bg(", 0) == 0)
                shown = name;
        }
        if (c.mission == UI_LOADING_NO_SNAPSHOT)
            EXPECT_NE(shown, "bg(still)") << "mission 855 never shows a still";
        else
            EXPECT_EQ(shown, c.shown) << "mission " << c.mission << " flag " << c.snapshotFlag;
        EXPECT_EQ(Fake::Live()["still"] + Fake::Live()["file:134767/16"], 0)
            << "the textures are let go once the material holds them";
        FrameDestroy(m_loading);
    }
}

TEST_F(UiLoading, ARefusedBackgroundLeavesTheImageEmptyAndLogs) {
    S().refuse = true;
    LogQueue* log = LogQueueOpen(0);
    Open(MissionOfRegion(1));
    bool logged = false;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(log, &severity))
        logged |= std::u16string(line).find(u"refused") != std::u16string::npos;
    LogQueueClose(log);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(Kid(UI_LOADING_BACKGROUND)) << "the image stays, empty";
    for (const auto& [name, live] : Fake::Live())
        EXPECT_EQ(name.rfind("bg(", 0) == 0 ? live : 0, 0) << name;
}

TEST_F(UiLoading, ShowsTheDestinationsName) {
    const uint32_t mission = MissionOfRegion(1);
    Open(mission);
    const uint32_t nameId = ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_NAME];
    EXPECT_EQ(Coded(Kid(UI_LOADING_MISSION)), std::u16string(TextEncode(nameId)));
    EXPECT_TRUE(FrameIsNamed(Kid(UI_LOADING_MISSION), u"Mission"));
}

TEST_F(UiLoading, ProgressTextsFollowTheTrackersState) {
    struct Case {
        unsigned phase;
        uint32_t bytes, rate;
        int filesLeft;
        std::u16string state, files;
    };
    const auto num = [](uint32_t id, uint32_t a, uint32_t b) {
        return std::u16string(TextEncodeParams(id, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, 0));
    };
    const std::u16string blank = TextEncode(1);
    const Case cases[] = {
        {0, 0, 0, -1, TextEncode(680), blank},
        {2, 999 * 1024, 1536, 5, num(681, 999, 2), TextEncodeParams(686, TEXT_PARAM_NUM1, 5u, 0)},
        {2, 1000 * 1024, 511, -1,
         TextEncodeParams(682, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 0u, TEXT_PARAM_NUM1 + 2,
                          0u, 0),
         blank},
        {2, 1234 * 1024, 4096, 0,
         TextEncodeParams(682, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 2u, TEXT_PARAM_NUM1 + 2,
                          4u, 0),
         TextEncodeParams(686, TEXT_PARAM_NUM1, 0u, 0)},
        {3, 0, 0, 0, TextEncode(683), TextEncodeParams(686, TEXT_PARAM_NUM1, 0u, 0)},
        {4, 0, 0, -1, TextEncode(684), blank},
        {5, 0, 0, -1, TextEncode(685), blank},
        {7, 0, 0, -1, TextEncode(680), blank}, // a state nobody knows shows connecting
    };
    Open(1);
    uint32_t signature = 0;
    for (const Case& c : cases) {
        S().progress = {++signature, 42, 0, c.phase, c.bytes, c.rate, c.filesLeft};
        Step(UI_LOADING_UPDATE_MS);
        EXPECT_EQ(Coded(Kid(UI_LOADING_STATE)), c.state) << "state " << c.phase;
        EXPECT_EQ(Coded(Kid(UI_LOADING_FILES)), c.files) << "state " << c.phase;
    }
    EXPECT_EQ(CtlProgressGetValue(Kid(UI_LOADING_BAR)) * 100 /
                  CtlProgressGetMax(Kid(UI_LOADING_BAR)),
              42u);
}

TEST_F(UiLoading, ProgressChangesAtMostEveryTenthOfASecondAndOnlyWithANewSignature) {
    Open(1);
    S().progress = {7, 10, 0, 3, 0, 0, -1};
    Step(16);
    EXPECT_EQ(Coded(Kid(UI_LOADING_STATE)), std::u16string(TextEncode(683))) << "the first shows";
    S().progress = {8, 20, 0, 4, 0, 0, -1};
    Step(50);
    EXPECT_EQ(Coded(Kid(UI_LOADING_STATE)), std::u16string(TextEncode(683))) << "too soon";
    Step(50);
    EXPECT_EQ(Coded(Kid(UI_LOADING_STATE)), std::u16string(TextEncode(684)));
    CtlTextSetText(Kid(UI_LOADING_STATE), TextEncode(1));
    Step(500);
    EXPECT_EQ(Coded(Kid(UI_LOADING_STATE)), std::u16string(TextEncode(1)))
        << "the same signature rewrites nothing";
}

TEST_F(UiLoading, TheServerAddressIsSetOnceWhenItBecomesKnown) {
    Open(1);
    const uint32_t ip = Kid(UI_LOADING_SERVER_IP);
    Step();
    EXPECT_FALSE(FrameIsShown(ip));
    S().address = u"127.0.0.1";
    Step();
    EXPECT_TRUE(FrameIsShown(ip));
    const std::u16string shown = TextEncodeParams(8, TEXT_PARAM_STR1, u"127.0.0.1", 0);
    EXPECT_EQ(Coded(ip), shown);
    S().address = u"10.1.2.3";
    Step();
    EXPECT_EQ(Coded(ip), shown) << "not rewritten";
}

TEST_F(UiLoading, OnANarrowScreenTheFilesTextGivesWay) {
    S().progress = {1, 0, 0, 2, 999 * 1024, 1024, 123456};
    for (const auto& [width, shown] : {std::pair{1024.0f, true}, std::pair{50.0f, false}}) {
        Open(1, 0, width, 768);
        Step(UI_LOADING_UPDATE_MS);
        AnswerDecodes(); // the texts take their widths
        Step();
        Step();
        const FrameRectF bar = FrameGetScreenRect(Kid(UI_LOADING_BAR));
        const FrameRectF state = FrameGetScreenRect(Kid(UI_LOADING_STATE));
        const FrameRectF files = FrameGetScreenRect(Kid(UI_LOADING_FILES));
        EXPECT_FLOAT_EQ(bar.x1, (width - (bar.x2 - bar.x1)) / 2) << "centred";
        EXPECT_FLOAT_EQ(state.x1, bar.x1);
        EXPECT_FLOAT_EQ(files.x2, bar.x2) << "right-aligned to the bar";
        EXPECT_EQ(bool(FrameIsShown(Kid(UI_LOADING_FILES))), shown) << "width " << width;
        if (shown) {
            EXPECT_LE(state.x2, files.x1);
        }
        const FrameRectF band = FrameGetScreenRect(Kid(UI_LOADING_BAND));
        EXPECT_FLOAT_EQ(band.x2 - band.x1, width);
        EXPECT_FLOAT_EQ(band.y2 - band.y1, 100.0f);
        FrameDestroy(m_loading);
    }
}

TEST_F(UiLoading, ClosingFadesOutFreezesTheTextsAndEndsTheScreen) {
    GrDeviceSetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP, 75);
    Open(1);
    FrameSendMsg(m_loading, UI_LOADING_MSG_FADE_OUT, nullptr, nullptr);
    S().progress = {9, 50, 0, 4, 0, 0, -1};
    S().address = u"127.0.0.1";
    Step(500);
    ASSERT_TRUE(FrameIsValid(m_loading)) << "still fading";
    EXPECT_EQ(Coded(Kid(UI_LOADING_STATE)), std::u16string(TextEncode(680)));
    EXPECT_FALSE(FrameIsShown(Kid(UI_LOADING_SERVER_IP)));
    for (int i = 0; i < 10; ++i)
        Step(200);
    EXPECT_FALSE(FrameIsValid(m_loading)) << "the faded screen is gone";
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP), 75u);
}

TEST_F(UiLoading, TheBannerPaintsAlongTheScreen) {
    Open(1);
    Step();
    ASSERT_FALSE(Banners().empty());
    EXPECT_GT(Banners().back().x, 0.0f);
}

TEST_F(UiLoading, NoStillWithoutAMap) {
    MapDestroyCurrent();
    FramePoint natural = {1, 1};
    EXPECT_EQ(UiLoadingMapSnapshot(&natural), nullptr);
}

} // namespace

} // namespace uiload_test
