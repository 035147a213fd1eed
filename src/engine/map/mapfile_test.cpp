/*
 * Checks chunk ids, the type table, dependency lists and progress tasks, then import, expansion,
 * loading by name and destruction of whole maps. Test containers are built in memory and saved to
 * bytes, which go straight to MapImport and MapBloat or into archive streams 0 and 1 for the
 * loading tests. The fixture installs a trace proc and a log queue, so a test can compare which
 * handlers ran, in what order, and which lines were logged. The trace list is shared by the whole
 * file, so it is cleared before each fixture test and again where a test looks at a second phase.
 */
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"

#include "base/rtl/logtest.h"
#include "engine/model/mdlapi.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

// At file scope because the trace proc gets no user pointer through which to reach the fixture.
std::vector<std::pair<MapHandler, uint32_t>> s_trace;

void Trace(MapHandler handler, uint32_t chunkType) {
    s_trace.push_back({handler, chunkType});
}

// Traces handlers and collects log lines for one test.
class MapFile : public ArchiveTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, around the trace and the log queue.
        ArchiveTest::SetUp();
        s_trace.clear();
        MapSetTrace(Trace);
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_log);
        // The proc is global to the map code, so it is removed here to keep later tests untraced.
        MapSetTrace(nullptr);
        ArchiveTest::TearDown();
    }
    // Draining empties the queue: each call returns only the lines logged since the one before.
    std::vector<std::string> Lines() { return LogTestDrain(m_log); }
    // Keeps the call order, so the results can be compared with the table order.
    std::vector<uint32_t> Traced(MapHandler handler) {
        std::vector<uint32_t> types;
        for (auto& entry : s_trace)
            if (entry.first == handler)
                types.push_back(entry.second);
        return types;
    }

    LogQueue* m_log = nullptr;
};

// The client table's order, written out by hand so that a change in the table shows up. Types 0
// and 12 lead because later layers build on them.
const std::vector<uint32_t> CLIENT_LIST = {0, 12, 4,  3,  14, 19, 2,  7,  6, 8,
                                           9, 10, 15, 16, 17, 18, 20, 21, 22};

std::vector<uint32_t> Reversed(std::vector<uint32_t> list) {
    return std::vector<uint32_t>(list.rbegin(), list.rend());
}

// The client list without the rows that have no create handler.
std::vector<uint32_t> Creatable(const std::vector<uint32_t>& list) {
    std::vector<uint32_t> out;
    for (uint32_t type : list)
        if (MapGetChunkInfo(type).create)
            out.push_back(type);
    return out;
}

// Rows without a destroy handler are skipped untraced by the cleanup, so they must be missing from
// the expected list too.
std::vector<uint32_t> Destroyable(const std::vector<uint32_t>& list) {
    std::vector<uint32_t> out;
    for (uint32_t type : list)
        if (MapGetChunkInfo(type).destroy)
            out.push_back(type);
    return out;
}

// The saved bytes die when this returns, so tests using the map also rely on its layers keeping no
// pointers into them.
Map* Import(const Container& container, const char16_t* name = u"test.map") {
    Bytes bytes = container.Save();
    MsProgress progress(nullptr, 0);
    Map* map = MapImport(MAP_TYPE_CLIENT, name, uint32_t(bytes.size()), bytes.data(), &progress);
    // Depth 1 is the root task; more would mean a BeginTask without its EndTask, on success or
    // failure.
    EXPECT_EQ(progress.Depth(), 1u) << "every task ended";
    return map;
}

} // namespace

TEST(MapChunkIds, PartAndStageSitAboveTheBaseId) {
    // The stage starts at bit 28 and the part at bit 24: stage 2, part 0, type 2 gives 0x20000002,
    // and stage 1, part 1 gives 0x11000002.
    EXPECT_EQ(MapChunkId(MAP_CHUNK_TERRAIN, MAP_PART_DATA, MAP_STAGE_BLOAT), 0x20000002u);
    EXPECT_EQ(MapChunkId(MAP_CHUNK_TERRAIN, MAP_PART_DEPENDENCIES, MAP_STAGE_STRIP), 0x11000002u);
    EXPECT_EQ(MapChunkId(MAP_CHUNK_PATHENGINE, MAP_PART_DATA, MAP_STAGE_RAW), 22u);
    EXPECT_STREQ(MapChunkName(MAP_CHUNK_PARAMS), "Map Parameters");
    EXPECT_STREQ(MapChunkName(MAP_CHUNK_OBSOLETE2), "Obsolete (2)");
    // A type of 1 << 24 would run into the part bits. Type 23 is one past the last row of the
    // table.
    EXPECT_DEATH(MapChunkId(1u << 24, 0, 0), "baseId < \\(1 << TYPE_SHIFT\\)");
    EXPECT_DEATH(MapChunkName(23), "ptr->id < arrsize\\(s_chunkInfo\\)");
}

