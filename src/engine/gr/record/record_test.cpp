/*
 * Runs hand-made command buffers and real Gr calls through the recorder and checks four things it
 * reports: the result of RecExecute, the records kept, the counts per record type, and the ids
 * noted as held by the device. Buffers are packed as words, appended as raw bytes, or taken from a
 * GrTestBatch whose fields are patched. Records, counts, scripted answers and holds outlast a
 * single RecExecute call, so the order of RecClear, RecSetCountOnly, RecSetAnswer and
 * IGrIdDropDevice decides what each check really sees. The tests of repeated batches and buffers
 * play one sequence with a scripted answer as the reference, then compare plain counting runs with
 * it value by value.
 */
#include "engine/gr/record/recapi.h"

#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grxform.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A command buffer written record by record: {bytes, type, fields}.
struct Buffer {
    std::vector<uint32_t> words;
    // With bytes left at 0 the size is the 8-byte header plus 4 per field, so {1, 0} gives 8 + 4 *
    // 2 = 16. A nonzero bytes is written as given, which lets a record claim a size other than the
    // words it really has.
    void Add(uint32_t type, std::initializer_list<uint32_t> fields, uint32_t bytes = 0) {
        words.push_back(bytes ? bytes : 8 + 4 * uint32_t(fields.size()));
        words.push_back(type);
        words.insert(words.end(), fields.begin(), fields.end());
    }
    uint32_t Bytes() const { return uint32_t(4 * words.size()); }
    // Points into the vector's storage, so take it only after the last Add; a later Add may
    // reallocate and leave it dangling.
    const DdiCommand* First() const { return reinterpret_cast<const DdiCommand*>(words.data()); }
};

using Recorder = GrRecorded;

TEST_F(Recorder, WalksBuffersAsABackEndMust) {
    struct Case {
        const char* what;
        Buffer buffer;
        DdiResult result;
        std::vector<uint32_t> types; // the records executed, batch contents included
    };
    std::vector<Case> cases;
    {
        Case c{"one record filling the buffer", {}, DDI_OK, {DDI_CMD_CLEAR}};
        c.buffer.Add(DDI_CMD_CLEAR, {1, 0});
        cases.push_back(c);
    }
    {
        // The result is that of the final record, 31, although the PRESENT before it is a known
        // type. Unknown records are still kept, so 19 and 31 both appear in types.
        Case c{"unknown types answer 9 and the walk goes on", {}, DDI_ERR_UNKNOWN, {}};
        c.buffer.Add(19, {});
        c.buffer.Add(DDI_CMD_PRESENT, {0});
        c.buffer.Add(31, {7});
        c.types = {19, DDI_CMD_PRESENT, 31};
        cases.push_back(c);
    }
    {
        // WINDOW_OP is scripted to fail below and 99 is unknown, yet the CLEAR at the end turns
        // the whole result into DDI_OK.
        Case c{"the last record's answer wins", {}, DDI_OK, {}};
        c.buffer.Add(DDI_CMD_WINDOW_OP, {0, 0, 0});
        c.buffer.Add(99, {});
        c.buffer.Add(DDI_CMD_CLEAR, {1, 0});
        c.types = {DDI_CMD_WINDOW_OP, 99, DDI_CMD_CLEAR};
        cases.push_back(c);
    }
    {
        Case c{"an empty batch is 16 bytes", {}, DDI_OK, {DDI_CMD_DRAW_BATCH, DDI_CMD_PRESENT}};
        // The second field is the batch's total size, its own record included: 8 + 4 * 2 = 16
        // means nothing is nested, and the PRESENT after it is an ordinary record.
        c.buffer.Add(DDI_CMD_DRAW_BATCH, {0, 16});
        c.buffer.Add(DDI_CMD_PRESENT, {0});
        cases.push_back(c);
    }
    {
        Case c{"a batch consumes its nested records", {}, DDI_OK, {}};
        // 48 covers the batch record, the group and the material at 16 bytes each. The CLEAR
        // therefore starts at offset 48, just outside the batch, and must run once, after the
        // nested records.
        c.buffer.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 16});
        c.buffer.Add(DDI_CMD_DRAW_GROUP, {2, 0});
        c.buffer.Add(DDI_CMD_DRAW_MATERIAL, {0, 0});
        c.buffer.Add(DDI_CMD_CLEAR, {2, 0});
        c.types = {DDI_CMD_DRAW_BATCH, DDI_CMD_DRAW_GROUP, DDI_CMD_DRAW_MATERIAL, DDI_CMD_CLEAR};
        cases.push_back(c);
    }
    {
        // The stray material still appears among the kept records and the walk answers DDI_OK.
        Case c{"draw records outside a batch are skipped", {}, DDI_OK, {DDI_CMD_DRAW_MATERIAL}};
        c.buffer.Add(DDI_CMD_DRAW_MATERIAL, {0, 0});
        cases.push_back(c);
    }
    {
        Case c{"a record passing the end is not run", {}, DDI_OK, {DDI_CMD_CLEAR}};
        c.buffer.Add(DDI_CMD_CLEAR, {1, 0});
        // Claims 64 bytes but writes 12. It starts at offset 16 of a 28-byte buffer, so its end at
        // 80 lies past the buffer and the walk stops, leaving the CLEAR's DDI_OK as the result.
        c.buffer.Add(DDI_CMD_PRESENT, {0}, 64);
        cases.push_back(c);
    }
    RecSetAnswer(DDI_CMD_WINDOW_OP, DDI_ERR_FAILED);
    for (const Case& c : cases) {
        // Drops the previous case's records, since types is compared as a whole.
        RecClear();
        EXPECT_EQ(RecExecute(DeviceId(), c.buffer.Bytes(), c.buffer.First()), c.result) << c.what;
        std::vector<uint32_t> types;
        for (const RecRecord& record : RecRecords())
            types.push_back(record.type);
        EXPECT_EQ(types, c.types) << c.what;
    }
}

