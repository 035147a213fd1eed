// Game events are frame broadcasts 0x10000000 + n, named in the headers of the modules that
// send them. Two names for one id are one event: a second module that picks a "free" id for
// its own event silently reaches every window of the first. These tests read the headers of
// src/hv and src/engine and find no id named twice unless the two names are listed here as one
// event.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The headers that name game events.
const char* const EVENT_HEADERS[] = {
    "src/hv/account/cli/acctcliapi.h",
    "src/hv/account/cli/acctclitemplate.h",
    "src/hv/agentview/avapi.h",
    "src/hv/char/cli/charcliapi.h",
    "src/hv/char/cli/charcliquest.h",
    "src/hv/chat/ctapi.h",
    "src/hv/cinematic/cli/cineapi.h",
    "src/hv/friend/friendapi.h",
    "src/hv/gadget/cli/gadgetcliapi.h",
    "src/hv/guild/cli/gucliapi.h",
    "src/hv/item/cli/itemcliapi.h",
    "src/hv/mission/cli/mscliapi.h",
    "src/hv/party/cli/pycliapi.h",
    "src/hv/pref/prefapi.h",
    "src/hv/trade/cli/trdcliapi.h",
    "src/hv/ui/char/uichapi.h",
    "src/hv/ui/controls/uictlapi.h",
    "src/hv/ui/controls/uictlplace.h",
    "src/hv/ui/controls/uigameservices.h",
    "src/hv/ui/dialog/uidlgapi.h",
    "src/hv/ui/game/autotourn/atnapi.h",
    "src/hv/ui/game/charcreate/uiccapi.h",
    "src/hv/ui/game/controls/gmctlsklist.h",
    "src/hv/ui/game/controls/gmctlsklistcontext.h",
    "src/hv/ui/game/core/gmevents.h",
    "src/hv/ui/game/chat/gmchat.h",
    "src/hv/ui/game/chat/gmchatlog.h",
    "src/hv/ui/game/commander/gmagentcommander.h",
    "src/hv/ui/game/dialog/gmanim.h",
    "src/hv/ui/game/notice/gmcinematiceffects.h",
    "src/hv/ui/game/hud/gmmissionstatus.h",
    "src/hv/ui/game/commander/gmpetcommander.h",
    "src/hv/ui/game/skill/gmskbar.h",
    "src/hv/ui/game/core/gmhelpguide.h",
    "src/hv/ui/game/view/gmviewinput.h",
    "src/hv/ui/game/map/gmmapworld.h",
    "src/hv/ui/game/view/gmviewint.h",
    "src/hv/ui/game/party/ptapi.h",
    "src/hv/ui/game/observe/obapi.h",
    "src/hv/ui/game/doll/gmposseroster.h",
    "src/hv/ui/game/guild/guildapi.h",
    "src/hv/ui/game/inventory/invbag.h",
    "src/hv/ui/game/inventory/invslot.h",
    "src/hv/ui/game/templates/templatesapi.h",
    "src/hv/ui/store/store.h",
    "src/hv/ui/uiapi.h",
    "src/hv/ui/uiframequeue.h",
    "src/hv/ui/uigame.h",
    "src/hv/ui/uiicon.h",
    "src/hv/ui/uiroot.h",
};

// Constants in the events' range that are flags, not events.
const char* const NOT_EVENTS[] = {
    "CONST_MISSION_FLAG_LOCATION_TAG",
    "GR_SHADER_PROGRAM",
    "ITEM_FLAG_PVP",
    "MDL_BONE_NO_MATRIX",
    "MODEL_FLAG_CLOUDS_ACTIVE",
    "SND_FLAG_SCRIPT_MUSIC",
    "GM_WEAPON_SLOT_FIRST", // child codes of the weapon bar's slots
    "UI_GAME_EVENT_FIRST",  // where the events' range starts
};