TEST(MapChunkTable, TheTypesListTheirChunksInOrder) {
    const MapTypeInfo& client = MapGetTypeInfo(MAP_TYPE_CLIENT);
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < client.count; ++i)
        list.push_back(client.entries[i].chunkType);
    EXPECT_EQ(list, CLIENT_LIST);
    EXPECT_EQ(client.readStage, MAP_STAGE_BLOAT);
    EXPECT_EQ(client.containerType, 3u);
    const MapTypeInfo& server = MapGetTypeInfo(MAP_TYPE_SERVER);
    // An assertion, not an expectation, because the next lines index the entries.
    ASSERT_EQ(server.count, 9u);
    EXPECT_EQ(server.entries[2].flags, MAP_ENTRY_NO_DEPS);
    EXPECT_EQ(server.entries[3].chunkType, MAP_CHUNK_TERRAIN);
    EXPECT_EQ(MapGetTypeInfo(MAP_TYPE_EDIT).count, 21u);
    EXPECT_EQ(MapGetTypeInfo(MAP_TYPE_EDIT_BLOATED).readStage, MAP_STAGE_BLOAT);
}

TEST(MapDeps, ReadsNamesAndRefusesBadParts) {
    LogQueue* log = LogQueueOpen(0);
    std::u16string name259(259, u'a');
    // The longest name allowed and one too long: 259 characters and the terminator fill 260.
    std::u16string name260(260, u'b');
    struct Case {
        const char* name;
        Bytes body;
        bool ok;
        // The literals are given with explicit lengths to keep their inner terminators: "a.tex"
        // and "bc" take 6 + 3 = 9 characters.
        std::u16string list; // names with their terminators
        const char* line;
    } cases[] = {
        {"head only", DepsBody({}), true, u"", nullptr},
        {"two names", DepsBody({u"a.tex", u"bc"}), true, std::u16string(u"a.tex\0bc\0", 9),
         nullptr},
        {"old signature", DepsBody({u"x"}, MAP_DEPS_OLD_SIGNATURE), true, std::u16string(u"x\0", 2),
         nullptr},
        {"259 characters", DepsBody({name259}), true, name259 + u'\0', nullptr},
        {"260 characters", DepsBody({u"ok", name260}), false, u"", "MapPath: Invalid filename"},
        {"empty name", DepsBody({u""}), false, u"", "MapPath: Invalid filename ''"},
        {"short", Bytes{0x30, 0x98, 0x93, 0x29}, false, u"", "MapPath: Invalid size"},
        {"signature", DepsBody({}, 0x12345678), false, u"",
         "MapPath: Invalid signature (expected 29939830, found 12345678)"},
        {"unterminated", Bytes{0x30, 0x98, 0x93, 0x29, 1, 'a', 0}, false, u"",
         "MapPath: Invalid size"},
    };
    for (const Case& c : cases) {
        TArray<char16_t> list;
        // Five characters with the terminator. They must survive each case, which shows that
        // reading appends, and that a failed read takes back the names it had already added, as
        // with "ok" before the long name.
        list.Append(u"kept", 5);
        EXPECT_EQ(MapDepsRead(uint32_t(c.body.size()), c.body.data(), &list), c.ok) << c.name;
        EXPECT_EQ(std::u16string(list.Ptr() + 5, list.Count() - 5), c.list) << c.name;
        std::vector<std::string> lines = LogTestDrain(log);
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            // A search anchored at position 0 is a prefix test, so a case need not repeat the
            // whole line.
            EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.name << ": " << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
    }
    Bytes version = DepsBody({});
    // The version byte follows the four signature bytes.
    version[4] = 2;
    TArray<char16_t> list;
    EXPECT_FALSE(MapDepsRead(uint32_t(version.size()), version.data(), &list));
    EXPECT_EQ(LogTestDrain(log),
              std::vector<std::string>{"MapPath: Invalid version (found 2, expected 1)"});
    LogQueueClose(log);
}

