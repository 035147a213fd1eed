// Items lying in the world: the agent system makes an agent of definition 4 for each, with
// the item id as its creation value. The factory's record ties the agent to the item for
// the agent's life; the item id came from the server, so an item that is not known makes an
// agent without a view (logged) rather than a failure.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avapi.h"
#include "hv/item/cli/itemcliint.h"

namespace {

struct ItemCliAgent {
    uint32_t agent;
    uint32_t item;
};

void (*s_viewRecorder)(ItemCliView, uint32_t, uint32_t) = nullptr;

void OnCreated(const ItemCliAgent& record) {
    ItemCliItem* item = ItemCliFindItem(record.item);
    if (!item) {
        LogMsgA(2, "Item client: agent %u shows item %u, which is not known.", record.agent,
                record.item);
        return;
    }
    item->agentId = record.agent;
    ItemCliViewSend(ItemCliView::Create, record.agent, record.item);
    if (item->detail & ITEM_DETAIL_ASSIGNED)
        ItemCliViewSend(ItemCliView::SetAssignee, record.agent, item->assignee);
}

void OnRemoved(ItemCliAgent* record) {
    ItemCliItem* item = ItemCliFindItem(record->item);
    if (item && item->agentId == record->agent) {
        item->agentId = 0;
        ItemCliViewSend(ItemCliView::Release, record->agent, 0);
    }
    delete record;
}

void OnNotify(const AgentNotifyRecord* notify) {
    auto* record = static_cast<ItemCliAgent*>(notify->client);
    if (!record)
        return;
    if (notify->kind == AGENT_NOTIFY_CREATED)
        OnCreated(*record);
    else if (notify->kind == AGENT_NOTIFY_REMOVED)
        OnRemoved(record);
}

void Factory(uint32_t agent, uint32_t item, uint32_t serverData, AgentNotifyProc* notify,
             void** client, float[3], uint32_t[3]) {
    ASSERTMSG(!serverData, "!serverData");
    *client = new ItemCliAgent{agent, item};
    *notify = OnNotify;
}

// What the item views read of an item.
bool ViewData(uint32_t item, AvItemData* out) {
    if (!ItemCliValidate(item))
        return false;
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return false;
    *out = {data->fileId, data->type, data->dyeParam, data->dyeColors, data->flags};
    return true;
}

const char16_t* ViewName(uint32_t item, uint32_t flags) {
    return ItemCliGetItemName(item, flags, 0);
}

constexpr AvItemServices VIEW_SERVICES = {ViewData, ViewName};

} // namespace

void ItemCliRegisterAgentFactory() {
    AvItemServicesInstall(&VIEW_SERVICES);
    AgentDefSetClassFactory(HV_AGENTDEF_ITEM, Factory);
}

void ItemCliViewSend(ItemCliView call, uint32_t agent, uint32_t value) {
    if (s_viewRecorder)
        return s_viewRecorder(call, agent, value);
    switch (call) {
    case ItemCliView::Create:
        return AvItemViewCreate(agent, value);
    case ItemCliView::SetAssignee:
        return AvItemViewSetAssignee(agent, value);
    case ItemCliView::Refresh:
        return AvItemViewRefresh(agent);
    case ItemCliView::Release:
        return AvItemViewRelease(agent);
    case ItemCliView::GiveTo:
        return AvItemViewGiveTo(agent, value);
    }
}

void ItemCliSetViewForTest(void (*record)(ItemCliView, uint32_t, uint32_t)) {
    s_viewRecorder = record;
}
