#include "engine/gr/grapi.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "platform/gdi/gdiwnd.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The golden text with "@" standing for the device's "d<id>" and "#" for its graph's id.
std::string Golden(const char* text, CGrDevice* device) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '@')
            out += "d" + std::to_string(device->m_id);
        else if (*c == '#')
            out += std::to_string(device->m_frameGraph->m_id);
        else
            out += *c;
    }
    return out;
}

using GrDevice = GrRecorded;

TEST(GrDeviceNoBackEnd, NullInterfaceNeverMakesADevice) {
    EXPECT_EQ(GrDeviceCreate(DDI_INTERFACE_NULL, 0, nullptr), nullptr);
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(GrDeviceGetCurrentId(), DDI_INVALID_ID);
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_NONE);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_DETAIL), 0u) << "no device, no metric";
    uint32_t deviceCaps = 7;
    EXPECT_FALSE(GrDeviceGetCaps(0, 0, &deviceCaps)) << "no current device to ask";
    EXPECT_EQ(deviceCaps, 0u);
    // Without the recorder interface 1 is the 3-D back end: it describes the software adapter
    // and makes a device on it, with a headless window.
    GdiWndForceHeadless(true);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    EXPECT_NE(device, nullptr);
    if (device)
        HandleClose(device);
    GdiWndReset();
    uint32_t caps = 0, memory = 0;
    EXPECT_TRUE(GrDeviceGetAdapterInfo(DDI_INTERFACE_DX9, 0, 0, nullptr, &caps, &memory));
    EXPECT_NE(caps, 0u);
    EXPECT_EQ(memory, 256u << 20) << "the software adapter's 256 MB";
    EXPECT_FALSE(GrDeviceGetAdapterInfo(DDI_INTERFACE_DX9, 1, 0, nullptr, &caps, &memory))
        << "one adapter only";
}

TEST_F(GrDevice, CreationMakesTheContextAndTheCurrentDevice) {
    EXPECT_TRUE(GrDeviceExists());
    EXPECT_EQ(GrDeviceGetCurrentId(), DeviceId());
    EXPECT_TRUE(RecHasContext(DeviceId()));
    EXPECT_EQ(GrDeviceGetInterface(nullptr), DDI_INTERFACE_DX9);
    EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_NONE) << "no mode chosen yet";
    GrDeviceSetMode(m_device, 1);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_WIDTH), 800u) << "set by the back end";
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_TEXTURE_MAX_CX), 2048u);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_DETAIL), 3u) << "detail defaults to 3";
    EXPECT_EQ(IGrDeviceGetDetailLevel(DeviceId()), 3u);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_VSYNC), 0u) << "never set";
    EXPECT_STREQ(DdiDeviceGetTitle(DeviceId()), "Untitled");

    GrDeviceSetTitle(m_device, u"Halvorn \u00e9");
    GrDeviceSetModeMetric(m_device, 1, GR_METRIC_DETAIL, 1);
    HGrDevice second = GrDeviceCreate(DDI_INTERFACE_DX9, 0, m_device);
    ASSERT_TRUE(second);
    const uint32_t secondId = IGrDeviceFromHandle(second)->m_id;
    EXPECT_NE(secondId, DeviceId());
    EXPECT_EQ(GrDeviceGetCurrentId(), DeviceId()) << "only the first device becomes current";
    EXPECT_EQ(GrDeviceGetKind(), DDI_INTERFACE_DX9);
    GrDeviceMakeCurrent(second);
    EXPECT_EQ(GrDeviceGetCurrentId(), secondId);
    GrDeviceMakeCurrent(m_device);
    EXPECT_EQ(GrDeviceGetMode(second), 1u) << "copied from the template";
    EXPECT_EQ(IGrDeviceGetDetailLevel(secondId), 1u);
    EXPECT_STREQ(DdiDeviceGetTitle(secondId), "Halvorn \xc3\xa9");
    EXPECT_EQ(IGrDeviceGetCount(), 2u);
    HandleClose(second);
    EXPECT_FALSE(RecHasContext(secondId)) << "destruction destroys the context";
    EXPECT_EQ(IGrDeviceGetCount(), 1u);

    HandleClose(m_device);
    m_device = nullptr;
    EXPECT_FALSE(GrDeviceExists());
}