TEST_F(Recorder, LostAndFailedBatchesCountAsSuccess) {
    Buffer buffer;
    buffer.Add(DDI_CMD_CLEAR, {1, 0});
    for (DdiResult answer : {DDI_ERR_LOST, DDI_ERR_DRIVER}) {
        RecSetAnswer(DDI_CMD_CLEAR, answer);
        EXPECT_EQ(RecExecute(DeviceId(), buffer.Bytes(), buffer.First()), DDI_OK);
        // Records are appended in order, so back() is the CLEAR just run even though nothing is
        // cleared between the two answers.
        EXPECT_EQ(RecRecords().back().result, answer) << "the record keeps its own answer";
    }
    RecClearAnswers();
    EXPECT_EQ(RecExecute(DeviceId() + 5, buffer.Bytes(), buffer.First()), DDI_ERR_NO_DEVICE)
        << "no context for that device";
}

TEST_F(Recorder, CountOnlyKeepsNoLines) {
    RecSetCountOnly(true);
    for (int frame = 0; frame < 3; ++frame) {
        GrDeviceClear(m_device, 1, nullptr);
        GrDeviceEndFrame(m_device);
    }
    EXPECT_TRUE(RecRecords().empty());
    EXPECT_EQ(RecCount(DDI_CMD_CLEAR), 3u);
    EXPECT_EQ(RecCount(DDI_CMD_PRESENT), 3u);
    // Three frames give three clears and three presents but a single APPLY_CHANGES, so that record
    // is not sent once per frame.
    EXPECT_EQ(RecCount(DDI_CMD_APPLY_CHANGES), 1u);
}

TEST_F(Recorder, ACountedBatchCountsAndHoldsAsAKeptOneDoes) {
    // Ids held are only noted, so any numbers serve (new ones each round, as holds stay); a
    // scripted answer takes the full path.
    for (const uint32_t round : {0u, 1u}) {
        SCOPED_TRACE(round ? "an answer scripted" : "nothing scripted");
        const uint32_t shader = 5 + round, geoset = 9 + round;
        GrTestBatch batch(DDI_CMD_DRAW_GEOSET, shader, 0);
        DdiPutU32(batch.Item(), DDI_ITEM_SOURCE, geoset);
        RecClear();
        RecSetCountOnly(true);
        // The batch holds no CLEAR, so this script changes no answer in it; it only switches the
        // recorder to the full path.
        if (round)
            RecSetAnswer(DDI_CMD_CLEAR, DDI_OK);
        EXPECT_EQ(RecExecute(DeviceId(), sizeof(batch.bytes), batch.Cmd(0)), DDI_OK);
        EXPECT_TRUE(RecRecords().empty());
        for (uint32_t type :
             {DDI_CMD_DRAW_BATCH, DDI_CMD_DRAW_GROUP, DDI_CMD_DRAW_MATERIAL, DDI_CMD_DRAW_GEOSET})
            EXPECT_EQ(RecCount(type), 1u) << type;
        EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_SHADER, shader));
        EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_GEOSET, geoset));
        RecClearAnswers();
    }
}

