// libFuzzer target for the friends window's list page under the friend service: the input plays
// request results (any error, category, key and names from a small pool, so records meet
// again), rename results, map and status notices with any values, local records made, moved and
// removed, the list's own events broadcast on their own (a failed add, a rename result, a change
// with any earlier category and status, a removal of an id the table no longer holds), entries'
// offered actions and typed names,
// ticks and renders. After every step each record the list shows stands in its class's group
// alone and no entry outlives its record; the page reaches no assertion (requests to the
// service go nowhere: no login connection).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/game/dialog/gmcharaction.h"
#include "hv/ui/game/dialog/gmfriendslist.h"

namespace {

const char16_t* const NAMES[] = {u"Ann", u"Bob", u"Cid", u"Dee", u"Eve", u"Fay", u"Gus", u""};
constexpr uint32_t NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);

const char16_t* Name(FuzzReader& in) {
    return NAMES[in.Byte() % NAME_COUNT];
}

void PutName(uint8_t* at, const char16_t* name) {
    for (unsigned i = 0; name[i]; ++i)
        StoreU16(at + 2 * i, name[i]);
}

// One of the login server's notices, its fields as the friend list reads them.
void Notice(FuzzReader& in) {
    uint8_t record[4 + 104] = {};
    uint8_t* fields = record + 4;
    switch (in.Byte() % 4) {
    case 0: // a request's result
        StoreU32(record, NETCLI_EVENT_FRIEND);
        StoreU32(fields, in.Byte() < 0x20 ? in.Word() : 0);
        StoreU32(fields + 4, in.Byte() < 0xF0 ? in.Byte() % 4 : in.Word());
        std::memset(fields + 8, in.Byte() % 4 ? in.Byte() % 8 : 0, 16);
        PutName(fields + 24, Name(in));
        PutName(fields + 64, Name(in));
        break;
    case 1: // a rename's result
        StoreU32(record, NETCLI_EVENT_FRIEND_NAME);
        StoreU32(fields, in.Byte() & 1 ? 0 : in.Word());
        std::memset(fields + 4, in.Byte() % 8, 16);
        PutName(fields + 20, Name(in));
        break;
    case 2: // a map
        StoreU32(record, NETCLI_EVENT_FRIEND_LOCATION);
        PutName(fields, Name(in));
        StoreU32(fields + 40, in.Byte() & 1 ? in.Word() : in.Byte());
        break;
    default: // a status
        StoreU32(record, NETCLI_EVENT_FRIEND_STATUS);
        std::memset(fields, in.Byte() % 8, 16);
        PutName(fields + 16, Name(in));
        PutName(fields + 56, Name(in));
        StoreU32(fields + 96, in.Byte() & 1 ? in.Byte() % 6 : in.Word());
        break;
    }
    FriendOnNotify(record, sizeof(record));
}

// A record the table holds now, or null.
const FriendRecord* AnyRecord(FuzzReader& in) {
    return FriendFindByFriendName(Name(in));
}

uint32_t Group(uint32_t page, uint32_t displayClass) {
    return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page, FRIENDS_VIEW)),
                                      FRIENDS_ITEM_GROUP_FIRST + displayClass);
}

uint32_t GroupItem(uint32_t page, uint32_t displayClass, uint32_t code) {
    const uint32_t group = Group(page, displayClass);
    return group ? CtlFrameListGetItemFrameId(FrameGetChild(group, FRIENDS_GROUP_LIST), code) : 0;
}