TEST_F(GrDevice, OneFrameAsRecords) {
    const uint32_t black = 0xFF000000, grey = 0x808080;
    const float viewport[4] = {0, 0, 0.5f, 1};
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    GrDeviceSetHaze(m_device, &grey, 10, 100);
    GrDeviceSetHazeSecondary(m_device, 20, 40);
    GrDeviceSetViewport(m_device, viewport);
    const float planes[2][4] = {{1, 0, 0, -2}, {0, 1, 0, 3.5f}};
    GrDeviceSetClipPlanes(m_device, 2, planes);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(RecText(), Golden("@ APPLY_CHANGES mask=FFF7FFFF -> 0\n"
                                "@ CLEAR flags=00000003 color=FF000000 -> 0\n"
                                "@ HAZE color=00808080 near=10 far=100 now=1 -> 0\n"
                                "@ HAZE_SECONDARY near=20 far=40 now=1 -> 0\n"
                                "@ VIEWPORT x0=0 y0=0 x1=0.5 y1=1 now=1 -> 0\n"
                                "@ CLIP_PLANES now=1 count=2 planes=1 0 0 -2 0 1 0 3.5 -> 0\n"
                                "@ PERF_GRAPH graph=# -> 0\n"
                                "@ PRESENT skip=0 -> 0\n",
                                Device()));
    ASSERT_EQ(RecRecords()[6].copied.size(), 2u) << "the graph's two values";
    EXPECT_EQ(RecBufferCount(), 2u) << "the pending changes go first, on their own";
    EXPECT_FALSE(Device()->InFrame());
    EXPECT_FALSE(Device()->InSubFrame());
}

TEST_F(GrDevice, SettingsOutsideAFrameWaitForThePendingMask) {
    GrDeviceEndFrame(m_device);
    RecClear();
    const float viewport[4] = {0.25f, 0, 1, 1};
    const uint32_t red = 0xFF0000;
    GrDeviceSetViewport(m_device, viewport);
    GrDeviceSetHaze(m_device, &red, 1, 2);
    EXPECT_EQ(Device()->m_pendingChanges, GR_PENDING_VIEWPORT | GR_PENDING_HAZE);
    GrDeviceClear(m_device, GR_CLEAR_DEPTH, nullptr);
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecText(), Golden("@ VIEWPORT x0=0.25 y0=0 x1=1 y1=1 now=0 -> 0\n"
                                "@ HAZE color=00FF0000 near=1 far=2 now=0 -> 0\n"
                                "@ APPLY_CHANGES mask=00040040 -> 0\n"
                                "@ CLEAR flags=00000002 color=00000000 -> 0\n",
                                Device()));
    EXPECT_EQ(Device()->m_pendingChanges, 0u);

    // A failed apply keeps the mask, so the changes go again at the next chance.
    GrDeviceEndFrame(m_device);
    GrDeviceSetMode(m_device, 2);
    RecSetAnswer(DDI_CMD_APPLY_CHANGES, DDI_ERR_FAILED);
    EXPECT_EQ(GrDeviceUpdate(m_device), 0u);
    EXPECT_EQ(Device()->m_pendingChanges, GR_PENDING_ALL);
    RecClearAnswers();
    EXPECT_EQ(GrDeviceUpdate(m_device), 1u);
    EXPECT_EQ(Device()->m_pendingChanges, 0u);
    RecClear();
    EXPECT_EQ(GrDeviceUpdate(m_device), 1u) << "nothing pending";
    EXPECT_EQ(RecBufferCount(), 0u);
}

TEST_F(GrDevice, ModesAndMetricsRaiseTheirPendingBits) {
    GrDeviceSetMode(m_device, 0);
    GrDeviceUpdate(m_device);
    GrDeviceSetMode(m_device, 0);
    EXPECT_EQ(Device()->m_pendingChanges, 0u) << "the same mode changes nothing";
    struct Case {
        uint32_t mode, metric, pending;
    } cases[] = {
        {0, 0, 0x1},      {0, 5, 0x100},   {0, 7, 0x400}, {0, 15, 0x800},
        {0, 16, 0x82400}, {0, 11, 0x2000}, {1, 5, 0},     {0, 19, 0},
    };
    for (const Case& c : cases) {
        Device()->m_pendingChanges = 0;
        GrDeviceSetModeMetric(m_device, c.mode, c.metric, 77);
        EXPECT_EQ(Device()->m_pendingChanges, c.pending)
            << "metric " << c.metric << " mode " << c.mode;
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, c.mode, c.metric), 77u);
    }
    GrDeviceSetMode(m_device, 2);
    EXPECT_EQ(Device()->m_pendingChanges, GR_PENDING_ALL) << "every bit but 0x80000";

    uint32_t value = 0, mode = 0;
    EXPECT_EQ(DdiDeviceGetMode(DeviceId(), &mode), 1u);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(DdiDeviceGetMetric(DeviceId(), GR_METRIC_WIDTH, &value), 1u);
    EXPECT_EQ(value, 800u);
    EXPECT_EQ(DdiDeviceGetMetric(DeviceId(), GR_METRIC_VSYNC, &value), 0u) << "unset in mode 2";
    Device()->m_mode = GR_MODE_NONE;
    EXPECT_EQ(DdiDeviceGetMetric(DeviceId(), GR_METRIC_WIDTH, &value), 0u) << "no current mode";
    EXPECT_EQ(DdiDeviceGetMode(DeviceId(), &mode), 0u);
}