// A counting recorder sums a batch it met before from what counting it did the first time:
// after each batch of a run, the counts and the holds are a walking recorder's.
TEST_F(Recorder, ABatchMetAgainCountsAndHoldsAsTheFirstTime) {
    const auto batch = [](uint32_t shader, uint32_t geoset) {
        GrTestBatch made(DDI_CMD_DRAW_GEOSET, shader, 0);
        DdiPutU32(made.Item(), DDI_ITEM_SOURCE, geoset);
        return made;
    };
    // Ids 7 and 30 occur only in this batch, so their hold flags show how far the walk got before
    // it stopped.
    GrTestBatch broken = batch(7, 30);
    DdiPutU32(broken.Item(), 0, 2 * DDI_DRAW_ITEM_BYTES); // passes the end: the walk stops
    // Repeats are equal copies at different addresses. batch(5, 11) differs from batch(5, 10) only
    // in its geoset, so mistaking one for the other shows up in the holds of 10 and 11.
    std::vector<GrTestBatch> run = {batch(5, 10), batch(6, 20), batch(5, 10), batch(5, 11),
                                    broken,       batch(5, 10), broken,       batch(6, 20)};
    const uint32_t types[] = {DDI_CMD_DRAW_BATCH, DDI_CMD_DRAW_GROUP, DDI_CMD_DRAW_MATERIAL,
                              DDI_CMD_DRAW_GEOSET};
    const uint32_t ids[][2] = {{DDI_ID_SHADER, 5},  {DDI_ID_SHADER, 6},  {DDI_ID_SHADER, 7},
                               {DDI_ID_GEOSET, 10}, {DDI_ID_GEOSET, 11}, {DDI_ID_GEOSET, 20},
                               {DDI_ID_GEOSET, 30}};
    // The counts and holds after each batch, each met by a device that holds nothing yet.
    const auto play = [&](bool walking) {
        std::vector<uint32_t> seen;
        RecClear();
        RecSetCountOnly(true);
        if (walking)
            RecSetAnswer(DDI_CMD_CLEAR, DDI_OK); // a scripted answer walks every batch
        for (GrTestBatch& met : run) {
            // Without this drop a hold left by an earlier batch would hide one that a repeated
            // batch failed to note. The counts are not reset here and add up over the run, so each
            // batch contributes its four running counts and seven fresh hold flags.
            IGrIdDropDevice(DeviceId());
            EXPECT_EQ(RecExecute(DeviceId(), sizeof(met.bytes), met.Cmd(0)), DDI_OK);
            for (const uint32_t type : types)
                seen.push_back(RecCount(type));
            for (const auto& [idType, id] : ids)
                seen.push_back(IGrIdIsHeld(DeviceId(), idType, id));
        }
        RecClearAnswers();
        return seen;
    };
    // The walking run is the reference. The two counting runs then play the same batches, the
    // second with nothing new to it.
    const std::vector<uint32_t> walked = play(true);
    EXPECT_EQ(play(false), walked) << "batches met first and again";
    EXPECT_EQ(play(false), walked) << "every batch met before";
}

// The count lives in a static because CountCapture is handed over as a bare function pointer; play
// sets it back to 0 before each run.
uint32_t& Captures() {
    static uint32_t s_captures = 0;
    return s_captures;
}

void CountCapture(void*, uint32_t, const uint32_t*, const void*, uint32_t, const uint32_t*,
                  uint32_t) {
    ++Captures();
}

