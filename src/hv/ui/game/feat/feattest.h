// Tests: feat results as the mission client caches them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "hv/mission/cli/mscliint.h"

namespace feattest {

// A complete list of results in the mission client's cache, fresh now.
inline void CacheResults(uint32_t feat, uint32_t type, uint32_t count, uint32_t members = 3) {
    // The caller owns nothing afterwards: the finished group moves into the mission client's
    // context at the end.
    auto group = std::make_unique<MissionFeatGroup>();
    // Feat in the high half, type in the low: feat 3, type 1 gives 0x30001, so type must stay
    // below 0x10000.
    group->key = feat << 16 | type;
    group->category = feat;
    group->group = type;
    for (uint32_t rank = 0; rank < count; ++rank) {
        auto entry = std::make_unique<MissionFeatEntry>();
        *entry = {};
        entry->category = feat;
        entry->value8 = members ? 1 : 0;
        entry->group = type;
        entry->index = rank;
        entry->value = 1000 - rank;
        entry->buffer = u"Team";
        entry->buffer += u'\0';
        // Offsets, not pointers: each append may move the buffer, so addresses are taken only
        // after the last one.
        std::vector<size_t> starts;
        for (uint32_t i = 0; i < members; ++i) {
            starts.push_back(entry->buffer.size());
            entry->buffer += u"Member" + std::u16string(i + 1, u'x');
            entry->buffer += u'\0';
        }
        entry->text = entry->buffer.c_str();
        entry->nameCount = members;
        for (uint32_t i = 0; i < members; ++i)
            entry->names[i] = entry->buffer.c_str() + starts[i];
        // Moving the unique_ptr leaves the entry where it is, so its pointers into its own buffer
        // stay good.
        group->entries.push_back(std::move(entry));
    }
    group->complete = true;
    group->completedAt = TimeGetMs();
    // Appended without a search for the same key, so a second call adds another group.
    MissionCliGetContext()->feats.push_back(std::move(group));
}

} // namespace feattest
