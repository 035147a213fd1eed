// The process-wide table of map sound names. Maps of several threads intern and release
// names at once, so the table has its own lock; entries are found case-blind by their hash.
#include "engine/map/sound/mapsndapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct NameEntry {
    std::u16string name;
    uint32_t count;
};

struct NameTable {
    std::mutex lock;
    std::unordered_multimap<uint32_t, std::unique_ptr<NameEntry>> entries;
};

NameTable& Table() {
    static NameTable table;
    return table;
}

// The entry of name (case-blind), or the end.
auto Find(NameTable& table, const char16_t* name) {
    auto range = table.entries.equal_range(StrHashI(name));
    for (auto it = range.first; it != range.second; ++it)
        if (StrCmpI(it->second->name.c_str(), name) == 0)
            return it;
    return table.entries.end();
}

} // namespace

const char16_t* MapSoundInternName(const char16_t* name) {
    ASSERTMSG(name, "name");
    NameTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = Find(table, name);
    if (it == table.entries.end())
        it = table.entries.emplace(StrHashI(name), std::make_unique<NameEntry>(NameEntry{name, 0}));
    ++it->second->count;
    return it->second->name.c_str();
}

void MapSoundReleaseName(const char16_t* name) {
    NameTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = Find(table, name);
    ASSERTMSG(it != table.entries.end() && it->second->count, "prevCount");
    if (--it->second->count == 0)
        table.entries.erase(it);
}

uint32_t MapSoundNameCount() {
    NameTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    return uint32_t(table.entries.size());
}
