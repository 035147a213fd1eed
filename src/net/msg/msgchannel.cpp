// The channel registry and the record-size rules of message descriptors. Channels are
// registered by explicit calls at start-up, so the registry and its lock exist before the
// first registration; every table fault is a programming error and fatal.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/critsect.h"
#include "base/rtl/mem.h"
#include "net/msg/msgint.h"

#include <new>

namespace {

class CMsgRegistry {
public:
    ~CMsgRegistry() {
        CCritSectLock lock(m_lock);
        while (m_channels.Count()) {
            MsgChannel* channel = m_channels.Pop();
            Release(channel);
        }
    }
    CCritSect m_lock;
    TArray<MsgChannel*> m_channels;

    // Under the lock.
    int Find(uint32_t channel, uint32_t owner) const {
        for (unsigned i = 0; i < m_channels.Count(); ++i) {
            if (m_channels[i]->m_channel == channel && m_channels[i]->m_owner == owner)
                return int(i);
        }
        return -1;
    }
    static void Release(MsgChannel* channel) {
        if (channel->m_refCount.fetch_sub(1) == 1) {
            channel->~MsgChannel();
            MemDelete(channel);
        }
    }
};

CMsgRegistry& Registry() {
    static CMsgRegistry registry;
    return registry;
}

// The largest field a table may declare: the program's own send tables are the small side.
uint32_t SendMaxFieldBytes(uint32_t channel, uint32_t owner) {
    return (owner || (channel & 0x80)) ? 4096 : 512;
}
uint32_t RecvMaxFieldBytes(uint32_t channel, uint32_t owner) {
    return (owner && !(channel & 0x80)) ? 512 : 4096;
}

// Grows a table to id + 1 with empty elements and returns the id's element.
template <class T> T* Slot(TArray<T>* table, uint32_t id) {
    if (table->Count() <= id) {
        const unsigned old = table->Count();
        table->SetCount(id + 1);
        table->Zero(old, id + 1 - old);
    }
    return &(*table)[id];
}

} // namespace

