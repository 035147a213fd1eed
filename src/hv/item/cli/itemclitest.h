// Tests of the item client: its channel 0 against a test link, and the item views' calls.
#pragma once

#include <vector>

#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "net/msg/msgtest.h"

// The item channel registered and connected for the life of the object.
inline TestMsgLink* ItemCliOpenTestLink() {
    NetCliGameRegister();
    ItemCliRegisterChannel();
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = ItemCliSendDescs(&sendCount);
    const MsgSendEntry* recv = ItemCliRecvDescs(&recvCount);
    TestMsgLink* link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
    NetCliSetGameConnectionForTest(link->Client());
    return link;
}

inline void ItemCliCloseTestLink(TestMsgLink* link) {
    NetCliSetGameConnectionForTest(nullptr);
    delete link;
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
}

struct ItemCliViewCall {
    ItemCliView call;
    uint32_t agent, value;
    bool operator==(const ItemCliViewCall& o) const {
        return call == o.call && agent == o.agent && value == o.value;
    }
};

inline std::vector<ItemCliViewCall>& ItemCliViewCalls() {
    static std::vector<ItemCliViewCall> s_calls;
    return s_calls;
}

inline void ItemCliRecordView(ItemCliView call, uint32_t agent, uint32_t value) {
    ItemCliViewCalls().push_back({call, agent, value});
}
