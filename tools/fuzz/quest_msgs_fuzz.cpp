// libFuzzer target for the quest log under the character channel's quest messages (72-83,
// 186-188 among the rest): the log is open while the input (byte 0 the block size) is the
// plain stream of a game server decoded by the character client's rows; between blocks the
// frames tick and the log's first group picks its first entry. Whatever the server sends, the
// log, its pages and task lines reach no assertion and touch no memory they do not own.
#include <vector>

#include "engine/controls/ctlapi.h"
#include "frame_fuzz.h"
#include "hv/ui/game/quest/questapi.h"
#include "msg_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    FuzzFrameScene scene;
    CharCliRegisterChannel();
    QuestGroupStatesClear();
    const uint32_t log = FrameCreate(scene.Parent(), 0x20, 39, Quest, 0, nullptr);
    FrameSetRect(log, {100, 100}, {400, 500});
    FuzzFrameScene::Tick(16);

    const size_t step = data[0] ? data[0] : 1;
    std::vector<uint8_t> wire(data + 1, data + size);
    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, "quest_msgs_fuzz",
                       [log]() -> const char* {
                           // The player picks the first entry of the first group.
                           const uint32_t view = FrameGetChild(log, QUEST_LOG_LIST);
                           const uint32_t list = view ? CtlViewGetPage(view) : 0;
                           const uint32_t groups = list ? FrameGetChild(list, 0) : 0;
                           if (groups && !CtlFrameListIsEmpty(groups))
                               FrameSendMsg(FrameGetChild(groups, 0) ? FrameGetChild(groups, 0) : 0,
                                            QUEST_GROUP_MSG_SELECT_FIRST, nullptr, nullptr);
                           FuzzFrameScene::Tick(16);
                           TextRecycleBuffers();
                           return nullptr;
                       });
    FrameDestroy(log);
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    return 0;
}