void Operate(FuzzReader& in, uint32_t page) {
    switch (in.Byte() % 9) {
    case 0:
    case 1:
    case 2:
        Notice(in);
        break;
    case 3: { // the local lists and the table's own operations
        const FriendRecord* record = AnyRecord(in);
        switch (in.Byte() % 4) {
        case 0:
            if (const char16_t* name = Name(in); name[0])
                FriendAdd(name, name, 3 + in.Byte() % 2);
            break;
        case 1:
            if (record)
                FriendRemove(record->friendId);
            break;
        case 2:
            if (record)
                FriendSetCategory(record->friendId, in.Byte() % 5);
            break;
        default:
            if (record)
                FriendRename(record->friendId, Name(in));
            break;
        }
        break;
    }
    case 4: { // the list's events on their own
        switch (in.Byte() % 4) {
        case 0:
            FrameBroadcastMsg(UI_MSG_FRIEND_ADD_FAILED, nullptr, nullptr);
            break;
        case 1: {
            const FriendRenameEvent event = {Name(in), in.Byte() & 1 ? 0 : in.Word()};
            FrameBroadcastMsg(UI_MSG_FRIEND_RENAME_RESULT, &event, nullptr);
            break;
        }
        case 2:
            if (const FriendRecord* record = AnyRecord(in)) {
                const FriendChangeEvent event = {record, in.Byte() % 6u, in.Byte() % 6u};
                FrameBroadcastMsg(UI_MSG_FRIEND_CHANGE, &event, nullptr);
            }
            break;
        default: { // a removal the table has made already, or of an id it never gave
            const uint32_t id = in.Byte() & 1 ? in.Byte() % 16 : in.Word();
            uint32_t probe = id;
            const FriendRecord* held = FriendCliNext(&probe);
            if (!held || held->friendId != id)
                FrameBroadcastMsg(UI_MSG_FRIEND_REMOVE, &id, nullptr);
            break;
        }
        }
        break;
    }
    case 5: // an entry's action, as its button reports it
        if (const FriendRecord* record = AnyRecord(in)) {
            const uint32_t displayClass = FriendsClassOf(record->category, record->status);
            const uint32_t entries =
                GroupItem(page, displayClass % FRIENDS_CLASSES, FRIENDS_GROUP_ENTRIES);
            // Only an action the entry's button offers.
            const uint32_t action = in.Byte() % 6;
            const uint32_t entry = CtlFrameListGetItemFrameId(entries, record->friendId);
            if (entry && FriendsClassFlags(displayClass) & (1u << action))
                FrameNotify(FrameGetChild(entry, FRIENDS_ENTRY_ACTION),
                            GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
        }
        break;
    case 6: { // a typed name in a group's line
        const uint32_t line =
            GroupItem(page, in.Byte() % FRIENDS_CLASSES,
                      in.Byte() & 1 ? FRIENDS_GROUP_ADD_FRIEND : FRIENDS_GROUP_ADD_IGNORED);
        if (line && FrameIsEnabled(line)) {
            CtlEditSetText(line, Name(in));
            FrameNotify(line, CTL_EDIT_NOTIFY_ENTER, 0, 0);
        }
        break;
    }
    case 7: // the own status
        FriendSetMyStatus(in.Byte() % FRIEND_STATUSES);
        break;
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
        FuzzFrameScene::Render(page, float(in.Byte()) / 128);
        break;
    }
}

// Every shown record in its class's group alone; no entry without its record.
void Check(uint32_t page) {
    uint32_t shown = 0, entries = 0;
    uint32_t index = 0;
    for (const FriendRecord* record; (record = FriendEnum(&index)) != nullptr;) {
        const uint32_t expected = FriendsClassOf(record->category, record->status);
        shown += expected < FRIENDS_CLASSES;
        for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c) {
            const uint32_t list = GroupItem(page, c, FRIENDS_GROUP_ENTRIES);
            if ((CtlFrameListGetItemFrameId(list, record->friendId) != 0) != (c == expected))
                std::abort();
        }
    }
    for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c) {
        const uint32_t list = GroupItem(page, c, FRIENDS_GROUP_ENTRIES);
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            ++entries;
            uint32_t next = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
    }
    if (entries != shown)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FriendClear();
    FriendsSetOpenMask(FRIENDS_OPEN_ALL);
    const uint32_t page = FrameCreate(scene.Parent(), 0, 60, FriendsListProc, 0, nullptr);
    FrameSetRect(page, {0, 0}, {600, 768});

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] {
        Operate(in, page);
        Check(page);
    });
    FrameDestroy(page);
    FriendClear();
    GrDeviceFlush(nullptr);
    return 0;
}