uint32_t MsgRecordBytes(const uint32_t cmds[], unsigned count, uint32_t maxFieldBytes) {
    ASSERT(count);
    ASSERT(cmds);
    uint32_t size = 4;
    uint32_t lastFieldMaxVarBytes = 0;
    uint32_t structCmdStartBytes = 0;
    uint32_t structMaxCount = 0;
    for (unsigned i = 1; i < count; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
        const uint32_t n = MSG_FIELD_COUNT_GET(cmds[i]);
        switch (type) {
        case MSG_FIELD_U32:
        case MSG_FIELD_U32_1:
            size += 4;
            break;
        case MSG_FIELD_U32_2:
            size += 8;
            break;
        case MSG_FIELD_U32_3:
            size += 12;
            break;
        case MSG_FIELD_UINT:
        case MSG_FIELD_UINT_B: {
            const uint32_t cmdBytes = n;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            ASSERTMSG(cmdBytes <= sizeof(uint32_t), "cmdBytes <= sizeof(dword)");
            size += 4;
            break;
        }
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_B: {
            const uint32_t cmdBytes = n;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            size += n;
            break;
        }
        case MSG_FIELD_COUNT: {
            ASSERT(!lastFieldMaxVarBytes);
            const uint64_t currFieldMaxVarBytes = uint64_t(n) << MSG_FIELD_INDEX_GET(cmds[i]);
            ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
            lastFieldMaxVarBytes = uint32_t(currFieldMaxVarBytes);
            size += 4;
            break;
        }
        case MSG_FIELD_ARRAY:
        case MSG_FIELD_ARRAY_B:
            ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
            size += lastFieldMaxVarBytes;
            lastFieldMaxVarBytes = 0;
            break;
        case MSG_FIELD_STRING: {
            const uint32_t strChars = n;
            ASSERTMSG(strChars && (strChars <= maxFieldBytes / sizeof(char16_t)),
                      "strChars && (strChars <= maxFieldBytes / sizeof(wchar))");
            // An even count keeps every string a multiple of 4 bytes long.
            ASSERTMSG(!(strChars & (sizeof(uint32_t) / sizeof(char16_t) - 1)),
                      "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
            ASSERTMSG(1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(char16_t),
                      "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
            size += 2 * n;
            break;
        }
        case MSG_FIELD_LIST:
            ASSERT(!structCmdStartBytes);
            structMaxCount = n;
            ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
            size += 4;
            structCmdStartBytes = size;
            break;
        default:
            FATAL("No valid case for switch variable 'cmds[i]'");
        }
        if (type != MSG_FIELD_COUNT && type != MSG_FIELD_ARRAY && type != MSG_FIELD_ARRAY_B)
            ASSERT(!lastFieldMaxVarBytes);
    }
    ASSERT(!lastFieldMaxVarBytes);
    if (structCmdStartBytes) {
        const uint32_t structItemBytes = size - structCmdStartBytes;
        ASSERT(structItemBytes);
        size += structMaxCount * structItemBytes;
    }
    return size;
}

uint32_t MsgPackedBytes(const uint32_t cmds[], unsigned count) {
    const uint32_t full = MsgRecordBytes(cmds, count, 4096);
    // The record reserves one list item more than a packed record carries.
    for (unsigned i = 1; i < count; ++i) {
        if (MSG_FIELD_TYPE_GET(cmds[i]) == MSG_FIELD_LIST) {
            const uint32_t before = MsgRecordBytes(cmds, i, 4096) + 4;
            const uint32_t items = MSG_FIELD_COUNT_GET(cmds[i]) + 1;
            return full - (full - before) / items;
        }
    }
    return full;
}

void MsgChannelRegister(uint32_t channel, uint32_t owner, const MsgSendEntry sendTable[],
                        unsigned sendCount, const MsgRecvEntry recvTable[], unsigned recvCount) {
    CMsgRegistry& registry = Registry();
    CCritSectLock lock(registry.m_lock);
    const int index = registry.Find(channel, owner);
    MsgChannel* found;
    if (index >= 0) {
        found = registry.m_channels[unsigned(index)];
    } else {
        found = new (MemNew(sizeof(MsgChannel))) MsgChannel{};
        found->m_refCount = 1;
        found->m_channel = channel;
        found->m_owner = owner;
        registry.m_channels.Add(found);
    }
    // Tables change only while no connection holds the channel.
    ASSERTMSG(found->GetRefCount() == 1, "channel->GetRefCount() == 1");

    const uint32_t sendMax = SendMaxFieldBytes(channel, owner);
    const MsgSendEntry* msgs = sendTable;
    for (unsigned i = 0; i < sendCount; ++i) {
        ASSERT(msgs[i].count);
        MsgSendEntry* dst = Slot(&found->m_sendMsgs, msgs[i].cmds[0]);
        ASSERT(!dst->count);
        *dst = msgs[i];
        const uint32_t bytes = MsgRecordBytes(dst->cmds, dst->count, sendMax);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }

    const uint32_t recvMax = RecvMaxFieldBytes(channel, owner);
    for (unsigned i = 0; i < recvCount; ++i) {
        const MsgRecvEntry* src = &recvTable[i];
        ASSERTMSG(src->count, "msgs[i].count");
        ASSERT(src->dispatch);
        MsgRecvEntry* dst = Slot(&found->m_recvMsgs, src->cmds[0]);
        ASSERT(!dst->count);
        *dst = *src;
        const uint32_t bytes = MsgRecordBytes(dst->cmds, dst->count, recvMax);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
        if (bytes > found->m_largestRecv)
            found->m_largestRecv = bytes;
    }
}

MsgChannel* MsgChannelAcquire(uint32_t channel, uint32_t owner, uint32_t* largestOut) {
    CMsgRegistry& registry = Registry();
    CCritSectLock lock(registry.m_lock);
    const int index = registry.Find(channel, owner);
    if (index < 0) {
        if (largestOut)
            *largestOut = 0;
        return nullptr;
    }
    MsgChannel* found = registry.m_channels[unsigned(index)];
    found->m_refCount.fetch_add(1);
    if (largestOut)
        *largestOut = found->m_largestRecv;
    return found;
}

void MsgChannelRelease(MsgChannel* channel) {
    ASSERT(channel);
    CMsgRegistry& registry = Registry();
    CCritSectLock lock(registry.m_lock);
    CMsgRegistry::Release(channel);
}

void MsgChannelUnregister(uint32_t channel, uint32_t owner) {
    CMsgRegistry& registry = Registry();
    CCritSectLock lock(registry.m_lock);
    const int index = registry.Find(channel, owner);
    if (index < 0)
        return;
    MsgChannel* found = registry.m_channels[unsigned(index)];
    registry.m_channels.RemoveUnordered(unsigned(index));
    CMsgRegistry::Release(found);
}

const MsgSendEntry* MsgChannelGetSend(const MsgChannel* channel, uint32_t messageId) {
    ASSERT(channel);
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendEntry* sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgRecvEntry* MsgChannelGetRecv(const MsgChannel* channel, uint32_t id) {
    ASSERT(channel);
    if (id >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvEntry* entry = &channel->m_recvMsgs[id];
    return entry->count ? entry : nullptr;
}
