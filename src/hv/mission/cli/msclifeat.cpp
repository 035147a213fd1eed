// Feat groups: entries the server sends one by one, closed by a completion that the
// interface may show again for a minute without asking the server.
#include "base/rtl/bytes.h"
#include "base/rtl/rtltime.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// Counted from the completion, not from the arrival of the entries.
constexpr uint32_t FEATS_FRESH_MS = 60000;

// Category 2 and group 5 give 0x20005. Keys stay distinct as long as the group number fits in 16
// bits.
uint32_t Key(uint32_t category, uint32_t group) {
    return category << 16 | group;
}

MissionFeatGroup* FindGroup(uint32_t category, uint32_t group) {
    for (const auto& found : MissionCliGetContext()->feats) {
        if (found->key == Key(category, group))
            return found.get();
    }
    return nullptr;
}

} // namespace

int MissionCliOnFeat(const uint8_t* record, void*) {
    Reader reader(record);
    auto entry = std::make_unique<MissionFeatEntry>();
    entry->category = reader.Word();
    entry->value8 = reader.Word();
    entry->group = reader.Word();
    entry->index = reader.Word();
    entry->value = reader.Word();
    entry->buffer = reader.Text(MISSION_FEAT_TEXT_CHARS);
    // Text and names share one buffer, each ended by a zero. Text "Ab" with name "Cd" is stored as
    // Ab, 0, Cd, 0, so the name starts at 3.
    entry->buffer += u'\0';
    std::vector<size_t> starts;
    entry->nameCount = reader.Word();
    for (unsigned i = 0; i < entry->nameCount; ++i) {
        starts.push_back(entry->buffer.size());
        entry->buffer += reader.Text(MISSION_NAME_CHARS);
        entry->buffer += u'\0';
    }
    // Pointers into the one buffer, taken once it no longer grows.
    entry->text = entry->buffer.c_str();
    // Slots past the sent names are null, so a reader can tell a missing name from an empty one.
    for (unsigned i = 0; i < MISSION_FEAT_NAMES; ++i)
        entry->names[i] = i < entry->nameCount ? entry->buffer.c_str() + starts[i] : nullptr;
    MissionFeatGroup* group = FindGroup(entry->category, entry->group);
    if (!group) {
        auto created = std::make_unique<MissionFeatGroup>();
        created->key = Key(entry->category, entry->group);
        created->category = entry->category;
        created->group = entry->group;
        // The raw pointer stays good after the move, because the group lives on the heap and the
        // list holds its owner.
        group = created.get();
        MissionCliGetContext()->feats.push_back(std::move(created));
    }
    // The first entry after a completion starts a new list, so old entries do not mix with the new
    // ones.
    if (group->complete) {
        group->entries.clear();
        group->complete = false;
    }
    const uint32_t index = entry->index;
    // Entries may arrive out of order: index 3 in an empty group makes four slots, and the first
    // three stay null until filled.
    if (index >= group->entries.size())
        group->entries.resize(index + 1);
    group->entries[index] = std::move(entry);
    return 1;
}

int MissionCliOnFeatGroupDone(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t category = reader.Word();
    const uint32_t groupNumber = reader.Word();
    MissionFeatGroup* group = FindGroup(category, groupNumber);
    if (!group)
        return 1;
    // Still complete means no entry came since the last completion, so the group is now empty.
    if (group->complete)
        group->entries.clear();
    group->complete = true;
    group->completedAt = TimeGetMs();
    MissionCliBroadcastWords(UI_MSG_MISSION_FEATS, {category, groupNumber});
    return 1;
}

// Returns null for an unknown group, an index past the end or an unfilled slot. The entry stays
// owned by the group and dies when it is replaced or cleared.
const MissionFeatEntry* MissionCliGetFeat(uint32_t category, uint32_t group, uint32_t index) {
    const MissionFeatGroup* found = FindGroup(category, group);
    if (!found || index >= found->entries.size())
        return nullptr;
    return found->entries[index].get();
}

void MissionCliRequestFeats(uint32_t category, uint32_t group) {
    const MissionFeatGroup* found = FindGroup(category, group);
    // Completed at 100000, a request at 159999 is answered from the stored entries; one at 160000
    // goes to the server. The old entries stay readable until the first new one arrives.
    if (found && found->complete && TimeGetMs() - found->completedAt < FEATS_FRESH_MS) {
        MissionCliBroadcastWords(UI_MSG_MISSION_FEATS, {category, group});
        return;
    }
    uint8_t record[12];
    StoreU32(record, MISSION_CLI_FEAT_REQUEST);
    StoreU32(record + 4, category);
    StoreU32(record + 8, group);
    MissionCliSendPacked(sizeof(record), record);
}