// A counting recorder sums a whole buffer it met before: after each buffer of a run the counts
// and holds are a walking recorder's, a held id dropped is held again, and a buffer with a
// record that does more than count (a capture) is walked every time.
TEST_F(Recorder, ABufferMetAgainCountsAndHoldsAsTheFirstTime) {
    GrTestBatch batch(DDI_CMD_DRAW_GEOSET, 5, 0);
    DdiPutU32(batch.Item(), DDI_ITEM_SOURCE, 10);
    // Appends a zero-filled record and writes its size at offset 0 and its type at 4. The returned
    // pointer is good only until the buffer grows again, so fill in further fields before the next
    // append.
    const auto record = [](std::vector<uint8_t>* buffer, uint32_t size, uint32_t type) {
        const size_t at = buffer->size();
        buffer->resize(at + size);
        DdiCommand* cmd = reinterpret_cast<DdiCommand*>(buffer->data() + at);
        DdiPutU32(cmd, 0, size);
        DdiPutU32(cmd, 4, type);
        return cmd;
    };
    std::vector<uint8_t> frame;
    DdiPutF32(record(&frame, DDI_VIEWPORT_BYTES, DDI_CMD_VIEWPORT), 16, 1);
    frame.insert(frame.end(), std::begin(batch.bytes), std::end(batch.bytes));
    record(&frame, DDI_PRESENT_BYTES, DDI_CMD_PRESENT);
    // Copied before the capture is added, so the two buffers agree up to that last record.
    std::vector<uint8_t> captured = frame;
    uint32_t pixel = 0;
    DdiCommand* capture = record(&captured, DDI_CAPTURE_BYTES, DDI_CMD_CAPTURE);
    // The buffer stores raw addresses, so pixel has to stay alive for as long as captured is
    // played.
    DdiPutPtr(capture, 8, reinterpret_cast<void*>(&CountCapture));
    DdiPutPtr(capture, 28, &pixel);
    const uint32_t types[] = {DDI_CMD_VIEWPORT, DDI_CMD_DRAW_BATCH, DDI_CMD_DRAW_GEOSET,
                              DDI_CMD_PRESENT, DDI_CMD_CAPTURE};
    const auto play = [&](bool walking) {
        std::vector<uint32_t> seen;
        RecClear();
        RecSetCountOnly(true);
        Captures() = 0;
        if (walking)
            RecSetAnswer(DDI_CMD_CLEAR, DDI_OK); // a scripted answer walks every buffer
        for (int round = 0; round < 7; ++round) {
            // Rounds 0 to 2 leave the shader and geoset held, and later plays even start with them
            // held. After this drop, round 3 passes only if a buffer met before notes its holds
            // again.
            if (round == 3)
                IGrIdDropDevice(DeviceId());
            // Rounds 5 and 6 play the capture buffer twice. Summing it the second time instead of
            // walking it would leave Captures() one short of the reference.
            std::vector<uint8_t>& met = round >= 5 ? captured : frame;
            EXPECT_EQ(RecExecute(DeviceId(), uint32_t(met.size()),
                                 reinterpret_cast<const DdiCommand*>(met.data())),
                      DDI_OK);
            for (const uint32_t type : types)
                seen.push_back(RecCount(type));
            seen.push_back(IGrIdIsHeld(DeviceId(), DDI_ID_SHADER, 5));
            seen.push_back(IGrIdIsHeld(DeviceId(), DDI_ID_GEOSET, 10));
            seen.push_back(Captures());
        }
        // Compared as well, so a buffer that is summed must raise the buffer count just as a
        // walked one does.
        seen.push_back(RecBufferCount());
        RecClearAnswers();
        return seen;
    };
    const std::vector<uint32_t> walked = play(true);
    EXPECT_EQ(play(false), walked) << "buffers met first and again";
    EXPECT_EQ(play(false), walked) << "every buffer met before";
}

