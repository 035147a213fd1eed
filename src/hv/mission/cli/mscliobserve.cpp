// Games that can be observed: any number of 412s, closed by a 413 that replaces the list.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtltime.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// Collects the games open to observers and serves them to the windows. Each 412 record becomes a
// game on a pending list, and the closing 413 moves that list into the one the getters read, so a
// half-received list is never shown. List requests go to the server once per interval; earlier
// repeats are answered by a broadcast alone.
constexpr uint32_t OBSERVE_LIST_INTERVAL_MS = 15000;
constexpr unsigned TEAM_BYTES = 5; // bytes 3-7 of a team entry

} // namespace

int MissionCliOnObserveGame(const uint8_t* record, void*) {
    Reader reader(record);
    // The game stays at one heap address while its owning pointer moves between lists, so the name
    // pointers set below stay good.
    auto game = std::make_unique<MissionObserveGame>();
    game->gameKey = reader.Word();
    for (uint32_t& value : game->values)
        value = reader.Word();
    game->teamCount = reader.Word();
    // Offsets are kept because names may reallocate as it grows. After a two-character first name
    // the second team starts at 3, past the terminator.
    std::vector<size_t> starts;
    for (uint32_t t = 0; t < game->teamCount; ++t) {
        uint32_t* words = game->teams[t].words;
        const uint32_t first = reader.Word();
        words[0] = reader.Word();
        // Bits 0 and 1 of the first word are split here: 2 gives words[1] = 0 and words[2] = 1.
        words[1] = first & 1;
        words[2] = (first >> 1) & 1;
        for (unsigned i = 0; i < TEAM_BYTES; ++i)
            words[3 + i] = reader.Word();
        words[8] = reader.Word();
        words[9] = reader.Word();
        starts.push_back(game->names.size());
        game->names += reader.Text(MISSION_OBSERVE_NAME_CHARS);
        game->names += u'\0';
    }
    for (uint32_t t = 0; t < game->teamCount; ++t)
        game->teams[t].name = game->names.c_str() + starts[t];
    MissionCliCtx().observePending.push_back(std::move(game));
    return 1;
}

int MissionCliOnObserveEnd(const uint8_t*, void*) {
    MissionCliContext& context = MissionCliCtx();
    // The old games are destroyed here, so pointers handed out earlier end with each 413. A 413
    // without any 412 leaves an empty list.
    context.observeGames = std::move(context.observePending);
    context.observePending.clear();
    MissionCliBroadcast(UI_MSG_MISSION_OBSERVE_LIST, nullptr, nullptr);
    return 1;
}

unsigned MissionCliGetObserveCount() {
    return unsigned(MissionCliCtx().observeGames.size());
}

const MissionObserveGame* MissionCliGetObserveGame(unsigned position) {
    const auto& games = MissionCliCtx().observeGames;
    return position < games.size() ? games[position].get() : nullptr;
}

const MissionObserveGame* MissionCliFindObserveGame(uint32_t gameKey) {
    for (const auto& game : MissionCliCtx().observeGames) {
        if (game->gameKey == gameKey)
            return game.get();
    }
    return nullptr;
}

void MissionCliObserve(uint32_t gameKey) {
    ASSERTMSG(MissionCliFindObserveGame(gameKey), "context->observeTable.Find(gameKey)");
    uint8_t record[8];
    StoreU32(record, MISSION_CLI_OBSERVE);
    StoreU32(record + 4, gameKey);
    MissionCliSendPacked(sizeof(record), record);
}

void MissionCliRequestObserveList() {
    MissionCliContext& context = MissionCliCtx();
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction survives the clock's wrap: asked at 0xFFFFFF00 and again at 0x100, the
    // difference is 512 ms.
    if (context.observeRequested && now - context.observeRequestedAt < OBSERVE_LIST_INTERVAL_MS) {
        MissionCliBroadcast(UI_MSG_MISSION_OBSERVE_LIST, nullptr, nullptr);
        return;
    }
    context.observeRequested = true;
    context.observeRequestedAt = now;
    uint8_t record[MISSION_MSG_EMPTY_BYTES];
    StoreU32(record, MISSION_CLI_OBSERVE_LIST);
    MissionCliSendPacked(sizeof(record), record);
}
