// Preferences: every user setting of the client, named by its kind and its index in that
// kind's table (its pref). Each setting lives in one of three stores: the account block and
// the character block kept on the servers, or the local profile file.
#pragma once

#include "base/os/win32/oskeys.h"
#include "engine/frame/frameapi.h"

#include <cstdint>

constexpr unsigned PREF_ENUMS = 8;
constexpr unsigned PREF_FLAGS = 93;
constexpr unsigned PREF_STRINGS = 3;
constexpr unsigned PREF_VALUES = 41;
constexpr unsigned PREF_WINDOWS = 102;
// The key-binding table has KEYS entries, one per engine key code.

constexpr unsigned PREF_LOCATION_ACCT = 0;  // account block, kept by the login service
constexpr unsigned PREF_LOCATION_CHAR = 1;  // character block, kept by the game service
constexpr unsigned PREF_LOCATION_LOCAL = 2; // local profile
constexpr unsigned PREF_LOCATION_COUNT = 3;

constexpr unsigned PREF_STRING_CHARS = 256; // 255 characters and the terminator

enum : unsigned {
    PREF_ENUM_CHAR_SORT_ORDER,
    PREF_ENUM_MULTI_SAMPLE,
    PREF_ENUM_REFLECTIONS,
    PREF_ENUM_SHADER_QUALITY,
    PREF_ENUM_SHADOW_QUALITY,
    PREF_ENUM_TERRAIN_QUALITY,
    PREF_ENUM_UI_SCALE,
    PREF_ENUM_FPS_LIMIT,
};

enum : unsigned {
    PREF_STRING_EMAIL,
    PREF_STRING_SLOT_ORDER,
    PREF_STRING_SECURITY_CHARACTER_NAME,
};

enum : unsigned {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT,
    PREF_VALUE_CHAT_STATE,
    PREF_VALUE_CHAT_TAB,
    // Two pairs of account values that share their names; only their stored keys differ.
    PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_0,
    PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_1,
    PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE_0,
    PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE_1,
    PREF_VALUE_FLOATER_SCALE,
    PREF_VALUE_FULLSCREEN_GAMMA,
    PREF_VALUE_INVENTORY_BAG,
    PREF_VALUE_LANGUAGE,
    PREF_VALUE_LANGUAGE_AUDIO,
    PREF_VALUE_LAST_DEVICE,
    PREF_VALUE_REFRESH,
    PREF_VALUE_SCREEN_SIZE_X,
    PREF_VALUE_SCREEN_SIZE_Y,
    PREF_VALUE_SKILL_LIST_FILTER_RARITY,
    PREF_VALUE_SKILL_LIST_SORT_METHOD,
    PREF_VALUE_SKILL_LIST_VIEW_MODE,
    PREF_VALUE_SOUND_QUALITY,
    PREF_VALUE_STORAGE_BAG_PAGE,
    PREF_VALUE_TERRITORY,
    PREF_VALUE_TEXTURE_LOD,
    PREF_VALUE_TEX_FILTER_MODE,
    PREF_VALUE_VOL_BACKGROUND,
    PREF_VALUE_VOL_DIALOG,
    PREF_VALUE_VOL_EFFECT,
    PREF_VALUE_VOL_MUSIC,
    PREF_VALUE_VOL_UI,
    PREF_VALUE_VOTE,
    PREF_VALUE_WINDOW_POS_X,
    PREF_VALUE_WINDOW_POS_Y,
    PREF_VALUE_WINDOW_SIZE_X,
    PREF_VALUE_WINDOW_SIZE_Y,
    PREF_VALUE_SEALED_SEED,
    PREF_VALUE_SEALED_COUNT,
    PREF_VALUE_CAMERA_FOV,
    PREF_VALUE_CAMERA_ROTATION_SPEED,
    PREF_VALUE_SCREEN_BORDERLESS,
    PREF_VALUE_VOL_MASTER,
    PREF_VALUE_CLOCK_MODE,
};

// The named flags; the others are known by index to the interface that reads them.
enum : unsigned {
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    PREF_FLAG_AUTO_HIDE_UI = 20,
    PREF_FLAG_CONCISE_OFFER = 37,      // the concise skill text is still to be offered
    PREF_FLAG_CONCISE_SKILL_TEXT = 50, // skills are described in their concise form
    PREF_FLAG_HIDE_SKILL_TIPS = 52,    // skill-bar slots show tooltips only where always asked
    PREF_FLAG_POST_PROCESS = 44,
    PREF_FLAG_EMAIL_ADDRESS = 45,
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_SOUND_EAX = 54,
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,
    PREF_FLAG_SOUND_HARDWARE_3D = 56,
    PREF_FLAG_VERTICAL_SYNC = 65,
    PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC = 67,
    PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI = 68,
    PREF_FLAG_MARKETPLACE_DELIST_WARNING = 71,
    PREF_FLAG_MARKETPLACE_OVERDRAFT_WARNING = 72,
    PREF_FLAG_SEALED_C0 = 73, // C0-C4 are 73-77
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,
    PREF_FLAG_PORTAL_AUTH = 80,
    PREF_FLAG_DISABLE_PORTAL = 81,
    PREF_FLAG_PLAYER_RESOLUTION = 82,
    PREF_FLAG_WINDOWED_FULLSCREEN = 83,
    PREF_FLAG_NO_LOD = 84,
    PREF_FLAG_LEVEL_UP_BUTTON = 49, // the level bar's button after a level-up
    PREF_FLAG_COMPASS_LOCK = 92,    // the compass keeps north up
};

// A value the interface shows as a list is stored under its own numbering on the server.
struct PrefMapping {
    uint32_t clientValue;
    uint32_t storedValue;
};

