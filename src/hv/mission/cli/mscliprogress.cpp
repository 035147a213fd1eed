// Progress bars by id (0-31), filling at their rate between the server's updates.
#include <algorithm>

#include "base/rtl/log.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// Keeps the server's progress bars in a table indexed by id, with a second list of live ids in the
// order they were added. Server messages add, change and remove bars, and each accepted one is
// broadcast with the bar's id. Between messages the tick advances every fill, and readers get a
// snapshot by id.
constexpr uint32_t PROGRESS_BARS = 32;

MissionProgressBar* Bar(uint32_t id) {
    const auto& bars = MissionCliCtx().progress;
    return id < bars.size() ? bars[id].get() : nullptr;
}

// 416-418 for a bar the server never made are dropped.
MissionProgressBar* ExistingBar(uint32_t id, uint32_t message) {
    MissionProgressBar* bar = Bar(id);
    if (!bar)
        LogMsgA(2, "Progress message %u for absent bar %u: ignored.", message, id);
    return bar;
}

// The add and values messages end in the same five fields, read here in wire order. The value is a
// signed byte, so 255 is stored as -1.
void ReadValues(Reader* reader, MissionProgressBar* bar) {
    bar->value = int32_t(int8_t(reader->Word()));
    bar->rate = reader->Float();
    bar->fill = reader->Float();
    bar->word1 = reader->Word();
    bar->word2 = reader->Word();
}

} // namespace

int MissionCliOnProgressAdd(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t id = reader.Word();
    // Ids past the table or already in use are the server's mistake: logged and dropped.
    if (id >= PROGRESS_BARS || Bar(id)) {
        LogMsgA(2, "Progress bar %u refused: out of range or in use.", id);
        return 1;
    }
    auto bar = std::make_unique<MissionProgressBar>();
    bar->id = id;
    bar->text1 = reader.Text(MISSION_TEXT_CHARS);
    bar->text2 = reader.Text(MISSION_TEXT_CHARS);
    ReadValues(&reader, bar.get());
    auto& bars = MissionCliCtx().progress;
    // The table grows only to the highest id seen; slots in between stay null and count as absent.
    if (id >= bars.size())
        bars.resize(id + 1);
    bars[id] = std::move(bar);
    // Each live bar has exactly one entry here. The tick dereferences the table by these ids
    // without a check, and removal relies on finding the id.
    MissionCliCtx().progressOrder.push_back(id);
    MissionCliBroadcastWords(UI_MSG_MISSION_PROGRESS_ADDED, {id});
    return 1;
}

int MissionCliOnProgressRemove(const uint8_t* record, void*) {
    const uint32_t id = Reader(record).Word();
    if (!ExistingBar(id, MISSION_SRV_PROGRESS_REMOVE))
        return 1;
    // Sent before the bar is freed, so a receiver handling it at once can still read the bar.
    MissionCliBroadcastWords(UI_MSG_MISSION_PROGRESS_REMOVED, {id});
    MissionCliCtx().progress[id].reset();
    auto& order = MissionCliCtx().progressOrder;
    order.erase(std::find(order.begin(), order.end(), id));
    return 1;
}

int MissionCliOnProgressValues(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t id = reader.Word();
    MissionProgressBar* bar = ExistingBar(id, MISSION_SRV_PROGRESS_VALUES);
    if (!bar)
        return 1;
    ReadValues(&reader, bar);
    MissionCliBroadcastWords(UI_MSG_MISSION_PROGRESS_CHANGED, {id});
    return 1;
}

int MissionCliOnProgressTexts(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t id = reader.Word();
    MissionProgressBar* bar = ExistingBar(id, MISSION_SRV_PROGRESS_TEXTS);
    if (!bar)
        return 1;
    bar->text1 = reader.Text(MISSION_TEXT_CHARS);
    bar->text2 = reader.Text(MISSION_TEXT_CHARS);
    MissionCliBroadcastWords(UI_MSG_MISSION_PROGRESS_CHANGED, {id});
    return 1;
}

void MissionCliProgressTick(float seconds) {
    for (uint32_t id : MissionCliCtx().progressOrder) {
        MissionProgressBar& bar = *MissionCliCtx().progress[id];
        // A fill of 0.9 at rate 0.2 would reach 1.1 after one second and is held at 1; a negative
        // rate drains to 0.
        bar.fill = std::clamp(bar.fill + bar.rate * seconds, 0.0f, 1.0f);
    }
}

// An absent bar gives 0 and a cleared result. The texts are borrowed from the bar, null when
// empty, and last until its texts change or it is removed.
int MissionCliGetProgress(uint32_t id, MissionCliProgress* out) {
    *out = MissionCliProgress();
    const MissionProgressBar* bar = Bar(id);
    if (!bar)
        return 0;
    *out = {id,
            bar->text1.empty() ? nullptr : bar->text1.c_str(),
            bar->text2.empty() ? nullptr : bar->text2.c_str(),
            bar->value,
            bar->rate,
            bar->fill,
            bar->word1,
            bar->word2};
    return 1;
}
