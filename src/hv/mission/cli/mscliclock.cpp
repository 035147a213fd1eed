// The mission clock: at most one, counting up or down from a limit, running or stopped.
#include "base/rtl/rtltime.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

MissionCliClock* Clock() {
    return MissionCliGetContext()->clock.get();
}

// Splits the two server bits into separate fields, so flags 6 gives 0 and 1; the running bit is
// not passed on. The text pointer borrows from the clock.
void BroadcastClock(const MissionCliClock& clock) {
    const MissionCliClockMsg msg = {clock.flags & 1, (clock.flags >> 1) & 1, clock.text.c_str()};
    MissionCliBroadcast(UI_MSG_MISSION_CLOCK, &msg, nullptr);
}

// The time field changes meaning with the running bit. A clock started at 10000 and read at 12500
// gives 2500, and the unsigned subtraction stays right when the millisecond counter wraps.
uint32_t Elapsed(const MissionCliClock& clock) {
    return clock.flags & MISSION_CLOCK_RUNNING ? TimeGetMs() - clock.time : clock.time;
}

} // namespace

int MissionCliOnClockStart(const uint8_t* record, void*) {
    Reader reader(record);
    const std::u16string text = reader.Text(MISSION_TEXT_CHARS);
    const uint32_t flags = reader.Word();
    const uint32_t elapsed = reader.Word();
    const uint32_t limit = reader.Word();
    MissionCliContext& context = *MissionCliGetContext();
    if (context.clock) {
        MissionCliBroadcast(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
        context.clock.reset();
    }
    // The start is back-dated by what has already elapsed: at 50000 with 8000 elapsed, time
    // becomes 42000.
    context.clock = std::make_unique<MissionCliClock>(
        MissionCliClock{limit, TimeGetMs() - elapsed, flags | MISSION_CLOCK_RUNNING, text});
    BroadcastClock(*context.clock);
    return 1;
}

int MissionCliOnClockSync(const uint8_t* record, void*) {
    const uint32_t elapsed = Reader(record).Word();
    MissionCliClock* clock = Clock();
    if (!clock)
        return 1;
    if (clock->flags & MISSION_CLOCK_RUNNING) {
        // Only a later start moves the clock: it never jumps ahead of what it showed.
        const uint32_t start = TimeGetMs() - elapsed;
        // With 42000 stored, a sync of 7000 at time 50000 gives 43000 and is taken; a sync of 9000
        // gives 41000 and is ignored.
        if (start <= clock->time)
            return 1;
        clock->time = start;
    } else {
        if (elapsed == clock->time)
            return 1;
        clock->time = elapsed;
    }
    BroadcastClock(*clock);
    return 1;
}

int MissionCliOnClockStop(const uint8_t* record, void*) {
    const uint32_t elapsed = Reader(record).Word();
    if (MissionCliClock* clock = Clock()) {
        // The bit and the time change together, because Elapsed would otherwise read a duration as
        // a start time.
        clock->flags &= ~MISSION_CLOCK_RUNNING;
        clock->time = elapsed;
    }
    return 1;
}

int MissionCliOnClockText(const uint8_t* record, void*) {
    Reader reader(record);
    const std::u16string text = reader.Text(MISSION_TEXT_CHARS);
    const uint32_t flag = reader.Word();
    MissionCliClock* clock = Clock();
    if (!clock)
        return 1;
    // Replaces bit 0 alone: flags 6 with flag 1 become 7, so a running clock keeps running.
    clock->flags = (clock->flags & ~1u) | (flag & 1);
    clock->text = text;
    BroadcastClock(*clock);
    return 1;
}

int MissionCliOnClockRemove(const uint8_t*, void*) {
    MissionCliGetContext()->clock.reset();
    MissionCliBroadcast(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    return 1;
}

int MissionCliGetClockTime(uint32_t* ms) {
    *ms = 0;
    const MissionCliClock* clock = Clock();
    if (!clock)
        return 0;
    // With a limit of 60000, 45000 elapsed leaves 15000, while 61000 gives 0 instead of wrapping
    // to a huge number.
    const uint32_t elapsed = Elapsed(*clock);
    if (!clock->limit)
        *ms = elapsed;
    else
        *ms = elapsed < clock->limit ? clock->limit - elapsed : 0;
    return 1;
}