TEST_F(GrDevice, ConstantsGrowWithZeros) {
    uint32_t count = 0;
    const float* constants = nullptr;
    DdiDeviceGetConstants(DeviceId(), &count, &constants);
    const uint32_t first = count; // what the device holds from its creation
    const float value[4] = {1, 2, 3, 4};
    GrDeviceSetConstant(m_device, first + 2, value);
    DdiDeviceGetConstants(DeviceId(), &count, &constants);
    ASSERT_EQ(count, first + 3);
    const float expected[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(constants + 4 * first, expected, sizeof(expected)));
}

TEST_F(GrDevice, ANewDeviceHoldsTheSmallNumbersConstant) {
    const uint32_t id = GrMaterialConstantFind("grZhot");
    uint32_t count = 0;
    const float* constants = nullptr;
    DdiDeviceGetConstants(DeviceId(), &count, &constants);
    ASSERT_GT(count, id);
    const float expected[4] = {0, 0.5f, 1, 2};
    EXPECT_EQ(0, std::memcmp(constants + 4 * id, expected, sizeof(expected)));
}

TEST_F(GrDevice, HazeStackRestoresThePreviousEntry) {
    const uint32_t blue = 0xFF, green = 0xFF00;
    GrDeviceClear(m_device, 0, nullptr);
    GrDeviceSetHaze(m_device, &blue, 5, 50);
    GrDevicePushHaze(m_device);
    GrDeviceSetHaze(m_device, &green, 1, 2);
    GrDeviceSetHazeSecondary(m_device, 3, 4);
    GrDeviceFlush(m_device);
    RecClear();
    GrDevicePopHaze(m_device);
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecText(), Golden("@ HAZE color=000000FF near=5 far=50 now=1 -> 0\n"
                                "@ HAZE_SECONDARY near=0 far=0 now=1 -> 0\n",
                                Device()));
    EXPECT_DEATH(GrDevicePopHaze(m_device), "Assertion: m_count");
}

TEST_F(GrDevice, LostDeviceRecoversThroughTheResetNotice) {
    GrDeviceSetMode(m_device, 0);
    GrDeviceEndFrame(m_device);
    // Commands dropped by a lost device still count as success.
    RecSetAnswer(DDI_CMD_CLEAR, DDI_ERR_LOST);
    RecSetAnswer(DDI_CMD_PRESENT, DDI_ERR_DRIVER);
    GrDeviceClear(m_device, 1, nullptr);
    EXPECT_EQ(GrDeviceFlush(m_device), 1u);
    RecClearAnswers();

    // The back end reports the reset with the next buffer it is given.
    const uint32_t resets = GrDeviceGetResetCount(m_device);
    RecScriptResetNotice(DeviceId());
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(GrDeviceGetResetCount(m_device), resets + 1);
    RecClear();
    GrDeviceClear(m_device, 1, nullptr);
    GrDeviceEndFrame(m_device);
    GrDeviceClear(m_device, 1, nullptr);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(RecText(), Golden("@ APPLY_CHANGES mask=FFF7FFFF -> 0\n"
                                "@ CLEAR flags=00000001 color=00000000 -> 0\n"
                                "@ PERF_GRAPH graph=# -> 0\n"
                                "@ PRESENT skip=1 -> 0\n"
                                "@ CLEAR flags=00000001 color=00000000 -> 0\n"
                                "@ PERF_GRAPH graph=# -> 0\n"
                                "@ PRESENT skip=0 -> 0\n",
                                Device()));

    RecClear();
    EXPECT_EQ(GrDeviceEndScene(m_device), DDI_OK);
    EXPECT_EQ(GrDeviceGetResetCount(m_device), resets + 2);
    EXPECT_EQ(RecText(), Golden("@ RESET -> 0\n", Device()));
}