// Names that are one event: the sender's name first, then the listener's.
struct Alias {
    const char* name;
    const char* other;
};
const Alias ALIASES[] = {
    // The focus character rose: the game view's camera leaves the dead focus.
    // The world map screen's travel requests, which the top frame and the guild window share.
    {"WORLD_MAP_EVENT_TRAVEL_HALL", "UI_MSG_GUILD_TRAVEL_HALL"},
    {"WORLD_MAP_EVENT_LEAVE_HALL", "UI_MSG_GUILD_LEAVE_HALL"},
    {"WORLD_MAP_EVENT_TRAVEL", "UI_DISTRICT_MSG_TRAVEL"},
    // A template link of the template windows, opened by the chat window.
    {"TEMPLATES_REQUEST_CODE", "GM_EVENT_TEMPLATE_OPEN"},
    {"AV_MSG_CHAR_VIEW_CREATED", "UI_MSG_CHAR_APPEARANCE_REFRESHED"},
    {"AV_MSG_ITEM_PICKED_UP", "GM_EVENT_ITEM_ACQUIRED"},
    {"UI_MSG_CAMERA_EFFECT", "UI_MSG_CHAR_VALUE_PAIR"},
    {"UI_MSG_CINEMATIC_BEGIN", "UI_MSG_LOADING_FADE"},
    {"UI_MSG_CREATION_ACTIVE", "UI_CC_MSG_CANCELLED"},
    {"UI_MSG_RETURN_HANDLED", "UI_CC_MSG_PLAY_PENDING"},
    {"DLG_OPTIONS_MSG_PAGE_SHOWN", "UI_PLACE_MSG_SHOW"},
    {"GM_MSG_VIEW_LEFT", "UI_MSG_LEAVE"},
    {"UI_MSG_LEAVE", "STORE_MSG_CLOSE_ALL"},
    {"GM_MSG_VIEW_LEFT", "STORE_MSG_CLOSE_ALL"},
    // The party windows name the game view's and the commanders' events below the game view.
    {"GM_COMMANDER_EVENT_CLOSED", "PT_MSG_HERO_COMMANDER_CLOSED"},
    {"PT_MSG_HERO_COMMANDER_QUERY", "GM_COMMANDER_EVENT_IS_OPEN"},
    {"GM_COMMANDER_EVENT_SHOWS", "PT_MSG_HERO_COMMANDER_OPENED"},
    {"PT_MSG_HERO_COMMANDER_CLOSE", "GM_EVENT_COMMANDER_CLOSE"},
    {"PT_MSG_HERO_COMMANDER_OPEN", "GM_EVENT_COMMANDER_OPEN"},
    {"GM_PET_EVENT_NUMBER", "PT_MSG_PET_NUMBER_QUERY"},
    {"PT_MSG_SEARCH_TOGGLE", "GM_EVENT_PARTY_SEARCH"},
    {"PT_MSG_WHISPER", "GM_EVENT_CHAT_RECORD"},
    {"PT_MSG_SHOW_TOURNAMENT", "GM_EVENT_AUTO_TOURN_OPEN"},
    {"PT_MSG_PET_COMMANDER_CLOSE", "GM_EVENT_PET_CLOSE"},
    {"GM_PET_EVENT_CLOSED", "PT_MSG_PET_COMMANDER_CLOSED"},
    {"PT_MSG_PET_COMMANDER_QUERY", "GM_PET_EVENT_IS_OPEN"},
    {"PT_MSG_PET_COMMANDER_OPEN", "GM_EVENT_PET_OPEN"},
    {"GM_PET_EVENT_OPENED", "PT_MSG_PET_COMMANDER_OPENED"},
    {"INV_EVENT_SALVAGE", "GM_EVENT_ITEM_USE_PENDING"},
    {"INV_EVENT_DYE_WINDOW", "GM_EVENT_DYE"},
    {"INV_EVENT_USE_ON_AGENT", "GM_EVENT_ITEM_USE_ON_AGENT"},
    {"INV_EVENT_MOVE", "GM_EVENT_ITEM_DROP_ON_BAG"},
    {"INV_EVENT_UPGRADE", "GM_EVENT_UPGRADE_TARGET"},
    // The guild window starts a whisper in the chat window.
    {"UI_MSG_CHAT_WHISPER", "GM_EVENT_CHAT_RECORD"},
};

struct Named {
    std::string name;
    std::string header;
};

