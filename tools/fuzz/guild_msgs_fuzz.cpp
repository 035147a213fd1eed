// libFuzzer target for the guild window under the guild channel: the window is open, on the
// page byte 0 picks, while the rest of the input is the plain stream of a game server (byte 1
// the block size) decoded by the guild client's rows (277-307) and dispatched; the frames tick
// between blocks. Whatever the server sends, the window and its pages reach no assertion and
// touch no memory they do not own.
#include <vector>

#include "frame_fuzz.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "msg_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    FuzzFrameScene scene;
    GuildCliRegisterChannel();
    GuildCliContextClear();
    GuildCliSetBroadcastForTest(nullptr);
    if (!GuildContextExists())
        GuildContextCreate();
    GuildContextGet()->page = data[0] % GUILD_PAGES;
    const uint32_t window = FrameCreate(scene.Parent(), 0x20, 14, Guild, 0, nullptr);
    FrameSetRect(window, {100, 100}, {500, 400});
    FuzzFrameScene::Tick(16);

    const size_t step = data[1] ? data[1] : 1;
    std::vector<uint8_t> wire(data + 2, data + size);
    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, "guild_msgs_fuzz",
                       []() -> const char* {
                           FuzzFrameScene::Tick(30000); // the minute and half-minute timers
                           TextRecycleBuffers();
                           return nullptr;
                       });
    FrameDestroy(window);
    GuildCliContextClear();
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    return 0;
}