TEST_F(GrDevice, RecordsForAQueueBeingFlushedGoToTheNext) {
    CGrDevice* device = Device();
    device->m_queueFlushing = GR_QUEUE_RELEASE;
    DdiCommand* cmd = device->QueueAlloc(GR_QUEUE_RELEASE, DDI_RELEASE_BYTES);
    EXPECT_EQ(DdiGetBytes(cmd), DDI_RELEASE_BYTES) << "the byte count is written";
    EXPECT_EQ(device->m_queues[GR_QUEUE_RELEASE].Count(), 0u);
    EXPECT_EQ(device->m_queues[GR_QUEUE_RESOURCE].Count(), DDI_RELEASE_BYTES);
    device->m_queueFlushing = GR_QUEUE_FRAME;
    device->QueueAlloc(GR_QUEUE_FRAME, DDI_PRESENT_BYTES);
    EXPECT_EQ(device->m_queues[GR_QUEUE_RELEASE].Count(), DDI_PRESENT_BYTES) << "wraps to queue 0";
    device->m_queues[GR_QUEUE_RELEASE].SetCount(0);
    device->m_queues[GR_QUEUE_RESOURCE].SetCount(0);
    device->m_queueFlushing = GR_QUEUES;

    // Queues grow across their chunk and keep the records already written.
    for (uint32_t i = 0; i < 5000; ++i) {
        DdiCommand* clear = device->QueueAlloc(GR_QUEUE_FRAME, DDI_CLEAR_BYTES);
        DdiPutU32(clear, 4, DDI_CMD_CLEAR);
        DdiPutU32(clear, 8, i);
        DdiPutU32(clear, 12, 0);
    }
    RecClear();
    EXPECT_EQ(device->FlushQueues(), 1u);
    ASSERT_EQ(RecRecords().size(), 5000u);
    EXPECT_EQ(RecRecords()[4999].words[0], 4999u);
    EXPECT_EQ(RecBufferCount(), 1u);
}

TEST_F(GrDevice, WindowCaptureAndQueries) {
    EXPECT_NE(GrDeviceGetWindow(m_device), nullptr) << "the back end's window comes back";
    EXPECT_EQ(GrDeviceWindowOp(m_device, 3, 1, 7), 1u);
    RecSetAnswer(DDI_CMD_WINDOW_OP, DDI_ERR_FAILED);
    EXPECT_EQ(GrDeviceWindowOp(m_device, 0, 0, 0), 0u);
    RecClearAnswers();

    const uint32_t dims[2] = {2, 2};
    uint32_t pixels[4];
    std::memset(pixels, 0xAB, sizeof(pixels));
    RecSetCaptureFrame(nullptr, 0, 0, 0, 0);
    GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels);
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0u) << "no frame: zeros";

    const uint32_t frame[3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    RecSetCaptureFrame(frame, GR_FORMAT_ARGB8888, 3, 3, 12);
    GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels);
    const uint32_t expected[4] = {1, 2, 4, 5};
    EXPECT_EQ(0, std::memcmp(pixels, expected, sizeof(expected))) << "the overlapping rectangle";

    IGrDeviceResetInterfaceChoice();
    char16_t name[8];
    uint32_t caps = 0, memory = 0;
    EXPECT_TRUE(GrDeviceGetAdapterInfo(0, 0, 8, name, &caps, &memory));
    EXPECT_EQ(std::u16string(name), u"Recordi") << "cut to the capacity";
    EXPECT_EQ(caps, RecProfile().caps);
    EXPECT_EQ(memory, RecProfile().videoMemory);
    EXPECT_EQ(IGrDeviceChooseInterface(), DDI_INTERFACE_DX9);
    EXPECT_FALSE(GrDeviceGetAdapterInfo(0, 1, 0, nullptr, &caps, nullptr));
    EXPECT_EQ(caps, 0u);

    uint32_t width, height, bits, rate, modes = 0;
    while (GrDeviceGetDisplayMode(0, 0, modes, &width, &height, &bits, &rate))
        ++modes;
    EXPECT_EQ(modes, 2u);
    EXPECT_EQ(width, 0u) << "a failed query leaves its outputs clear";
    EXPECT_TRUE(GrDeviceGetDisplayMode(0, 0, 1, &width, &height, &bits, &rate));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(rate, 60u);
}