// The source tree: the test's own file, as the compiler saw it from the build folder.
fs::path SourceRoot() {
    fs::path self = __FILE__;
    if (self.is_relative()) {
        char exe[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (length > 0)
            self = fs::path(exe).parent_path().parent_path() / self;
    }
    return fs::weakly_canonical(self)
        .parent_path()
        .parent_path()
        .parent_path()
        .parent_path()
        .parent_path()
        .parent_path();
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every NAME = 0x1000xxxx of the header, by value (the name may end the line before).
std::multimap<uint32_t, std::string> Constants(const std::string& text) {
    std::multimap<uint32_t, std::string> found;
    for (size_t at = text.find("0x1000"); at != std::string::npos;
         at = text.find("0x1000", at + 1)) {
        const size_t end = at + 10;
        if (end > text.size() ||
            !std::all_of(text.begin() + at + 2, text.begin() + end, isxdigit) ||
            (end < text.size() && (isalnum(text[end]) || text[end] == '_')))
            continue;
        size_t back = at;
        while (back && isspace(text[back - 1]))
            --back;
        if (!back || text[back - 1] != '=')
            continue;
        --back;
        while (back && isspace(text[back - 1]))
            --back;
        size_t first = back;
        while (first && IsNameChar(text[first - 1]))
            --first;
        if (first == back || !(text[first] >= 'A' && text[first] <= 'Z'))
            continue;
        found.insert({uint32_t(std::stoul(text.substr(at + 2, 8), nullptr, 16)),
                      text.substr(first, back - first)});
    }
    return found;
}

bool IsNotEvent(const std::string& name) {
    return std::find_if(std::begin(NOT_EVENTS), std::end(NOT_EVENTS),
                        [&name](const char* n) { return name == n; }) != std::end(NOT_EVENTS);
}

// The name an alias stands for; a name that is no alias stands for itself.
std::string AliasTarget(const std::string& name) {
    for (const Alias& alias : ALIASES)
        if (name == alias.name)
            return alias.other;
    return name;
}

// Two aliases of one name are one event too.
bool AreOneEvent(const std::string& a, const std::string& b) {
    for (const Alias& alias : ALIASES)
        if ((a == alias.name && b == alias.other) || (a == alias.other && b == alias.name))
            return true;
    return AliasTarget(a) == AliasTarget(b);
}

std::vector<fs::path> Headers(const fs::path& root) {
    std::vector<fs::path> headers;
    for (const char* dir : {"src/hv", "src/engine"})
        for (const auto& entry : fs::recursive_directory_iterator(root / dir))
            if (entry.is_regular_file() && entry.path().extension() == ".h")
                headers.push_back(entry.path());
    return headers;
}

std::multimap<uint32_t, Named> EventNames(const fs::path& root) {
    std::multimap<uint32_t, Named> events;
    for (const char* header : EVENT_HEADERS)
        for (const auto& [id, name] : Constants(Read(root / header)))
            if (!IsNotEvent(name))
                events.insert({id, {name, header}});
    return events;
}

} // namespace

// A header that starts to name events joins the list, so that its ids are compared too.
TEST(GmEventIds, EveryHeaderNamingEventsIsScanned) {
    const fs::path root = SourceRoot();
    ASSERT_TRUE(fs::exists(root / "src/hv/ui/game/view/gmviewevents.h")) << root;
    const std::set<std::string> listed(std::begin(EVENT_HEADERS), std::end(EVENT_HEADERS));
    for (const fs::path& header : Headers(root)) {
        const std::string relative = fs::relative(header, root).generic_string();
        if (relative.find("test") != std::string::npos || listed.count(relative))
            continue;
        for (const auto& [id, name] : Constants(Read(header)))
            EXPECT_TRUE(IsNotEvent(name))
                << relative << " names " << name << " in the events' range: list the header "
                << "as one naming events, or the name as a flag";
    }
    for (const char* header : EVENT_HEADERS)
        EXPECT_FALSE(Constants(Read(root / header)).empty()) << header << " names no event";
}

TEST(GmEventIds, NoIdNamesTwoEvents) {
    const std::multimap<uint32_t, Named> events = EventNames(SourceRoot());
    ASSERT_GT(events.size(), 300u);
    for (auto it = events.begin(); it != events.end(); ++it)
        for (auto other = std::next(it); other != events.end() && other->first == it->first;
             ++other)
            EXPECT_TRUE(AreOneEvent(it->second.name, other->second.name))
                << std::hex << "0x" << it->first << " is " << it->second.name << " ("
                << it->second.header << ") and " << other->second.name << " ("
                << other->second.header << ")";
}

// An alias that no longer names one id is stale: the two events have parted.
TEST(GmEventIds, AliasesStillNameOneId) {
    const std::multimap<uint32_t, Named> events = EventNames(SourceRoot());
    auto idOf = [&events](const std::string& name) {
        for (const auto& [id, named] : events)
            if (named.name == name)
                return id;
        return 0u;
    };
    for (const Alias& alias : ALIASES) {
        EXPECT_NE(idOf(alias.name), 0u) << alias.name;
        EXPECT_EQ(idOf(alias.name), idOf(alias.other)) << alias.name << " and " << alias.other;
    }
}

// The mission client's own events sit clear of the ids the game view routes.
TEST(GmEventIds, TheMissionClientsEventsAreClearOfTheGameViews) {
    const std::multimap<uint32_t, Named> events = EventNames(SourceRoot());
    for (uint32_t id = 0x10000190; id <= 0x10000197; ++id)
        for (auto [it, end] = events.equal_range(id); it != end; ++it)
            EXPECT_EQ(it->second.header.find("mission"), std::string::npos)
                << it->second.name << " takes 0x" << std::hex << id;
}
