// The server's named config values, the account's content masks and the languages the
// player reads and hears.
#include <cstring>

#include "base/os/win32/osstr.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/msncontent.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// Masks the server has not sent are derived from the account's content sets.
void ComputeMasks() {
    const uint64_t set1 = NetCliGetAccountContent(true);
    const uint64_t set2 = NetCliGetAccountContentEx(true);
    uint32_t* masks = MissionCliCtx().contentMasks;
    // Each 64-bit set is split into its low word and then its high word, with set2 ahead of set1.
    // All four mask slots are passed as outputs, so one call serves every group.
    MissionCliComputeContentMasks(uint32_t(set2), uint32_t(set2 >> 32), uint32_t(set1),
                                  uint32_t(set1 >> 32), &masks[0], &masks[1], &masks[2], &masks[3]);
}

// Masks are derived lazily: the unknown marker in the asked group triggers the computation, and
// the slot is read again afterwards to pick up the result.
uint32_t Mask(unsigned group) {
    if (MissionCliCtx().contentMasks[group] == MISSION_CONTENT_UNKNOWN)
        ComputeMasks();
    return MissionCliCtx().contentMasks[group];
}

// Shared decoder of the three config messages: the name comes first, then either a text or one
// 32-bit word. The reads must stay in that order, since the reader advances through the record.
int OnConfig(std::vector<MissionConfigEntry>* table, const uint8_t* record, bool text) {
    Reader reader(record);
    const std::u16string name = reader.Text(MISSION_CONFIG_NAME_CHARS);
    if (text) {
        const std::u16string value = reader.Text(MISSION_CONFIG_TEXT_CHARS);
        MissionCliConfigSet(table, name.c_str(), 0, value.c_str());
    } else {
        MissionCliConfigSet(table, name.c_str(), reader.Word(), nullptr);
    }
    return 1;
}

void SendLanguage(uint32_t id, uint32_t language) {
    // Without a connection the choice is dropped here, not queued for later.
    if (!(MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED))
        return;
    uint8_t record[8];
    StoreU32(record, id);
    StoreU32(record + 4, language);
    MissionCliSendPacked(sizeof(record), record);
}

void SetLanguage(uint32_t id, uint32_t language) {
    // An out-of-range language changes nothing: no message goes out and the known manifests are
    // kept.
    if (language > MISSION_CLI_LANGUAGE_MAX)
        return;
    SendLanguage(id, language);
    // The manifests the server sent were in the old language.
    MissionCliManifestForgetKnown();
}

} // namespace

void MissionCliConfigSet(std::vector<MissionConfigEntry>* table, const char16_t* name,
                         uint32_t value, const char16_t* text) {
    char narrow[MISSION_CONFIG_NAME_CHARS + 1] = {};
    OsStrToAnsi(narrow, name, sizeof(narrow));
    narrow[MISSION_CONFIG_NAME_CHARS] = 0;
    // The lookup returns const entries for the getters; casting that away is valid here because
    // the caller passed a mutable table.
    MissionConfigEntry* entry =
        const_cast<MissionConfigEntry*>(MissionCliConfigFind(*table, narrow));
    if (!entry) {
        table->push_back({narrow, StrHashA(narrow), 0, {}});
        entry = &table->back();
    }
    // A name already present is overwritten in place, so each table holds one entry per name and
    // the last message wins.
    entry->value = value;
    entry->text = text ? std::u16string(text).substr(0, MISSION_CONFIG_TEXT_CHARS - 1) : u"";
}

const MissionConfigEntry* MissionCliConfigFind(const std::vector<MissionConfigEntry>& table,
                                               const char* name) {
    const uint32_t hash = StrHashA(name);
    for (const MissionConfigEntry& entry : table) {
        // The hash is a cheap filter; the string compare settles collisions between different
        // names.
        if (entry.hash == hash && !StrCmpA(entry.name.c_str(), name))
            return &entry;
    }
    return nullptr;
}

uint32_t MissionCliGetConfigInt(const char* name, uint32_t defaultValue) {
    const MissionConfigEntry* entry = MissionCliConfigFind(MissionCliCtx().configInt, name);
    // The default stands in only for a missing name; an entry set to 0 returns 0.
    return entry ? entry->value : defaultValue;
}

bool MissionCliGetConfigFloat(const char* name, float* value) {
    const MissionConfigEntry* entry = MissionCliConfigFind(MissionCliCtx().configFloat, name);
    if (!entry)
        return false;
    // The table keeps a float as its raw 32 bits, so they are reinterpreted and not converted:
    // 0x3F800000 reads as 1.0, not 1065353216.
    uint8_t bits[4];
    StoreU32(bits, entry->value);
    *value = LoadF32(bits);
    return true;
}

const char16_t* MissionCliGetConfigText(const char* name) {
    const MissionConfigEntry* entry = MissionCliConfigFind(MissionCliCtx().configText, name);
    // The pointer refers to the table's own string, so it must not be held across a later config
    // message, which may replace the text or move the entries.
    return entry ? entry->text.c_str() : nullptr;
}

int MissionCliOnConfigFloat(const uint8_t* record, void*) {
    return OnConfig(&MissionCliCtx().configFloat, record, false);
}

int MissionCliOnConfigInt(const uint8_t* record, void*) {
    return OnConfig(&MissionCliCtx().configInt, record, false);
}

int MissionCliOnConfigText(const uint8_t* record, void*) {
    return OnConfig(&MissionCliCtx().configText, record, true);
}

void MissionCliSetLanguage(uint32_t language) {
    SetLanguage(MISSION_CLI_LANGUAGE, language);
}

void MissionCliSetSecondLanguage(uint32_t language) {
    SetLanguage(MISSION_CLI_SECOND_LANGUAGE, language);
}

void MissionCliResetContentMasks() {
    for (uint32_t& mask : MissionCliCtx().contentMasks)
        mask = MISSION_CONTENT_UNKNOWN;
}

uint32_t MissionCliGetContentMaskA() {
    // Asking for group 0 first matters: if it was unknown, the computation also fills group 2,
    // which is read directly below. With masks 0x3 and 0x9 the result is 0xB.
    const uint32_t base = Mask(0);
    return base | MissionCliCtx().contentMasks[2];
}

uint32_t MissionCliGetContentMaskBase() {
    return Mask(0);
}

uint32_t MissionCliGetContentMaskB() {
    return Mask(1);
}

int MissionCliOnContentMasksMsg(const uint8_t* record, void*) {
    // The record carries one word per group in slot order. All are stored before the broadcast, so
    // a listener that queries the masks sees the new set.
    Reader reader(record);
    for (uint32_t& mask : MissionCliCtx().contentMasks)
        mask = reader.Word();
    MissionCliBroadcast(UI_MSG_MISSION_CONTENT_MASKS, nullptr, nullptr);
    return 1;
}