TEST_F(GrDevice, CapsOfTheCurrentDeviceOrOfAnAdapter) {
    GrDeviceSetMode(m_device, 0);
    GrDeviceSetModeMetric(m_device, 0, GR_METRIC_CAPS, 0x40 | 0x8000);
    uint32_t caps = 7;
    EXPECT_TRUE(GrDeviceGetCaps(0, 0, &caps));
    EXPECT_EQ(caps, 0x8040u) << "the device's own word, hardware cursor included";
    EXPECT_TRUE(GrDeviceGetCaps(DDI_INTERFACE_DX9, 0, &caps));
    EXPECT_EQ(caps, RecProfile().caps) << "the adapter's, without a device";
    EXPECT_FALSE(GrDeviceGetCaps(DDI_INTERFACE_DX9, 1, &caps));
    EXPECT_EQ(caps, 0u);
}

TEST_F(GrDevice, InterfaceChoiceSkipsReferenceDevices) {
    HandleClose(m_device);
    m_device = nullptr;
    RecProfile reference;
    reference.caps |= GR_ADAPTER_REFERENCE;
    RecStart(reference);
    IGrDeviceResetInterfaceChoice();
    EXPECT_EQ(IGrDeviceChooseInterface(), DDI_INTERFACE_DX9) << "the fallback";
    RecStop();
    IGrDeviceResetInterfaceChoice();
    EXPECT_EQ(IGrDeviceChooseInterface(), DDI_INTERFACE_DX9);
    RecStart(RecProfile());
    IGrDeviceResetInterfaceChoice();
}

TEST_F(GrDevice, BarredOperationsAndBadArgumentsAreFatal) {
    const float backwards[4] = {0.5f, 0, 0.25f, 1};
    EXPECT_DEATH(GrDeviceSetViewport(m_device, backwards), "viewport\\[2\\] >= viewport\\[0\\]");
    EXPECT_DEATH(GrDeviceSetModeMetric(m_device, 0, GR_METRIC_TEXTURE_MAX_CX, 1),
                 "metric != GR_METRIC_TEXTURE_MAX_CX");
    EXPECT_DEATH(GrDeviceSetMode(m_device, GR_MODES), "mode < GR_MODES");
    GrDeviceClear(m_device, 0, nullptr);
    EXPECT_DEATH(GrDeviceUpdate(m_device), "!ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(GrDeviceGetWindow(m_device), "!ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(IGrDdiExecute(3, DeviceId(), 0, nullptr),
                 "No valid case for switch variable 'interfaceId'");
}

TEST_F(GrDevice, CursorAndShaderBuildRecords) {
    std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFF);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    HGrTexture cursor = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {32, 32}, 1, GR_TEXTURE_CURSOR);
    const int32_t hotSpot[2] = {3, -4};
    RecClear();
    GrDeviceSetCursor(m_device, cursor, hotSpot);
    GrDeviceSetCursor(m_device, nullptr, nullptr);
    const uint32_t op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &cursor, &op, nullptr, nullptr, nullptr, 0, 2);
    EXPECT_EQ(GrDeviceCheckMaterial(m_device, material), 1u);
    std::vector<std::vector<uint32_t>> cursors;
    uint32_t built = DDI_INVALID_ID;
    for (const RecRecord& r : RecRecords()) {
        if (r.type == DDI_CMD_CURSOR)
            cursors.push_back(r.words);
        if (r.type == DDI_CMD_BUILD_SHADER)
            built = r.words[0];
    }
    const uint32_t textureId = IGrTextureFromHandle(cursor)->m_data->m_id;
    ASSERT_EQ(cursors.size(), 2u);
    EXPECT_EQ(cursors[0], (std::vector<uint32_t>{textureId, 3, uint32_t(-4)}));
    EXPECT_EQ(cursors[1], (std::vector<uint32_t>{DDI_INVALID_ID, 0, 0})) << "removed";
    EXPECT_EQ(built, IGrMaterialFromHandle(material)->m_shader->m_id);
    GrDeviceClear(m_device, 0, nullptr);
    EXPECT_DEATH(GrDeviceCheckMaterial(m_device, material), "!devicePtr->InSubFrame\\(\\)");
    GrDeviceFlush(m_device);
    HandleClose(material);
    HandleClose(cursor);
}

} // namespace