TEST(MapDeps, WritesTheCurrentSignatureAndEveryName) {
    TArray<uint8_t> out;
    MapDepsWrite(u"ab\0c\0", &out);
    // Signature in little-endian order, version 1, then two bytes per character with a terminator
    // after each name. The list's own closing terminator is not stored, which makes 4 + 1 + 6 + 4
    // = 15 bytes.
    const Bytes golden = {0x30, 0x98, 0x93, 0x29, 1, 'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0};
    EXPECT_EQ(Bytes(out.begin(), out.end()), golden);
    EXPECT_DEATH(MapDepsWrite(std::u16string(300, u'x').c_str(), &out), "pathValid");
}

TEST(MsProgress, NestedTasksReportShares) {
    // Static so that the lambda can reach it without a capture, and cleared in case the test runs
    // more than once in a process.
    static std::vector<float> reports;
    reports.clear();
    MsProgress progress(
        [](uint32_t zero, uintptr_t user, float value) {
            EXPECT_EQ(zero, 0u);
            EXPECT_EQ(user, 77u);
            reports.push_back(value);
        },
        77);
    progress.BeginTask(0.5f);
    progress.SetFraction(0.5f);
    progress.BeginTask(0.5f); // half of the first half, from its start
    progress.EndTask();
    progress.EndTask();
    progress.BeginTask(0.25f);
    progress.SetFraction(1.0f);
    progress.EndTask();
    // The first task covers 0 to 0.5, so its half is 0.25. The nested task covers 0 to 0.25 and
    // reports 0.25 at its end; the outer end gives 0.5. The last task covers 0.5 to 0.75 and
    // reports 0.75 twice.
    EXPECT_EQ(reports, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.75f, 0.75f}));
    EXPECT_EQ(progress.Depth(), 1u);
    // The root task cannot be ended, and a task cannot cost more than its whole parent.
    EXPECT_DEATH(progress.EndTask(), "m_tasks.Count\\(\\) > 1");
    EXPECT_DEATH(progress.BeginTask(1.5f), "cost <= 1.0f");
}

TEST_F(MapFile, AMinimalMapCreatesEveryOtherLayerAndDestroysInReverse) {
    Map* map = Import(MinimalMap(MAP_STAGE_BLOAT));
    ASSERT_TRUE(map) << testing::PrintToString(Lines());
    EXPECT_EQ(Traced(MapHandler::Load), (std::vector<uint32_t>{0, 12}));
    // Skips the first two entries, which the minimal map does contain and which are therefore
    // loaded, not created.
    std::vector<uint32_t> rest(CLIENT_LIST.begin() + 2, CLIENT_LIST.end());
    EXPECT_EQ(Traced(MapHandler::Create), Creatable(rest));
    EXPECT_TRUE(map->terrain && map->props && map->zones && map->collision && map->cubeMap);
    EXPECT_EQ(MapMissionGetStartCount(&map->mission, 0), 1u) << "defaults without a Mission chunk";
    s_trace.clear();
    MapDestroy(map);
    EXPECT_EQ(Traced(MapHandler::Destroy), Reversed(Destroyable(CLIENT_LIST)));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MapFile, AFailingChunkDestroysOnlyTheRowsBeforeIt) {
    Container container = MinimalMap(MAP_STAGE_BLOAT);
    // Three bytes are too few for a terrain chunk, so its load fails after six entries have
    // succeeded.
    container.Add(MAP_CHUNK_TERRAIN, MAP_STAGE_BLOAT, Bytes{1, 2, 3});
    EXPECT_FALSE(Import(container));
    std::vector<uint32_t> before = {0, 12, 4, 3, 14, 19};
    // Terrain itself is not in the list: the cleanup starts at the entry before the failing one.
    EXPECT_EQ(Traced(MapHandler::Destroy), Reversed(Destroyable(before)));
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, as the layer may log its own reason first.
    EXPECT_EQ(lines.back(), "Map 'test.map' corrupt chunk 'Terrain Bloated Data'");
}