// The tables of the mapped values belong to the interface that shows their lists: it hands
// its procedure over when it starts. Until then those values have no table and are stored as
// they are. The procedure clears both outputs when it has no table for pref.
using PrefMappingProc = void (*)(unsigned pref, const PrefMapping** table, unsigned* count);
void PrefSetMappingSource(PrefMappingProc proc); // null takes it back

// Current state of a window preference. The horizontal pair (place[0], place[2]) and the
// vertical pair (place[1], place[3]) each place the window along one axis.
struct PrefWindow {
    uint32_t flags; // PREF_WINDOW_VISIBLE and the five placement bits 1-5
    float place[4]; // first-horizontal, first-vertical, second-horizontal, second-vertical
};

constexpr uint32_t PREF_WINDOW_VISIBLE = 0x01;

// Graphics settings suited to the machine, in this order.
enum : unsigned {
    PREF_GRAPHICS_CHECK_BOX, // offered by the graphics options page; no preference takes it
    PREF_GRAPHICS_POST_PROCESS,
    PREF_GRAPHICS_REFLECTIONS,
    PREF_GRAPHICS_SHADOW_QUALITY,
    PREF_GRAPHICS_TERRAIN_QUALITY,
    PREF_GRAPHICS_TEXTURE_LOD,
    PREF_GRAPHICS_FIELDS,
};

struct PrefRecommendedGraphics {
    uint32_t field[PREF_GRAPHICS_FIELDS]; // enum recommendations are values, not indexes
};

// Recommendations from the current graphics device, or without one from the default adapter.
void PrefGetRecommendedGraphics(bool useDevice, PrefRecommendedGraphics* out);
inline void PrefAutoDetect(bool useDevice,
                           PrefRecommendedGraphics* out) { // the options screen's name
    PrefGetRecommendedGraphics(useDevice, out);
}

// Frame broadcasts of changes; the argument is a PrefMsgChange or, for windows, a PrefMsgWindow.
constexpr uint32_t PREF_MSG_ENUM_CHANGED = 0x1000013E;   // {pref, new index}
constexpr uint32_t PREF_MSG_FLAG_CHANGED = 0x1000013F;   // {pref, new value}
constexpr uint32_t PREF_MSG_VALUE_SET = 0x10000140;      // {pref, client value}: every PrefSetValue
constexpr uint32_t PREF_MSG_WINDOW_CHANGED = 0x10000141; // {pref, the stored record}

struct PrefMsgChange {
    uint32_t pref;
    uint32_t value;
};

struct PrefMsgWindow {
    uint32_t pref;
    const PrefWindow* window;
};

// clang-format off

// Every operation but PrefSetWindowVisible needs PrefInitialize first. Game thread only.

// Start, reset and load
void PrefInitialize();                                    // defaults, then the local store; once
void PrefResetServerStores();                             // account and character back to defaults, clean
void PrefResetFlushTimers();                              // account and character clean, no flush pending
void PrefLoadAccountData(uint32_t bytes, const void* data);   // the account block of a login
void PrefLoadCharacterData(uint32_t bytes, const void* data); // the character block of the game server
bool PrefIsInitialized();                                 // the setters and loads may run
void PrefSaveLocal();                                     // at quit: writes a dirty local store

// Getters
int32_t         PrefGetEnum(unsigned pref);               // the allowed value, not its index
uint32_t        PrefGetFlag(unsigned pref);
const char16_t* PrefGetString(unsigned pref);             // valid until the next change
uint32_t        PrefGetValue(unsigned pref);              // client value
void            PrefGetWindow(unsigned pref, PrefWindow* record);
bool            PrefGetWindowVisible(unsigned pref);
bool            PrefIsWindowDefault(unsigned pref);
const uint32_t* PrefGetKeys();                            // KEYS entries
unsigned        PrefGetChatFilterLevel();                 // 0-3

// Setters: each does nothing when the value does not change, but PrefSetValue always broadcasts.
void PrefSetEnum(unsigned pref, int32_t value);           // a value not allowed selects the first
void PrefSetFlag(unsigned pref, uint32_t value);          // compared as a truth value
void PrefSetChatFilterLevel(unsigned level);
void PrefSetString(unsigned pref, const char16_t* text);  // at most 255 characters kept
void PrefSetValue(unsigned pref, uint32_t value);         // a validated value must be in range
void PrefSetWindow(unsigned pref, const PrefWindow& record);
void PrefSetWindowVisible(unsigned pref, bool visible);
void PrefResetWindow(unsigned pref);
void PrefSetKeys(unsigned count, const uint32_t* table);  // count == KEYS

// The names the game's other parts use for the operations above.
inline const uint32_t* PrefGetKeyBindings() { return PrefGetKeys(); }
inline void PrefSetKeyBindings(unsigned count, const uint32_t* table) { PrefSetKeys(count, table); }
inline void PrefSetAccountData(uint32_t bytes, const void* data) { PrefLoadAccountData(bytes, data); }
inline void PrefSetCharBlock(uint32_t bytes, const void* data) { PrefLoadCharacterData(bytes, data); }

// Window records and frame placements
bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b); // flags equal, floats equal when rounded
void PrefBuildWindow(unsigned pref, const FramePlacement& placement, PrefWindow* record);
void PrefWindowToPlacement(const PrefWindow& record, FramePlacement* placement);

// Stored encodings
void PrefDataLoad(unsigned location, uint32_t bytes, const void* data); // account or character block
void PrefDataSend(unsigned location);                     // builds the block and hands it to the server's client
void PrefLocalLoad();                                     // reads the local profile
void PrefLocalSave();                                     // writes the local profile

// clang-format on
