// libFuzzer target for the event record reader: any bytes as a record file. Its records
// are parsed as playback parses them; written again they must give the same bytes, and fed
// through the replay queue they must come out as the same records in the same order, up to
// and including the first quit, after which the queue takes nothing.
#include "engine/event/evtint.h"

#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char TARGET[] = "event_record_fuzz";

struct Parsed {
    uint32_t id, bytes;
    bool source;
    const uint8_t* payload;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > 0xFFFFFFF)
        return 0;
    // An exact-size copy, so the sanitizers see any read past the end.
    const std::vector<uint8_t> file(input, input + size);
    const uint8_t* const begin = file.data();
    const uint8_t* const end = begin + file.size();
    uint32_t build;
    if (!EventRecordCheckHeader(begin, end, &build))
        return 0;
    const uint8_t* const first = begin + EVENT_RECORD_HEADER_BYTES;
    std::vector<Parsed> records;
    const uint8_t* cursor = first;
    for (;;) {
        Parsed record;
        record.payload = EventRecordParse(&cursor, end, &record.id, &record.bytes, &record.source);
        if (!record.payload)
            break;
        if (record.id >= EVENT_IDS || record.payload + record.bytes > end || cursor > end)
            FuzzFail(TARGET, "a parsed record lies outside the file or has no id");
        records.push_back(record);
    }

    EventRecordBuffer buffer;
    buffer.budget = 0xFFFFFFFF;
    for (const Parsed& record : records) {
        if (!EventRecordAppend(&buffer, record.id, record.bytes, record.payload, record.source))
            FuzzFail(TARGET, "a parsed record cannot be recorded again");
    }
    TArray<uint8_t> again;
    EventRecordBytes(&buffer, &again);
    const size_t parsedBytes = size_t(cursor - first);
    if (again.Count() != EVENT_RECORD_HEADER_BYTES + parsedBytes ||
        std::memcmp(again.Ptr() + EVENT_RECORD_HEADER_BYTES, first, parsedBytes))
        FuzzFail(TARGET, "the parsed records do not record to the same bytes");

    size_t replayed = 0, replayedBytes = 0;
    while (replayed < records.size()) {
        const Parsed& record = records[replayed++];
        replayedBytes = size_t(record.payload + record.bytes - first);
        if (record.id == EVENT_QUIT)
            break;
    }
    EventQueue queue;
    uint32_t queued = uint32_t(end - first);
    EventQueueAppendRecorded(&queue, first, &queued);
    if (queued != replayedBytes) {
        std::fprintf(stderr, "parsed %zu bytes in %zu records, queued %u\n", replayedBytes,
                     replayed, queued);
        FuzzFail(TARGET, "the replay queue took other bytes than the parser");
    }
    EventQueueReader reader;
    EventQueueReadBegin(&queue, &reader);
    size_t index = 0;
    uint32_t id, bytes;
    bool source;
    while (const uint8_t* payload = EventQueueReadNext(&reader, &id, &bytes, &source)) {
        if (index >= replayed)
            FuzzFail(TARGET, "the replay queue holds more records than the file");
        const Parsed& record = records[index++];
        if (id != record.id || bytes != record.bytes || source != record.source ||
            std::memcmp(payload, record.payload, bytes))
            FuzzFail(TARGET, "the replay queue gives another record than the file");
    }
    EventQueueReadEnd(&reader);
    if (index != replayed)
        FuzzFail(TARGET, "the replay queue lost records");
    return 0;
}