TEST_F(MapFile, ChunkReportsNameTheProblemRowStageAndPart) {
    Container noHeader;
    const float rect[4] = {0, 0, 3072, 3072};
    const uint32_t guid[4] = {};
    noHeader.Add(MAP_CHUNK_PARAMS, MAP_STAGE_BLOAT, ParamsBody(rect, 0, guid));
    Container oldHeader = MinimalMap(MAP_STAGE_BLOAT);
    // The header is the first chunk of the minimal map, and the second member of the pair is its
    // body.
    oldHeader.chunks[0].second = HeaderBody(2);
    Container badDeps = MinimalMap(MAP_STAGE_BLOAT);
    badDeps.Add(MAP_CHUNK_PROPS, MAP_STAGE_BLOAT, DepsBody({u""}), MAP_PART_DEPENDENCIES);
    // The container opens, but its ids carry stage 1 while the import looks for stage 2, so the
    // very first entry is missing.
    Container strippedOnly = MinimalMap(MAP_STAGE_STRIP);
    struct Case {
        const char* name;
        Container container;
        std::vector<std::string> lines;
    } cases[] = {
        {"no header", noHeader, {"Map 'test.map' missing chunk 'Header Bloated Data'"}},
        {"header version 2",
         oldHeader,
         {"Map incorrect header version (found 2, expected 3)",
          "Map 'test.map' corrupt chunk 'Header Bloated Data'"}},
        {"bad dependencies",
         badDeps,
         {"MapPath: Invalid filename ''",
          "Map 'test.map' corrupt chunk 'Props Bloated Dependencies'"}},
        {"stripped chunks only",
         strippedOnly,
         {"Map 'test.map' missing chunk 'Header Bloated Data'"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Import(c.container)) << c.name;
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
    // The fifth byte is the container type; 2 is neither of the two accepted for maps, so the
    // import stops before any chunk is looked up.
    const Bytes notMap = {'f', 'f', 't', 'o', 2};
    MsProgress progress(nullptr, 0);
    char16_t idName[FILE_ID_PATH_CHARS];
    FileIdToPath(0x1234, idName);
    EXPECT_FALSE(MapImport(0, idName, uint32_t(notMap.size()), notMap.data(), &progress));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Map '0x001234' is not a valid riff type"});
}

TEST_F(MapFile, NamesWithoutDataReachTheLoadAndAbsentListsAreEmpty) {
    Container container = MinimalMap(MAP_STAGE_BLOAT);
    container.Add(MAP_CHUNK_PATHENGINE, MAP_STAGE_BLOAT, DepsBody({u"engine.dat"}),
                  MAP_PART_DEPENDENCIES);
    // This part is present but lists nothing, so the cube map must be created, unlike the path
    // engine above, whose single name is enough for a load.
    container.Add(MAP_CHUNK_CUBEMAP, MAP_STAGE_BLOAT, DepsBody({}), MAP_PART_DEPENDENCIES);
    Map* map = Import(container);
    ASSERT_TRUE(map);
    std::vector<uint32_t> loads = Traced(MapHandler::Load);
    EXPECT_EQ(loads, (std::vector<uint32_t>{0, 12, 22})) << "an empty list counts as no names";
    MapDestroy(map);
}

TEST_F(MapFile, ImportSetsTheMaterialModeFromTheLevelAndExpansionLeavesItAlone) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    // Level 3 in the top byte of the flags is high enough to switch the material mode on.
    Map* map = Import(MinimalMap(MAP_STAGE_BLOAT, rect, 3u << 24));
    ASSERT_TRUE(map);
    EXPECT_TRUE(ModelGetMaterialMode());
    Bytes stripped = MinimalMap(MAP_STAGE_STRIP, rect, 0).Save(); // level 0 reads as 1
    TArray<uint8_t> output;
    MsProgress progress(nullptr, 0);
    // The 0 and 2 are the client type and the bloated stage, so the chunks are read at stage 1.
    ASSERT_TRUE(MapBloat(u"other.map", uint32_t(stripped.size()), stripped.data(), 0, 2, &progress,
                         &output, nullptr, 0));
    EXPECT_TRUE(ModelGetMaterialMode()) << "expanding another map must not switch materials";
    MapDestroy(map);
    EXPECT_FALSE(ModelGetMaterialMode());
}

TEST_F(MapFile, BloatWritesAStageTwoContainerWithTheHeaderUnchanged) {
    Container stripped = MinimalMap(MAP_STAGE_STRIP);
    Bytes mission = {0x20, 0x00, 0x01, 0x40, 10};
    // Pads the body with zeros to 31 bytes.
    mission.resize(29 + 2, 0);
    stripped.Add(MAP_CHUNK_MISSION, MAP_STAGE_STRIP, mission);
    stripped.Add(MAP_CHUNK_CUBEMAP, MAP_STAGE_STRIP, DepsBody({u"a"}, MAP_DEPS_OLD_SIGNATURE),
                 MAP_PART_DEPENDENCIES);
    Bytes bytes = stripped.Save();
    TArray<uint8_t> output;
    // A marker that must still be in front afterwards, showing that the expansion appends to its
    // output.
    output.Add(0xEE);
    MsProgress progress(nullptr, 0);
    ASSERT_TRUE(
        MapBloat(u"m", uint32_t(bytes.size()), bytes.data(), 0, 2, &progress, &output, nullptr, 0));
    EXPECT_EQ(progress.Depth(), 1u);
    ASSERT_GT(output.Count(), 6u);
    EXPECT_EQ(output[0], 0xEE);
    TArray<uint8_t> file;
    file.Append(output.Ptr() + 1, output.Count() - 1);
    EXPECT_EQ(RiffGetType(file.Count(), file.Ptr()), 3u);
    std::map<uint32_t, Bytes> chunks = Chunks(file);
    // Header, parameters, mission and the cube map's names. The cube map had no data, and no data
    // chunk appears for it.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0x20000000], HeaderBody());
    EXPECT_EQ(chunks[0x2000000C], stripped.chunks[1].second);
    EXPECT_EQ(chunks[0x20000007], mission);
    EXPECT_EQ(chunks[0x21000013], DepsBody({u"a"})) << "names rewritten with the new signature";
    EXPECT_TRUE(Lines().empty());
    // Of the four chunks only the parameters go through an expand handler; the others are copied.
    EXPECT_EQ(Traced(MapHandler::Expand), (std::vector<uint32_t>{12}));
}

TEST_F(MapFile, AFailedBloatAppendsNothing) {
    Container stripped = MinimalMap(MAP_STAGE_STRIP);
    // Two bytes that the props handler refuses. The header and parameters come earlier in the walk
    // and are already written by then, yet none of it may reach the output.
    stripped.Add(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, Bytes{9, 9});
    Bytes bytes = stripped.Save();
    TArray<uint8_t> output;
    MsProgress progress(nullptr, 0);
    EXPECT_FALSE(
        MapBloat(u"m", uint32_t(bytes.size()), bytes.data(), 0, 2, &progress, &output, nullptr, 0));
    EXPECT_EQ(output.Count(), 0u);
    EXPECT_EQ(progress.Depth(), 1u);
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // The stage named is the source's, not the one being written.
    EXPECT_EQ(lines.back(), "Map 'm' corrupt chunk 'Props Stripped Data'");
}

TEST_F(MapFile, TheNameMapReplacesDependencyNames) {
    Container stripped = MinimalMap(MAP_STAGE_STRIP);
    stripped.Add(MAP_CHUNK_CUBEMAP, MAP_STAGE_STRIP, DepsBody({u"a", u"bb"}),
                 MAP_PART_DEPENDENCIES);
    Bytes bytes = stripped.Save();
    TArray<uint8_t> output;
    MsProgress progress(nullptr, 0);
    // Uppercases by subtracting 32, which holds for the lowercase ASCII names used here, and adds
    // "!" so that each result is longer than its source. The capacity and user value must arrive
    // unchanged.
    auto upper = [](const char16_t* name, unsigned chars, char16_t* buffer,
                    uintptr_t value) -> const char16_t* {
        EXPECT_EQ(chars, 260u);
        EXPECT_EQ(value, 5u);
        unsigned i = 0;
        for (; name[i]; ++i)
            buffer[i] = char16_t(name[i] - 32);
        buffer[i++] = u'!';
        buffer[i] = 0;
        return buffer;
    };
    ASSERT_TRUE(
        MapBloat(u"m", uint32_t(bytes.size()), bytes.data(), 0, 2, &progress, &output, upper, 5));
    EXPECT_EQ(Chunks(output)[0x21000013], DepsBody({u"A!", u"BB!"}));
}

TEST_F(MapFile, LoadFileExpandsOnceAndReadsTheExpandedStream) {
    const uint32_t id = 0x4321;
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    // Only stream 0 exists, so the first import fails, the stream is expanded into stream 1 and
    // the second import reads that.
    WriteStream(id, 0, MinimalMap(MAP_STAGE_STRIP).Save());
    MsProgress progress(nullptr, 0);
    Map* map = MapLoadFile(name, 0, &progress);
    ASSERT_TRUE(map);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "Map file '0x004321' failed to load.  Attempting to re-bloat."});
    EXPECT_EQ(RiffGetType(uint32_t(ReadStream(id, 1).size()), ReadStream(id, 1).data()), 3u);
    MapDestroy(map);
    map = MapLoadFile(name, 0, &progress);
    ASSERT_TRUE(map);
    EXPECT_TRUE(Lines().empty()) << "the second load reads stream 1 directly";
    MapDestroy(map);

    // The type byte is valid, so the failure comes from the contents and not from the container
    // check.
    WriteStream(id, 1, Bytes{'f', 'f', 't', 'o', 3, 1, 2}); // corrupt: no chunks
    map = MapLoadFile(name, 0, &progress);
    ASSERT_TRUE(map) << "a corrupt expanded stream is replaced";
    MapDestroy(map);
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Counted rather than compared whole, because the failing import logs lines of its own before
    // the retry.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Map file '0x004321' failed to load.  Attempting to re-bloat."),
              1);
}

