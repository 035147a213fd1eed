/*
 * Keeps one record for each performance frame and, shared between them, one repeating timer and
 * one graph; the first frame starts both and the last one destroyed ends both. Each timer round
 * encodes a line of counters, stores it in the records and asks for it to be decoded. The decoded
 * text comes back as a message, and painting uses only that. The graph has its own path: the
 * render message feeds it the sound statistics.
 */
#include "hv/ui/game/hud/gmperf.h"

#include <algorithm>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/event/eventapi.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "net/msg/msgapi.h"

namespace {

constexpr uint32_t COUNTER_RATE = 12, RATE_PERIOD = 2;
constexpr uint32_t COUNTER_BATCHES = 4, BATCHES_PERIOD = 3;
// Layer 6 gives bit 0x40; a newly decoded line invalidates just the layer it is painted on.
constexpr uint32_t TEXT_LAYER_MASK = 1u << GM_PERF_LAYER;
constexpr float MEGABYTE = 1024.0f * 1024.0f;

// The coded text is kept beside the decoded one so that a font change can decode it again.
struct PerfRecord {
    std::u16string coded;
    std::u16string decoded;
    uint32_t frameId;
};

// Owns the records through plain pointers: PerfOnCreate allocates them and OnDestroy deletes them.
// The timer flag is also set when there is no event context and no real timer was added.
struct Shared {
    std::vector<PerfRecord*> live;
    HandleRec* graph = nullptr;
    bool timer = false;
};

Shared& S() {
    static Shared s_shared;
    return s_shared;
}

struct DecodedMsg {
    uint32_t value;
    const char16_t* text;
};

// The timer fires once, so each round adds the next. With the flag down, a late call neither
// refreshes nor adds another.
void OnTimer(const EventDispatchRecord*, const void*) {
    if (!S().timer)
        return;
    GmPerfRefresh();
    EventTimerAdd(1, OnTimer, 0);
}

HandleRec* CreateGraph() {
    static const char16_t* const NAMES[GM_PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts",
                                                          u"Memory", u"Cache Misses"};
    static const uint32_t COLORS[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000,
                                                    0xFFFF00FF};
    const float range[2] = {0, 100};
    return GrPerfGraphCreate(u"Sounds", GM_PERF_SERIES, NAMES, COLORS, range, 0, nullptr);
}

// Timers need the game's event context; a bare frame system (a tool, a test) has none.
bool HasEventContext() {
    // The context is tested first, so the slot is not looked up without one.
    return PropContextGet() && PropGet(PROP_SLOT_EVENT);
}

PerfRecord* Find(uint32_t frame) {
    for (PerfRecord* record : S().live)
        if (record->frameId == frame)
            return record;
    return nullptr;
}

void PerfOnCreate(uint32_t frame) {
    FrameSetMouseFlags(frame, 0, ~0u);
    FrameRegisterMsg(frame, FRAME_MSG_RENDER_ALL);
    S().live.push_back(new PerfRecord{{}, {}, frame});
    // Tested after the push, so a size of 1 means this is the first frame; later ones share what
    // it set up.
    if (S().live.size() != 1)
        return;
    S().graph = CreateGraph();
    S().timer = true;
    // A delay of 0 makes the first line due at once; OnTimer then uses 1.
    if (HasEventContext())
        EventTimerAdd(0, OnTimer, 0);
}

void OnDestroy(uint32_t frame) {
    PerfRecord* record = Find(frame);
    // For an unknown frame the record is null: the erase finds nothing and the delete has no
    // effect.
    std::erase(S().live, record);
    delete record;
    if (!S().live.empty())
        return;
    if (S().timer && HasEventContext())
        EventTimerRemove(OnTimer, 0);
    S().timer = false;
    HandleCloseIfOpen(S().graph);
    S().graph = nullptr;
}

} // namespace

void GmPerfSoundValues(float values[GM_PERF_SERIES]) {
    // The sound layer answers its own statistics 3 and 4; the series keep their names.
    values[0] = float(SndGetStat(SND_STAT_QUEUED));
    values[1] = float(SndGetStat(SND_STAT_STREAMING));
    values[2] = float(SndGetStat(SND_STAT_SCRIPTED));
    // Scaled down to suit the graph's range of 0 to 100: 3145728 becomes 3.0.
    values[3] = float(SndGetStat(SND_STAT_RESERVED)) / MEGABYTE;
    values[4] = float(SndGetStat(SND_STAT_DECODING));
}

void GmPerfRefresh() {
    // The larger of the two rates, not their sum: 900 and 300 show as 900.
    const uint32_t rate = std::max(MsgPerfGetRate(1), MsgPerfGetRate(0));
    const char16_t* coded =
        TextEncodeParams(GM_PERF_TEXT, TEXT_PARAM_NUM1, GrPerfGetCounter(COUNTER_RATE, RATE_PERIOD),
                         TEXT_PARAM_NUM1 + 1, GrPerfGetCounter(COUNTER_BATCHES, BATCHES_PERIOD),
                         TEXT_PARAM_NUM1 + 2, rate, 0u);
    for (PerfRecord* record : S().live) {
        // A std::u16string must not be assigned a null pointer, so a failed encoding becomes an
        // empty text.
        record->coded = coded ? coded : u"";
        FrameDecodeText(record->frameId, record->coded.c_str(), 0);
    }
}

std::u16string GmPerfGetDecodedText(uint32_t frame) {
    const PerfRecord* record = Find(frame);
    return record ? record->decoded : std::u16string();
}

HandleRec* GmPerfGetSoundGraph() {
    return S().graph;
}

bool GmPerfTimerRunning() {
    return S().timer;
}

uint32_t GmPerfProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (!hdr->frameId)
        return FrameDefProc(hdr, arg, out); // the class-level messages
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        PerfOnCreate(hdr->frameId);
        return 1;
    case FRAME_MSG_DESTROY:
        OnDestroy(hdr->frameId);
        return 1;
    case FRAME_MSG_PAINT: {
        // Until the first decoded text arrives there is nothing to draw, and the message still
        // counts as handled.
        const PerfRecord* record = Find(hdr->frameId);
        if (!record || record->decoded.empty())
            return 1;
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        const FrameRectF rect = {0, 0, paint->width, paint->height};
        FrameAddText(hdr->frameId, record->decoded.c_str(), -1, &rect, 0, 0, 16, 0xFFFFFFFF,
                     nullptr, nullptr, GM_PERF_LAYER);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameNotifySizeChanged(hdr->frameId);
        FrameInvalidate(hdr->frameId);
        return 0;
    case FRAME_MSG_DECODED_TEXT:
        if (PerfRecord* record = Find(hdr->frameId)) {
            const auto* decoded = static_cast<const DecodedMsg*>(arg);
            record->decoded = decoded->text ? decoded->text : u"";
            FrameInvalidateLayers(hdr->frameId, TEXT_LAYER_MASK);
            // The new line may be longer or shorter than the last, so the layout is told as well
            // as the painting.
            FrameNotifySizeChanged(hdr->frameId);
        }
        return 0;
    case FRAME_MSG_FONT_SET:
        // Decodes the kept line again at once instead of leaving it until the next timer round;
        // before the first refresh there is none.
        if (const PerfRecord* record = Find(hdr->frameId); record && !record->coded.empty())
            FrameDecodeText(hdr->frameId, record->coded.c_str(), 0);
        return 0;
    case FRAME_MSG_RENDER_ALL:
        if (S().graph) {
            float values[GM_PERF_SERIES];
            GmPerfSoundValues(values);
            GrPerfGraphAddValues(S().graph, values);
        }
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
