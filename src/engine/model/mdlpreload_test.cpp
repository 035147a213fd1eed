/*
 * Exercises model preloading from request to eviction. The preload tests write stream 2 of
 * numbered files into a fresh archive, ask for them with ModelPreload, and step the clock with
 * ModelAdvanceTime so that the per-frame poll runs. Answers are checked against the counts of
 * records and live instances, since a ready record keeps a hidden instance. The last test covers
 * ModelGetClusterInfo instead, which takes several model files in one call. After each test the
 * fixture shuts the model code down and expects no record or instance to survive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/logtest.h"
#include "base/rtl/str.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlpreload.h"
#include "engine/model/mdltestarchive.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace mdlpreload_test {

namespace {

// Ids count up from here: the eviction test uses 2001 to 2033 for ready files and 2101 for the
// waiting one, so the two never collide.
constexpr uint32_t FIRST_ID = 2001;

std::u16string IdName(uint32_t id) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    return path;
}

// A fresh default archive per test, on the recording device (preloads make instances).
class ModelPreloadTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_archive = MdlTestOpenArchive("mdlpreload_");
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
        m_log = LogQueueOpen(0);
    }
    // The counts are read after ModelShutdown because that call destroys the records. The archive
    // stays open until then, and it stops being the default before its handle is closed, so the
    // default never names a closed archive.
    void TearDown() override {
        ModelShutdown();
        EXPECT_EQ(ModelPreloadCount(), 0u) << "shutdown destroys every preload";
        EXPECT_EQ(ModelLiveInstanceCount(), 0u);
        LogQueueClose(m_log);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        GrRecorded::TearDown();
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper must be void, and a
    // failed open ends only the helper, not the test that called it.
    static void WriteStream(uint32_t id, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenIdStream(nullptr, id, 2, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        static const uint8_t nothing = 0; // an empty stream still takes a buffer
        FileWrite(file, bytes.empty() ? &nothing : bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    static std::vector<uint8_t> Model() { return MdlgenContainer(2, MdlgenStream2(MdlgenModel{})); }
    HArchive m_archive = nullptr;
    LogQueue* m_log = nullptr;
};

} // namespace

TEST_F(ModelPreloadTest, PathsAndFilesWithoutTheirStreamAnswerAtOnce) {
    EXPECT_TRUE(ModelPreload(u"/nowhere/mdlpreload.mdl"));
    EXPECT_TRUE(ModelPreload(IdName(FIRST_ID).c_str())) << "no stream 2: expanded when made";
    EXPECT_EQ(ModelPreloadCount(), 0u) << "neither makes a record";
    // The path is the one just answered without a record; that answer does not stick, and the next
    // request sees the new stream.
    WriteStream(FIRST_ID, Model());
    EXPECT_TRUE(ModelPreload(IdName(FIRST_ID).c_str())) << "data there: the model is made";
    EXPECT_EQ(ModelPreloadCount(), 1u);
    EXPECT_EQ(ModelLiveInstanceCount(), 1u) << "a hidden instance holds the records";
    EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, IdName(FIRST_ID).c_str()));
}

TEST_F(ModelPreloadTest, AWaitingRecordIsReadyOnceItsDataArrives) {
    WriteStream(FIRST_ID, {});
    EXPECT_FALSE(ModelPreload(IdName(FIRST_ID).c_str())) << "an empty stream: still on its way";
    ModelAdvanceTime(0);
    EXPECT_FALSE(ModelPreload(IdName(FIRST_ID).c_str()));
    WriteStream(FIRST_ID, Model());
    ModelAdvanceTime(0);
    // Checked before ModelPreload is asked again, so the instance can only have come from the
    // poll.
    EXPECT_EQ(ModelLiveInstanceCount(), 1u) << "the frame's poll made the model";
    EXPECT_TRUE(ModelPreload(IdName(FIRST_ID).c_str()));
}

TEST_F(ModelPreloadTest, PastThirtyTwoTheOldestReadyRecordsGoNeverTheWaitingOnes) {
    const uint32_t waiting = FIRST_ID + 100;
    WriteStream(waiting, {});
    EXPECT_FALSE(ModelPreload(IdName(waiting).c_str()));
    for (uint32_t i = 0; i < 33; ++i) {
        WriteStream(FIRST_ID + i, Model());
        ASSERT_TRUE(ModelPreload(IdName(FIRST_ID + i).c_str())) << i;
    }
    // After this request the 34 records run, least recently asked first: 2101 (waiting), 2002,
    // 2003 and so on to 2033, then 2001. Two must go to reach 32; the waiting one is passed over,
    // so 2002 and 2003 are dropped and 2004 stays.
    EXPECT_TRUE(ModelPreload(IdName(FIRST_ID).c_str())) << "asked again: now the newest";
    ModelAdvanceTime(0);
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_TRUE(ModelPreloadIsHeld(waiting)) << "waiting records are never dropped";
    EXPECT_TRUE(ModelPreloadIsHeld(FIRST_ID));
    EXPECT_FALSE(ModelPreloadIsHeld(FIRST_ID + 1)) << "the least recently asked";
    EXPECT_FALSE(ModelPreloadIsHeld(FIRST_ID + 2));
    EXPECT_TRUE(ModelPreloadIsHeld(FIRST_ID + 3));
}

TEST_F(ModelPreloadTest, ClusterFilesKeepTheRulesAndShareTexturesByNameAndFolder) {
    // Builds a file that the call accepts. The variants below depart from it to show which
    // differences are tolerated (culling, the file flag) and which cost the file its geoset (a
    // second box, another coordinate source).
    auto cluster = [](const char16_t* texture) {
        MdlgenModel file;
        file.materials[0].flags = 0x01;        // culling off
        file.materials[0].textureFlags = 0x20; // graphics 0x40000, the one allowed
        file.materials[0].coordSource = 4;     // source 7
        file.textures = {texture};
        return file;
    };
    MdlgenModel twoGeosets = cluster(u"x\\t.dds");
    twoGeosets.boxes.resize(2);
    MdlgenModel culled = cluster(u"x\\t.dds");
    culled.materials[0].flags = 0;
    culled.fileFlags = 0x1000;
    MdlgenModel otherSource = cluster(u"x\\t.dds");
    otherSource.materials[0].coordSource = 0;
    const std::u16string names[] = {MdlTestWriteModel("mdlpreload_a", cluster(u"x\\t.dds")),
                                    MdlTestWriteModel("mdlpreload_b", cluster(u"y\\t.dds")),
                                    MdlTestWriteModel("mdlpreload_c", culled),
                                    MdlTestWriteModel("mdlpreload_d", twoGeosets),
                                    MdlTestWriteModel("mdlpreload_e", otherSource),
                                    u"/nowhere/mdlpreload_missing"};
    const char16_t* list[6];
    for (int i = 0; i < 6; ++i)
        list[i] = names[i].c_str();
    HGrGeoset geosets[6] = {};
    HGrTexture textures[6] = {};
    uint32_t count = 99, indices[6] = {}, flags[6] = {};
    // Nonzero beforehand, like count, so the zeros expected for these two files prove that the
    // call wrote them.
    indices[3] = indices[4] = 7;
    ModelGetClusterInfo(6, list, geosets, &count, indices, textures, flags);
    EXPECT_EQ(count, 2u) << "x\\t.dds twice, y\\t.dds once";
    // Files a and c share texture 0 and b has texture 1. A file without a geoset also reads index
    // 0, so only its null geoset tells it apart.
    const uint32_t wantIndex[6] = {0, 1, 0, 0, 0, 0};
    const bool wantGeoset[6] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(indices[i], wantIndex[i]) << "file " << i;
        EXPECT_EQ(geosets[i] != nullptr, wantGeoset[i]) << "file " << i;
    }
    EXPECT_EQ(flags[2], 3u) << "file flag 0x1000, and a box's texture set (format bit 8)";
    EXPECT_EQ(flags[0], 2u);
    EXPECT_EQ(textures[2], nullptr) << "entries past the distinct textures are cleared";
    const std::vector<std::string> warnings = LogTestDrain(m_log, 2);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& l) {
                                return l.find("GetClusterInfo failed on") != std::string::npos &&
                                       l.find("(undefined)") != std::string::npos;
                            }),
              2);
    // The caller closes each handle it was given; slots that were not filled are null and skipped.
    for (HandleRec* handle : geosets)
        if (handle)
            HandleClose(handle);
    for (HandleRec* handle : textures)
        if (handle)
            HandleClose(handle);
}

} // namespace mdlpreload_test