TEST_F(MapFile, LoadFileFailsWithOneRebloatLine) {
    const uint32_t id = 0x4322;
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    MsProgress progress(nullptr, 0);
    EXPECT_FALSE(MapLoadFile(name, 0, &progress)) << "no stream at all";
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Map file '0x004322' failed to load.  Attempting to re-bloat.",
                           "Map '0x004322' failed to load"}));

    // The expansion succeeds, but its Header is too old for the load that follows.
    Container old = MinimalMap(MAP_STAGE_STRIP);
    // The header is copied without a version check during expansion, so only the import after it
    // refuses the map. That is the second attempt, and there must be no third.
    old.chunks[0].second = HeaderBody(2);
    WriteStream(id, 0, old.Save());
    EXPECT_FALSE(MapLoadFile(name, 0, &progress));
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Map file '0x004322' failed to load.  Attempting to re-bloat."),
              1);
    EXPECT_EQ(lines.back(), "Map '0x004322' failed to load");

    // A path without an id gets no retry, hence the single line.
    EXPECT_FALSE(MapLoadFile(u"/nonexistent/plain.map", 0, &progress));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Map '/nonexistent/plain.map' failed to load"});
    Map* empty = MapLoadFile(u"(null)", 0, &progress);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->params.rect[2], 3072.0f);
    EXPECT_TRUE(Lines().empty());
    MapDestroy(empty);
}

