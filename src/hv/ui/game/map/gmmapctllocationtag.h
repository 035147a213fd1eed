// Location tags of the world map: the stack of images a mission's location shows, chosen from
// its row, its location state, the character's mission bit sets, the alternative content flag
// and the display look (close view or overview). A tag turns its state into an ordered set of
// image tokens; the tag's frame keeps one image child per token and re-shows only the tokens
// that changed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t LOCATION_IMAGE_LISTS = 58;

// Token types.
constexpr uint32_t IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND = 0;
constexpr uint32_t IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM = 1;
constexpr uint32_t IMAGE_TOKEN_TYPE_PLACEHOLDER = 2;
constexpr uint32_t IMAGE_TOKEN_TYPE_LOCATION_IMAGE = 3;

// Display looks.
constexpr uint32_t GM_MAP_LOOK_CLOSE = 0;
constexpr uint32_t GM_MAP_LOOK_OVERVIEW = 1;

struct GmMapImageToken {
    uint32_t imageTokenType;
    uint32_t imageListIndex;
    uint32_t imageIndex;
    uint32_t pulse; // 0 or 1
    bool operator==(const GmMapImageToken&) const = default;
};

// What decides a tag's images; GmMapTagGather reads it from the tables and the clients.
struct GmMapTagState {
    uint32_t mission;
    uint32_t world;   // column 1
    uint32_t flags;   // column 4
    uint32_t mapType; // the game view's map type of the mission
    uint32_t side;    // the location state; 4: no control point
    bool overview;    // the overview look
    bool alt;         // the party client's flag 4: the alternate pair of mission bit sets
    bool hover;       // the mouse is over the tag
    uint32_t a, b;    // the mission's bits in the selected pair's first and second sets
    bool tagBit;      // its bit in the location-tag bits
};

// A list of location art: where its image sits on the tag and how much of it counts.
struct GmMapLocationList {
    uint32_t file, images;
    uint32_t imageW, imageH, artW, artH;
    uint32_t insets[4];
    uint32_t refX, refY;
    uint32_t material[3]; // format, texture operation, layer flags
};

// Geometry of a token: the reference point (from its lower-left corner, y up) lies on the
// tag's centre; the insets come off the image size when the tag is measured.
struct GmMapTokenGeometry {
    float refX, refY;
    float w, h;
    float insets[4];
};

// clang-format off
const GmMapLocationList& GmMapGetLocationList(uint32_t list);   // list < 58
GmMapTagState  GmMapTagGather(uint32_t mission, uint32_t look, bool hover);
bool           GmMapTagIsUnmarked(const GmMapTagState& state);
std::vector<GmMapImageToken> GmMapTagBuildImages(const GmMapTagState& state);
GmMapTokenGeometry GmMapTokenGetGeometry(const GmMapImageToken& token);
// The tag's measured size: the largest extents less the insets over the tokens.
void           GmMapTagMeasure(const std::vector<GmMapImageToken>& tokens, float* w, float* h);
// clang-format on

// The frames. A label (create parameter: the mission id) holds the name (child 1) and, while
// the location is drawn as an icon, its tag (child 0); it raises 6 for a click on the tag and 7
// for a double click. Message 71 {look} switches both between the close view and the overview.
constexpr uint32_t GM_MAP_LOCATION_MSG_MISSION = 70; // out: uint32_t mission id
constexpr uint32_t GM_MAP_LOCATION_MSG_LOOK = 71;    // arg: uint32_t look
constexpr uint32_t GM_MAP_LOCATION_NOTIFY_CLICK = 6;
constexpr uint32_t GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK = 7;
constexpr uint32_t GM_MAP_LOCATION_CHILD_TAG = 0;
constexpr uint32_t GM_MAP_LOCATION_CHILD_NAME = 1;
constexpr uint32_t CHILD_IMAGE_FIRST = 0x1000000; // a tag's image child i has code first + i

// clang-format off
uint32_t GmMapLocationLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMapLocationTagProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The tokens a tag shows now, one per image child; null for a frame that is not a tag.
const std::vector<GmMapImageToken>* GmMapLocationTagGetImages(uint32_t tagFrame);
// clang-format on
