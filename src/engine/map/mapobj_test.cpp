#include "engine/map/mapint.h"
#include "engine/map/maptest.h"

#include "base/rtl/logtest.h"
#include "engine/event/evttest.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndtest.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

class MapObject : public ArchiveTest {
protected:
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTest::TearDown();
    }
};

} // namespace

TEST_F(MapObject, TheNullNameMakesTheDefaultMapQuietly) {
    LogQueue* log = LogQueueOpen(0);
    EXPECT_FALSE(MapIsCreated());
    ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
    EXPECT_TRUE(MapIsCreated());
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(rect[0], -3072.0f);
    EXPECT_EQ(rect[2], 3072.0f);
    MapSetId(42);
    EXPECT_EQ(MapGetId(), 42u);
    EXPECT_TRUE(LogTestDrain(log).empty());
    MapDestroyCurrent();
    EXPECT_FALSE(MapIsCreated());
    EXPECT_EQ(MapGetId(), 0u);
    LogQueueClose(log);
}

TEST_F(MapObject, TheOldMapStaysCurrentUntilTheNewOneExists) {
    const uint32_t id = 0x5001;
    const float rect[4] = {0, 0, 9216, 3072};
    WriteStream(id, 1, MinimalMap(MAP_STAGE_BLOAT, rect, 3u << 24).Save());
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    static Map* seen = nullptr;
    seen = nullptr;
    ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
    Map* old = MapGetCurrent();
    ASSERT_TRUE(MapCreate(
        name, [](uint32_t, uintptr_t, float) { seen = MapGetCurrent(); }, 0));
    EXPECT_EQ(seen, old) << "progress reports come while the old map is current";
    EXPECT_NE(MapGetCurrent(), old);
    float got[4];
    MapGetRect(got);
    EXPECT_EQ(got[2], 9216.0f);
    EXPECT_TRUE(ModelGetMaterialMode()) << "the new map's level holds after the old one went";

    LogQueue* log = LogQueueOpen(0);
    ASSERT_TRUE(MapCreate(u"missing.map", nullptr, 0));
    EXPECT_EQ(LogTestDrain(log), (std::vector<std::string>{"Map 'missing.map' failed to load",
                                                           "Creating default map"}));
    MapGetRect(got);
    EXPECT_EQ(got[2], 3072.0f);
    LogQueueClose(log);
    EXPECT_DEATH(MapCreate(nullptr, nullptr, 0), "filename");
}

namespace {

class MapStopsSounds : public SndMemTest {};

} // namespace

TEST_F(MapStopsSounds, DestroyingTheMapFadesEverySoundOutOverHalfASecond) {
    std::u16string path = WriteTestFile("map_fade.pcm", PcmBytes(8000));
    SndPlayInfo info{};
    info.flags = 1;
    HSound handle = SndPlayWithInfo(path.c_str(), &info);
    Settle();
    ASSERT_TRUE(handle);
    auto* object = HandleLookupAs<CSoundHandle>(handle, HandleKey("asnd"));
    ASSERT_TRUE(object && object->m_sound);
    auto* buffer = CMemDev::Mem(static_cast<CSoundImp*>(object->m_sound)->GetBuffer());
    ASSERT_TRUE(buffer);
    ASSERT_EQ(SndGetStat(SND_STAT_QUEUED), 1u);

    ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
    buffer->volumes.clear();
    MapDestroyCurrent();
    EXPECT_FALSE(MapIsCreated());
    EXPECT_EQ(SndGetStat(SND_STAT_QUEUED), 0u) << "every sound stopped";
    // The fade outlives the sound on its device buffer: loud until 500 ms, silent from there.
    const uint32_t start = SndTestNow();
    for (uint32_t at : {0u, 250u, 490u, 500u}) {
        SndTestNow() = start + at;
        DecodeRunPass();
    }
    ASSERT_EQ(buffer->volumes.size(), 4u) << "a fade steps the stopped sound's buffer";
    EXPECT_GT(buffer->volumes[0], buffer->volumes[1]);
    EXPECT_GT(buffer->volumes[1], buffer->volumes[2]);
    EXPECT_GT(buffer->volumes[2], SND_MIN_MILLIBELS) << "still audible at 490 ms";
    EXPECT_EQ(buffer->volumes[3], SND_MIN_MILLIBELS) << "silent at 500 ms";
    HandleClose(handle);
    Frames(5, 50); // reaps the fade
}

namespace {

constexpr uint32_t MISSING_MAP = 0x5101;

std::vector<std::string>& HandlerLines() {
    static std::vector<std::string> lines;
    return lines;
}

// The context's first handler: a map that is not there, so every failure line is due.
void CreateMissingMap(const EventDispatchRecord*, const void*) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(MISSING_MAP, name);
    LogQueue* log = LogQueueOpen(0);
    EXPECT_TRUE(MapCreate(name, nullptr, 0));
    MapDestroyCurrent();
    HandlerLines() = LogTestDrain(log);
    LogQueueClose(log);
}

class MapPlayback : public ArchiveTestOver<evttest::EventTest> {};

} // namespace

TEST_F(MapPlayback, PlaybackSilencesTheFailureLinesButNotTheRebloatLine) {
    const std::string path = evttest::TestPath("map_playback.rec");
    std::remove(path.c_str());
    HandlerLines().clear();
    EventContext* context =
        EventContextCreate(CreateMissingMap, 0, nullptr, evttest::Wide(path).c_str());
    Step(context->now);
    EventQuit();
    Step(m_now + 1);
    ASSERT_EQ(EventContextCount(), 0u);
    EventLayerReset();
    const std::vector<std::string> rebloat = {
        "Map file '0x005101' failed to load.  Attempting to re-bloat."};
    EXPECT_EQ(HandlerLines(), (std::vector<std::string>{rebloat[0], "Map '0x005101' failed to load",
                                                        "Creating default map"}))
        << "a live context logs every line";

    HandlerLines().clear();
    ASSERT_TRUE(EventContextCreatePlayback(CreateMissingMap, evttest::Wide(path).c_str()));
    m_now = TimeGetRealMs();
    ASSERT_TRUE(StepUntilGone(200));
    EXPECT_EQ(HandlerLines(), rebloat) << "a replay keeps only the re-bloat line";
    std::remove(path.c_str());
}