TEST_F(MapFile, AnExpandedStreamThatCannotBeOpenedFailsTheRebloat) {
    Bytes stripped = MinimalMap(MAP_STAGE_STRIP).Save();
    // The expansion works in memory and still succeeds; only opening stream 1 for writing fails.
    CloseArchive(); // no archive to write into
    EXPECT_FALSE(MapRebloatFromData(0x4323, uint32_t(stripped.size()), stripped.data(), nullptr,
                                    nullptr, 0));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Map '0x004323' could not be opened for writing"});
}

TEST_F(MapFile, RebloatFromDataWritesStreamOneAndLeavesTheCurrentMapAlone) {
    const uint32_t id = 0x4324;
    Bytes stripped = MinimalMap(MAP_STAGE_STRIP).Save();
    ASSERT_TRUE(
        MapRebloatFromData(id, uint32_t(stripped.size()), stripped.data(), nullptr, nullptr, 0));
    Bytes written = ReadStream(id, 1);
    EXPECT_EQ(RiffGetType(uint32_t(written.size()), written.data()), 3u);
    // Expanding a file must not create or replace the current map.
    EXPECT_FALSE(MapIsCreated());
    Bytes broken = stripped;
    // Turns the container type into 2, which is refused before the stream is opened for writing.
    broken[4] = 2;
    // A fresh id, so that the stream written above cannot be mistaken for this one's.
    EXPECT_FALSE(
        MapRebloatFromData(id + 1, uint32_t(broken.size()), broken.data(), nullptr, nullptr, 0));
    EXPECT_TRUE(ReadStream(id + 1, 1).empty()) << "nothing stored for a failed expansion";
}
