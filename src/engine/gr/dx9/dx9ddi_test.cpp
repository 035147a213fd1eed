#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9test.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdiwnd.h"

namespace {

using Buffer = DxTestBuffer;

DdiResult Destroy(uint32_t deviceId) {
    Buffer b;
    b.Add(DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
    return b.Run(deviceId);
}

// A capability query with no context left frees the back end for any thread.
void Unlatch() {
    uint32_t caps = 0;
    Buffer b;
    b.Query(0, &caps);
    EXPECT_EQ(b.Run(), DDI_OK);
}

// Runs a buffer on a second thread.
DdiResult RunElsewhere(const Buffer& b, uint32_t deviceId) {
    DdiResult result = 0xFF;
    std::thread([&] { result = b.Run(deviceId); }).join();
    return result;
}

class DxDdi : public testing::Test {
protected:
    void SetUp() override {
        D3d9Reset();
        D3d9SetProfile(D3d9DefaultProfile());
        GdiWndForceHeadless(true);
    }
    void TearDown() override {
        for (uint32_t id = 0; id < 4; ++id)
            if (IDxDdiGetContext(id) != nullptr)
                Destroy(id);
        Unlatch();
        DxBind(); // the queries made the object without a reference; this drops it
        DxUnbind();
        D3d9Reset();
        GdiWndReset();
    }
};

} // namespace

TEST_F(DxDdi, BufferResultIsTheLastCommandsMappedResult) {
    // The adapter query answers 4 for a missing adapter and 0 for adapter 0; a failure does
    // not stop the walk, so the query after it still fills its field.
    struct Case {
        const char* what;
        std::vector<uint32_t> commands; // adapter index for a query, else the type
        DdiResult expected;
    };
    constexpr uint32_t GOOD = 100, BAD = 101;
    const Case cases[] = {
        {"empty buffer", {}, DDI_OK},
        {"failing first, good last", {BAD, GOOD}, DDI_OK},
        {"good first, failing last", {GOOD, BAD}, DDI_ERR_NO_DEVICE},
        {"type 19 answers 9, the walk goes on", {19, GOOD}, DDI_OK},
        {"type 31 last", {GOOD, 31}, DDI_ERR_UNKNOWN},
        {"type 25 at the top level", {25}, DDI_ERR_UNKNOWN},
        {"a type past the table", {GOOD, 35}, DDI_ERR_UNKNOWN},
        {"a shader build without a device", {DDI_CMD_BUILD_SHADER}, DDI_ERR_NO_DEVICE},
        {"a present without a context", {DDI_CMD_PRESENT}, DDI_ERR_NO_DEVICE},
    };
    for (const Case& c : cases) {
        Buffer b;
        std::vector<uint32_t> caps(c.commands.size(), 0);
        for (size_t i = 0; i < c.commands.size(); ++i) {
            uint32_t command = c.commands[i];
            if (command == GOOD || command == BAD)
                b.Query(command == GOOD ? 0 : 1, &caps[i]);
            else
                b.Add(command, command == DDI_CMD_PRESENT ? DDI_PRESENT_BYTES : 12);
        }
        EXPECT_EQ(b.Run(), c.expected) << c.what;
        for (size_t i = 0; i < c.commands.size(); ++i) {
            if (c.commands[i] == GOOD) {
                EXPECT_NE(caps[i], 0u) << c.what << ": query " << i << " ran";
            }
        }
    }
}

TEST_F(DxDdi, CreateRegistersTheContextAndDestroyFreesIt) {
    DdiCallbacks table{};
    table.nop = [] {};
    Buffer b;
    b.Create(0, &table);
    // The context opens with its window; the device waits for the first command 17.
    EXPECT_EQ(b.Run(2), DDI_OK);
    ASSERT_NE(IDxDdiGetContext(2), nullptr);
    EXPECT_EQ(IDxDdiGetContext(0), nullptr);
    EXPECT_EQ(IDxDdiGetCallbacks()->nop, table.nop) << "callbacks copied";
    // Commands for the context now find it without a device.
    ASSERT_NE(IDxDdiGetContext(2), nullptr);
    Buffer shader;
    shader.Add(DDI_CMD_BUILD_SHADER, DDI_BUILD_SHADER_BYTES);
    EXPECT_EQ(shader.Run(2), DDI_ERR_NO_DEVICE);
    EXPECT_EQ(Destroy(2), DDI_OK);
    EXPECT_EQ(IDxDdiGetContext(2), nullptr);
}

TEST_F(DxDdi, ThreadLatch) {
    // A query alone leaves the back end free: this thread may create after another queried.
    uint32_t caps = 0;
    Buffer query;
    query.Query(0, &caps);
    EXPECT_EQ(RunElsewhere(query, 0), DDI_OK);
    Buffer create;
    create.Create(0, nullptr);
    EXPECT_EQ(create.Run(0), DDI_OK);
    EXPECT_EQ(create.Run(1), DDI_OK);
    // Destroying one of two contexts keeps the latch (a death test's child is another thread);
    // destroying the last releases it.
    EXPECT_EQ(Destroy(0), DDI_OK);
    EXPECT_DEATH(query.Run(), "s_threadId == threadId");
    EXPECT_EQ(Destroy(1), DDI_OK);
    // Now another thread may enter; a context made and destroyed in one buffer frees it again.
    Buffer both;
    both.Create(0, nullptr);
    both.Add(DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
    EXPECT_EQ(RunElsewhere(both, 3), DDI_OK);
    EXPECT_EQ(IDxDdiGetContext(3), nullptr);
}

TEST_F(DxDdi, DrawBatchAdvancesByItsTotalLength) {
    // A batch holds nested records the walk must not visit on its own; the query after the
    // batch runs only when the walk lands on it.
    Buffer b;
    b.Add(DDI_CMD_DRAW_BATCH, DDI_DRAW_BATCH_BYTES);
    b.Add(DDI_CMD_DRAW_MATERIAL, DDI_DRAW_MATERIAL_BYTES);
    b.Add(DDI_CMD_DRAW_GEOSET, DDI_DRAW_ITEM_BYTES);
    DdiPutU32(b.At(0), 12, b.Bytes());
    uint32_t caps = 0;
    b.Query(0, &caps);
    EXPECT_EQ(b.Run(), DDI_OK);
    EXPECT_NE(caps, 0u);
    // The same nested records at the top level are fatal.
    Buffer loose;
    loose.Add(DDI_CMD_DRAW_GEOSET, DDI_DRAW_ITEM_BYTES);
    EXPECT_DEATH(loose.Run(), "Encountered draw command outside of draw batch");
}

TEST_F(DxDdi, ReleaseByIdType) {
    for (uint32_t type : {DDI_ID_GEOSET, DDI_ID_PERF_GRAPH, DDI_ID_SHADER, DDI_ID_TEXTURE}) {
        Buffer b;
        b.Release(type, 5);
        EXPECT_EQ(b.Run(), DDI_OK) << type;
    }
    Unlatch(); // a death test's child runs on a thread of its own
    for (uint32_t type : {DDI_ID_MATERIAL, DDI_ID_FRUSTUM, DDI_ID_MODEL}) {
        Buffer b;
        b.Release(type, 5);
        EXPECT_DEATH(b.Run(), "No valid case for switch variable 'cmd.type'") << type;
    }
}

TEST_F(DxDdi, MalformedRecordsAreFatal) {
    // A record too short for its header would stand the walk still; one past the end would
    // read beyond the buffer.
    struct Case {
        const char* what;
        uint32_t type, recordBytes, batchTotal, bufferBytes;
    } cases[] = {
        {"zero-length record", 19, 0, 0, 16},
        {"record shorter than its header", 19, 4, 0, 16},
        {"record past the end", 19, 24, 0, 16},
        {"buffer ends inside a header", 19, 8, 0, 4},
        {"batch total past the end", DDI_CMD_DRAW_BATCH, 16, 32, 16},
        {"batch total shorter than its header", DDI_CMD_DRAW_BATCH, 16, 8, 16},
    };
    for (const Case& c : cases) {
        Buffer b;
        DdiCommand* cmd = b.Add(c.type, 32);
        DdiPutU32(cmd, 0, c.recordBytes);
        DdiPutU32(cmd, 12, c.batchTotal);
        EXPECT_DEATH(b.Run(0, c.bufferBytes), "cmd.bytes >= 8 && cmd.bytes <= bytes") << c.what;
    }
}