TEST_F(Recorder, DrawItemsAskForTheirData) {
    // A real geoset and camera behind the item, as render batching would name them.
    const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t tri[3] = {0, 2, 1};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, corners, 3, tri, 0);
    const uint32_t geosetId = IGrGeosetFromHandle(geoset)->m_id;
    IGrTransformReset();
    // Moving the view by +5 along z puts the eye at -5, hence eye=0,0,-5 in the expected text.
    const float back[3] = {0, 0, 5};
    GrTransformTranslate(GR_TRANSFORM_VIEW, back);
    const uint32_t frustumId = IGrFrustumGetCurrent()->m_id;

    const uint32_t params[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    GrTestBatch batch(DDI_CMD_DRAW_GEOSET, 3, 0);
    // Offset 32 is past the batch and group records of 16 bytes each, so this is the material; its
    // field at 12 is printed as depth=2.5.
    DdiPutF32(batch.Cmd(32), 12, 2.5f);
    DdiCommand* item = batch.Item();
    // Each field holds its own offset, so the text shows where each value was read: model=8,
    // flags=00000018 (24), lights=00000024 (36). The loop ends before the parameter pointer, and
    // the geoset and frustum fields are then overwritten with real ids.
    for (uint32_t offset = 8; offset < DDI_ITEM_PARAMS; offset += 4)
        DdiPutU32(item, offset, offset);
    DdiPutU32(item, DDI_ITEM_SOURCE, geosetId);
    DdiPutU32(item, DDI_ITEM_FRUSTUM, frustumId);
    DdiPutPtr(item, DDI_ITEM_PARAMS, params);
    // Two parameters account for all ten words of params, five words each.
    DdiPutU32(item, DDI_ITEM_PARAM_COUNT, 2);
    RecClear();
    EXPECT_EQ(RecExecute(DeviceId(), sizeof(batch.bytes), batch.Cmd(0)), DDI_OK);
    const std::string id = "d" + std::to_string(DeviceId());
    char expected[400];
    std::snprintf(expected, sizeof(expected),
                  "%s DRAW_BATCH ambient=00000000 total=100 -> 0\n"
                  "%s DRAW_GROUP shader=3 flags=00000000 -> 0\n"
                  "%s DRAW_MATERIAL set=0 depth=2.5 -> 0\n"
                  "%s DRAW_GEOSET model=8 submodel=12 geoset=%u frustum=%u flags=00000018 "
                  "color=0000001C sequence=32 lights=00000024 params=2 records=00000001 00000002 "
                  "00000003 00000004 00000005 00000006 00000007 00000008 00000009 0000000A "
                  "mesh=00000001/3/3/3 eye=0,0,-5 -> 0\n",
                  id.c_str(), id.c_str(), id.c_str(), id.c_str(), geosetId, frustumId);
    EXPECT_EQ(RecText(), expected);
    // A reference into the kept records, so it has to be read before the RecClear further down.
    const std::vector<uint32_t>& copied = RecRecords().back().copied;
    ASSERT_EQ(copied.size(), 13u) << "ten parameter words, then the indices";
    // Words 0 to 9 are the parameters and 10 to 12 the indices 0, 2, 1, each in a word of its own,
    // so word 11 is tri[1].
    EXPECT_EQ(copied[11], 2u);
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_SHADER, 3)) << "the back end holds the shader";
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_GEOSET, geosetId)) << "and the geoset";

    // Destroying the geoset now tells the device that held it.
    HandleClose(geoset);
    // Clearing after the close and before the flush means the RELEASE found below can only have
    // been recorded by the flush.
    RecClear();
    GrDeviceFlush(m_device);
    EXPECT_NE(RecText().find("RELEASE idtype=4 id=" + std::to_string(geosetId)), std::string::npos);
    IGrTransformReset();
}

} // namespace

namespace {

TEST_F(Recorder, DrawGroupsBuildTheirShaderAndMaterialsTheirTextures) {
    std::vector<uint32_t> pixels(16, 0xFF808080);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    const HGrTexture textures[2] = {GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, 0),
                                    GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, 0)};
    // Two different ops, so a stage word shows which layer it came from.
    const uint32_t ops[2] = {7, 3};
    const HGrMaterial material =
        GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 0);
    const CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    Buffer batch;
    // 48 is three records of 16 bytes: the batch itself, the group and the material.
    batch.Add(DDI_CMD_DRAW_BATCH, {0, 48});
    batch.Add(DDI_CMD_DRAW_GROUP, {ptr->m_shader->m_id, 0});
    batch.Add(DDI_CMD_DRAW_MATERIAL, {ptr->m_textures->m_id, 0});
    RecClear();
    EXPECT_EQ(RecExecute(DeviceId(), batch.Bytes(), batch.First()), DDI_OK);
    const std::vector<RecRecord>& records = RecRecords();
    // Stops the test here if records[1] or records[2] would be out of range.
    ASSERT_GE(records.size(), 3u);
    EXPECT_NE(records[1].text.find(" binary=0 passes=2,2 -> 0"), std::string::npos)
        << "two passes of two records: " << records[1].text;
    // Two passes of two records with nine words each make 36. Word 9 + 1 is then the second word
    // of the first pass's second record.
    EXPECT_EQ(records[1].copied.size(), 4u * 9) << "every stage word kept";
    EXPECT_EQ(records[1].copied[9 + 1], 7u) << "the first pass blends with op 7";
    const uint32_t id0 = IGrTextureGetId(IGrTextureFromHandle(textures[0]));
    const uint32_t id1 = IGrTextureGetId(IGrTextureFromHandle(textures[1]));
    // Ending the match with the result right after id1 proves that exactly these two textures are
    // listed, in the order the material was given them.
    EXPECT_NE(records[2].text.find(" textures=" + std::to_string(id0) + "," + std::to_string(id1) +
                                   " -> 0"),
              std::string::npos)
        << records[2].text;
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_TEXTURE, id1)) << "the back end holds the textures";
    HandleClose(material);
    for (HGrTexture texture : textures)
        HandleClose(texture);
}

} // namespace
