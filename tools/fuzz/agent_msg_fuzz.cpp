// libFuzzer target for the agent message handlers: the input is a run of records, each a
// selector byte (which of the 18 received messages) and that message's record bytes, with
// frames ticking between them. Whatever the server sends, the handlers keep the connection
// and never reach an assertion; the agents stay inside the world rectangle.
#include <cstring>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "fuzz_util.h"

namespace {

void Heard(const AgentNotifyRecord*) {}

int s_client = 0;

void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
             uint32_t*) {
    *notify = Heard;
    *client = &s_client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, Factory);
    AgentDefSetClassFactory(HV_AGENTDEF_GADGET, Factory);
    const float rect[4] = {0, 0, 4096, 4096};
    AgentSetWorldRect(rect);
    unsigned count = 0;
    const MsgSendEntry* recv = AgentMsgRecvDescs(&count);
    std::vector<uint8_t> record(MSG_MAX_BUFFER_SIZE);
    for (size_t at = 0; at < size;) {
        const MsgSendEntry& entry = recv[data[at++] % count];
        const uint32_t bytes = MsgRecordBytes(entry.cmds, entry.count, MSG_MAX_BUFFER_SIZE);
        std::memset(record.data(), 0, bytes);
        StoreU32(record.data(), entry.cmds[0]);
        const size_t take = size - at < bytes - 4 ? size - at : bytes - 4;
        std::memcpy(record.data() + 4, data + at, take);
        at += take;
        if (AgentMsgHandlerFor(entry.cmds[0])(record.data(), nullptr) != 1)
            FuzzFail("agent_msg_fuzz", "a handler dropped the connection");
        AgentTick(16);
        for (uint32_t agent = 1; agent < 64; ++agent) {
            if (!AgentValidate(agent))
                continue;
            const AgentPoint p = AgentGetPoint(agent);
            if (!(p.x >= -1024 && p.x <= 5120 && p.y >= -1024 && p.y <= 5120))
                FuzzFail("agent_msg_fuzz", "an agent outside the world");
        }
    }
    AgentClearAll(1);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
