// The location tags' choice of images. Each rule turns a tag's state into tokens in drawing
// order; worlds and map types without art of their own show the placeholder rather than fail.
#include "hv/ui/game/map/gmmapctllocationtag.h"

#include <algorithm>
#include <span>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/map/gmmapconst.h"
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapservices.h"

namespace {

// Each row holds the file, image count, image size, sheet size, four insets, reference point and
// three material numbers. Row 0 has 2 images of 64 by 64 on a 128 by 64 sheet. Other tables here
// and the loaded lists refer to rows by position, so rows must not be moved. A list drawn through
// Hover needs two images.
constexpr GmMapLocationList LISTS[LOCATION_IMAGE_LISTS] = {
    {55410, 2, 64, 64, 128, 64, {8, 2, 8, 2}, 30, 40, {17, 7, 18}},         // 0
    {79517, 16, 32, 32, 128, 128, {2, 0, 2, 0}, 16, 2, {17, 7, 18}},        // 1
    {79518, 16, 32, 32, 128, 128, {2, 0, 2, 0}, 16, 2, {21, 4, 18}},        // 2
    {164508, 2, 128, 128, 256, 128, {15, 23, 23, 15}, 64, 64, {17, 7, 18}}, // 3
    {164510, 2, 64, 64, 128, 64, {10, 10, 10, 10}, 32, 32, {19, 7, 18}},    // 4
    {164512, 2, 128, 128, 256, 128, {40, 27, 40, 27}, 64, 64, {17, 7, 18}}, // 5
    {337393, 2, 64, 64, 128, 64, {8, 2, 8, 2}, 30, 40, {17, 7, 18}},        // 6
    {175139, 2, 128, 128, 256, 128, {40, 27, 40, 27}, 64, 64, {17, 7, 18}}, // 7
    {175141, 1, 128, 128, 128, 128, {40, 27, 40, 27}, 64, 64, {21, 4, 18}}, // 8
    {175143, 1, 128, 128, 128, 128, {40, 27, 40, 27}, 64, 64, {17, 7, 18}}, // 9
    {175145, 1, 128, 128, 128, 128, {40, 27, 40, 27}, 64, 64, {17, 7, 18}}, // 10
    {175147, 2, 64, 64, 128, 64, {8, 2, 8, 2}, 30, 40, {17, 7, 18}},        // 11
    {175149, 2, 32, 32, 64, 32, {3, 2, 3, 2}, 15, 20, {17, 7, 18}},         // 12
    {175151, 2, 64, 64, 128, 64, {8, 2, 8, 2}, 30, 40, {17, 7, 18}},        // 13
    {175153, 2, 64, 64, 128, 64, {16, 13, 16, 13}, 32, 32, {19, 7, 18}},    // 14
    {175155, 2, 128, 128, 256, 128, {28, 22, 28, 22}, 64, 64, {19, 7, 18}}, // 15
    {175157, 2, 128, 128, 256, 128, {30, 30, 30, 30}, 64, 64, {19, 7, 18}}, // 16
    {175159, 1, 128, 128, 128, 128, {30, 30, 30, 30}, 64, 64, {19, 4, 18}}, // 17
    {175161, 1, 128, 128, 128, 128, {30, 30, 30, 30}, 64, 64, {19, 7, 18}}, // 18
    {175163, 1, 128, 128, 128, 128, {30, 30, 30, 30}, 64, 64, {19, 7, 18}}, // 19
    {175165, 1, 128, 128, 128, 128, {30, 30, 30, 30}, 64, 64, {19, 7, 18}}, // 20
    {175167, 2, 128, 128, 256, 128, {28, 22, 28, 22}, 64, 64, {19, 7, 18}}, // 21
    {175169, 2, 64, 64, 128, 64, {7, 2, 7, 2}, 32, 32, {19, 7, 18}},        // 22
    {175171, 2, 128, 128, 256, 128, {30, 30, 30, 30}, 64, 64, {19, 7, 18}}, // 23
    {265592, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {21, 4, 18}}, // 24
    {265594, 1, 128, 128, 128, 128, {17, 17, 17, 17}, 64, 64, {19, 7, 18}}, // 25
    {265596, 2, 128, 128, 256, 128, {17, 17, 17, 17}, 64, 64, {19, 4, 18}}, // 26
    {265594, 1, 64, 64, 64, 64, {8, 8, 8, 8}, 32, 32, {19, 7, 18}},         // 27
    {265596, 2, 64, 64, 128, 64, {8, 8, 8, 8}, 32, 32, {19, 4, 18}},        // 28
    {229446, 2, 128, 128, 256, 128, {23, 16, 23, 16}, 64, 64, {19, 7, 18}}, // 29
    {229448, 2, 128, 128, 256, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 30
    {229452, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 31
    {229454, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 32
    {229456, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 33
    {229458, 2, 128, 128, 256, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 34
    {205483, 2, 128, 128, 256, 128, {36, 36, 36, 36}, 64, 64, {19, 7, 18}}, // 35
    {205485, 2, 128, 128, 256, 128, {20, 20, 20, 20}, 64, 64, {19, 7, 18}}, // 36
    {275558, 2, 128, 128, 256, 128, {21, 21, 21, 21}, 64, 64, {19, 7, 18}}, // 37
    {229462, 2, 128, 128, 256, 128, {23, 16, 23, 16}, 64, 64, {19, 7, 18}}, // 38
    {229464, 2, 128, 128, 256, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 39
    {229468, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 40
    {229470, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 41
    {229472, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 42
    {205487, 2, 128, 128, 256, 128, {36, 36, 36, 36}, 64, 64, {19, 7, 18}}, // 43
    {205489, 2, 128, 128, 256, 128, {20, 20, 20, 20}, 64, 64, {19, 7, 18}}, // 44
    {329775, 2, 64, 64, 128, 64, {0, 0, 0, 0}, 32, 32, {0, 7, 18}},         // 45
    {329775, 2, 32, 32, 64, 32, {0, 0, 0, 0}, 16, 16, {0, 7, 18}},          // 46
    {329777, 2, 64, 64, 128, 64, {16, 9, 16, 9}, 32, 32, {0, 7, 18}},       // 47
    {329776, 2, 64, 64, 128, 64, {12, 12, 12, 12}, 32, 32, {0, 7, 18}},     // 48
    {284001, 2, 256, 64, 256, 128, {0, 0, 0, 0}, 128, 56, {19, 7, 18}},     // 49
    {284003, 2, 128, 128, 256, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 50
    {284005, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {21, 4, 18}}, // 51
    {284007, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 52
    {284009, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 53
    {284011, 1, 128, 128, 128, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 54
    {284013, 2, 128, 128, 256, 128, {18, 18, 18, 18}, 64, 64, {19, 7, 18}}, // 55
    {329779, 2, 64, 64, 128, 64, {16, 9, 16, 9}, 32, 32, {0, 7, 18}},       // 56
    {329778, 2, 64, 64, 128, 64, {12, 12, 12, 12}, 32, 32, {0, 7, 18}},     // 57
};

// Both overview lists have 16 images with the same size, insets and reference point, so a pulse
// picture covers the plain one of the same index exactly.
constexpr uint32_t OVERVIEW_LIST = 1;
constexpr uint32_t OVERVIEW_PULSE_LIST = 2;
// The side value for which Fill adds no tokens.
constexpr uint32_t NO_SIDE = 4;

// Finds the bit in 32-bit words: mission 374 is bit 22 of word 11. A bit beyond the vector reads
// as false, so a short or empty set means nothing is marked.
bool Bit(const std::vector<uint32_t>& words, uint32_t bit) {
    return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32)) & 1;
}

// Builds one tag's tokens.
class Tokens {
public:
    // Keeps a reference, so the state must outlive this object.
    explicit Tokens(const GmMapTagState& s) : m_s(s) {}

    void List(uint32_t list) { Push(IMAGE_TOKEN_TYPE_LOCATION_IMAGE, list, 0, 0); }
    // Image 1 of the list is the version under the mouse and image 0 the one at rest.
    void Hover(uint32_t list) { Push(IMAGE_TOKEN_TYPE_LOCATION_IMAGE, list, HoverImage(), 0); }
    void Pulse(uint32_t list) { PulseImage(list, 0); }
    void PulseImage(uint32_t list, uint32_t image) {
        Push(IMAGE_TOKEN_TYPE_LOCATION_IMAGE, list, image, 1);
    }
    void Image(uint32_t list, uint32_t image) {
        Push(IMAGE_TOKEN_TYPE_LOCATION_IMAGE, list, image, 0);
    }
    // Chooses the list number for the normal or the alternate look, so a rule can state both in
    // one call.
    uint32_t Alt(uint32_t normal, uint32_t alternate) const { return m_s.alt ? alternate : normal; }
    // Adds the background and then the emblem, so the emblem lies on top. The list number is
    // deliberately one past the table: these kinds do not take their picture from the token's
    // list, and their geometry is chosen by type.
    void Fill() {
        if (m_s.side == NO_SIDE)
            return;
        Push(IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, LOCATION_IMAGE_LISTS, HoverImage(),
             0);
        Push(IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, LOCATION_IMAGE_LISTS, HoverImage(), 0);
    }
    void Placeholder() { Push(IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, HoverImage(), 0); }
    // Moves the tokens out, so it must be the last call on the object.
    std::vector<GmMapImageToken> Take() { return std::move(m_tokens); }

private:
    uint32_t HoverImage() const { return m_s.hover ? 1 : 0; }
    void Push(uint32_t type, uint32_t list, uint32_t image, uint32_t pulse) {
        m_tokens.push_back({type, list, image, pulse});
    }

    const GmMapTagState& m_s;
    std::vector<GmMapImageToken> m_tokens;
};

// Weighs the two bits into one value from 0 to 3: b alone gives 1, a alone 2 and both 3.
uint32_t Completion(const GmMapTagState& s) {
    return 2 * s.a + s.b;
}

// Sequence S0: the worlds 0, 1 and 3 of map type 5.
void SequenceS0(const GmMapTagState& s, Tokens* t) {
    // Unlike Sequence, each bit adds its own picture here. With only a set in the normal look the
    // tokens are list 9 and then list 7, without list 10.
    if (s.b)
        t->List(t->Alt(10, 53));
    if (s.a)
        t->List(t->Alt(9, 52));
    if (!s.alt)
        t->Hover(7);
    else
        t->Hover(s.a && s.b ? 55 : 50);
    if (GmMapTagIsUnmarked(s))
        t->Pulse(t->Alt(8, 51));
}

// hover is the base picture of the normal look, m1 to m3 are added as the completion value reaches
// 1, 2 and 3, and pulse marks an unmarked mission. The alternate look uses fixed lists instead.
struct SequenceLists {
    uint32_t hover = 0, m1 = 0, m2 = 0, m3 = 0, pulse = 0;
};

// The marks add up: row {16, 18, 19, 20, 17} with completion 2 and a side gives list 16, the two
// fill layers, 18 and 19. In the normal look the base picture goes under the marks; in the
// alternate look it is pushed last and lies over them.
void Sequence(const GmMapTagState& s, const SequenceLists& l, bool fill, Tokens* t) {
    const uint32_t c = Completion(s);
    if (!s.alt)
        t->Hover(l.hover);
    if (fill)
        t->Fill();
    if (c >= 1)
        t->List(t->Alt(l.m1, 52));
    if (c >= 2)
        t->List(t->Alt(l.m2, 53));
    if (c == 3)
        t->List(t->Alt(l.m3, 54));
    if (GmMapTagIsUnmarked(s))
        t->Pulse(t->Alt(l.pulse, 51));
    if (s.alt)
        t->Hover(c == 3 ? 55 : 50);
}

// How a close view draws a map type; a type without a row shows the placeholder.
enum CloseLook : uint8_t {
    LOOK_BASE,           // as worlds 0, 1 and 3 draw it
    LOOK_HOVER,          // the hover list's picture
    LOOK_HOVER_FILL,     // the same, then the side's fill
    LOOK_SEQUENCE,       // the completion sequence of the lists
    LOOK_SEQUENCE_FILL,  // the same with the side's fill
    LOOK_FIRST_SEQUENCE, // the first world's completion sequence (SequenceS0)
    LOOK_POINT,          // in the alternate look only: the point's image, 0 with the tag bit
    LOOK_LOCATION,       // the normal or alternate list's image of the first completion bit
};

// A row such as {11} fills only hover and leaves the other list numbers at zero, which looks other
// than the sequences do not read.
struct CloseRow {
    uint32_t mapType;
    CloseLook look;
    SequenceLists lists;  // the hover list alone for the hover, point and location looks
    uint32_t altList = 0; // the location look's list in the alternate look
};

// clang-format off
constexpr CloseRow BASE_CLOSE[] = {
    {1, LOOK_HOVER, {11}},
    {12, LOOK_HOVER, {11}},
    {15, LOOK_HOVER, {11}},
    {GM_MAP_TYPE_POINT, LOOK_POINT, {49}},
    {GM_MAP_TYPE_GUILD_HALL, LOOK_HOVER, {0}},
    {5, LOOK_FIRST_SEQUENCE, {}},
    {10, LOOK_HOVER, {12}},
    {11, LOOK_HOVER, {5}},
    {13, LOOK_HOVER, {13}},
    {GM_MAP_TYPE_LOCATION_A, LOOK_LOCATION, {47}, 56},
    {GM_MAP_TYPE_LOCATION_B, LOOK_LOCATION, {48}, 57},
    {19, LOOK_HOVER, {6}},
};
// Types without a row here get the placeholder even if BASE_CLOSE has one, as with type 19; a
// LOOK_BASE row is what borrows the base drawing.
constexpr CloseRow WORLD2_CLOSE[] = {
    {1, LOOK_HOVER, {21}},
    {12, LOOK_HOVER, {21}},
    {15, LOOK_HOVER, {21}},
    {GM_MAP_TYPE_POINT, LOOK_BASE, {}},
    {GM_MAP_TYPE_LOCATION_B, LOOK_BASE, {}},
    {5, LOOK_SEQUENCE_FILL, {16, 18, 19, 20, 17}},
    {6, LOOK_SEQUENCE_FILL, {16, 18, 19, 20, 17}},
    {7, LOOK_HOVER_FILL, {15}},
    {9, LOOK_HOVER_FILL, {15}},
    {10, LOOK_HOVER_FILL, {22}},
    {13, LOOK_HOVER_FILL, {23}},
};
constexpr CloseRow WORLD4_CLOSE[] = {
    {1, LOOK_HOVER, {34}},
    {GM_MAP_TYPE_POINT, LOOK_BASE, {}},
    {GM_MAP_TYPE_LOCATION_B, LOOK_BASE, {}},
    {5, LOOK_SEQUENCE, {30, 31, 32, 33, 24}},
    {9, LOOK_HOVER, {29}},
    {10, LOOK_HOVER, {35}},
    {13, LOOK_HOVER, {36}},
};
constexpr CloseRow WORLD5_CLOSE[] = {
    {GM_MAP_TYPE_POINT, LOOK_BASE, {}},
    {5, LOOK_SEQUENCE, {39, 40, 41, 42, 24}},
    {8, LOOK_HOVER, {37}},
    {9, LOOK_HOVER, {38}},
    {10, LOOK_HOVER, {43}},
    {13, LOOK_HOVER, {44}},
};
// clang-format on

// The close-view table of each world; worlds 0, 1 and 3 have none and draw by the base rule in
// every look.
constexpr std::span<const CloseRow> WORLD_CLOSE[] = {
    {}, {}, WORLD2_CLOSE, {}, WORLD4_CLOSE, WORLD5_CLOSE,
};

// Uses the first row with the state's map type.
void CloseView(std::span<const CloseRow> rows, const GmMapTagState& s, Tokens* t) {
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&s](const CloseRow& r) { return r.mapType == s.mapType; });
    if (row == rows.end()) {
        t->Placeholder();
        return;
    }
    switch (row->look) {
    case LOOK_BASE:
        // Goes one level deep only, since BASE_CLOSE has no LOOK_BASE row itself.
        CloseView(BASE_CLOSE, s, t);
        return;
    case LOOK_HOVER:
    case LOOK_HOVER_FILL:
        t->Hover(row->lists.hover);
        if (row->look == LOOK_HOVER_FILL)
            t->Fill();
        return;
    case LOOK_SEQUENCE:
    case LOOK_SEQUENCE_FILL:
        Sequence(s, row->lists, row->look == LOOK_SEQUENCE_FILL, t);
        return;
    case LOOK_FIRST_SEQUENCE:
        SequenceS0(s, t);
        return;
    case LOOK_POINT:
        // In the normal look nothing is added, so such a tag has no images and measures zero.
        if (s.alt)
            t->Image(row->lists.hover, s.tagBit ? 0 : 1);
        return;
    case LOOK_LOCATION:
        // The first completion bit is 0 or 1 and serves directly as the image number; both lists
        // have two images.
        t->Image(t->Alt(row->lists.hover, row->altList), s.a);
        return;
    }
}

// The overview look's range of list 1 pictures by map type: a mission shows picture
// lo + mission mod (hi - lo); a type without a row shows none.
struct OverviewRange {
    uint32_t mapType;
    uint32_t lo, hi;
};
// hi is exclusive and must be greater than lo, since the difference is the divisor. The highest
// picture reached is 15, the last of the 16 in list 1.
constexpr OverviewRange OVERVIEW_RANGES[] = {
    {1, 10, 15}, {12, 10, 15}, {15, 10, 15}, {GM_MAP_TYPE_GUILD_HALL, 15, 16},
    {5, 0, 5},   {6, 0, 5},    {7, 0, 5},    {9, 0, 5},
    {13, 5, 10}, {19, 5, 10},
};

// The overview look: one picture of list 1 by the map type's range, and its pulse.
void Overview(const GmMapTagState& s, Tokens* t) {
    const auto range =
        std::find_if(std::begin(OVERVIEW_RANGES), std::end(OVERVIEW_RANGES),
                     [&s](const OverviewRange& r) { return r.mapType == s.mapType; });
    if (range == std::end(OVERVIEW_RANGES))
        return;
    // The picture depends only on the mission number, so it stays the same between rebuilds.
    // Mission 374 with type 5 shows 0 + 374 mod 5 = 4; with type 13 it would show 5 + 4 = 9.
    const uint32_t image = range->lo + s.mission % (range->hi - range->lo);
    t->Image(OVERVIEW_LIST, image);
    if (GmMapTagIsUnmarked(s))
        t->PulseImage(OVERVIEW_PULSE_LIST, image);
}

} // namespace

namespace {

// The always open flag is tested before the map type, so these missions look alike whatever their
// type.
void BaseRule(const GmMapTagState& s, Tokens* t) {
    if (s.flags & CONST_MISSION_FLAG_ALWAYS_OPEN) {
        t->Hover(s.overview ? 4 : 3);
        return;
    }
    if (s.overview)
        Overview(s, t);
    else
        CloseView(BASE_CLOSE, s, t);
}

} // namespace

const GmMapLocationList& GmMapGetLocationList(uint32_t list) {
    ASSERTMSG(list < LOCATION_IMAGE_LISTS, "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
    return LISTS[list];
}

// Decides which tags pulse. World 0 looks at the first bit alone, so a = 0 with b = 1 still pulses
// there, while worlds 2, 4 and 5 need both bits clear. Worlds 1 and 3 do not pulse although they
// share world 0's drawing.
bool GmMapTagIsUnmarked(const GmMapTagState& s) {
    const uint32_t c = Completion(s);
    switch (s.world) {
    case 0:
        return s.mapType == 5 && s.a == 0;
    case 2:
        return (s.mapType == 5 || s.mapType == 6) && c == 0;
    case 4:
    case 5:
        return s.mapType == 5 && c == 0;
    default:
        return false;
    }
}

// The first rule that fits wins: the successor flag, a world past the table, the world's own close
// table, then the base rule. The result depends on the state alone, so equal states give equal
// tokens and the frame code can skip them.
std::vector<GmMapImageToken> GmMapTagBuildImages(const GmMapTagState& s) {
    Tokens t(s);
    const bool flagged = s.flags & CONST_MISSION_FLAG_ALWAYS_OPEN;
    if (s.flags & CONST_MISSION_FLAG_TO_SUCCESSOR) {
        // Only these missions have pictures for the successor flag; others with it get the
        // placeholder whatever their world.
        if (s.mission == 374 || s.mission == 383) {
            t.List(s.overview ? 27 : 25);
            t.Hover(s.overview ? 28 : 26);
        } else if (s.mission >= 756 && s.mission <= 758) {
            t.Hover(s.overview ? 46 : 45);
        } else {
            t.Placeholder();
        }
        return t.Take();
    }
    if (s.world >= std::size(WORLD_CLOSE)) {
        t.Placeholder();
        return t.Take();
    }
    const std::span<const CloseRow> close = WORLD_CLOSE[s.world];
    // A world's own table serves only the close look of missions that are not always open; the
    // overview uses the base rule in each world the table covers.
    if (!close.empty() && !s.overview && !flagged)
        CloseView(close, s, &t);
    else
        BaseRule(s, &t);
    return t.Take();
}

// Reads the game state the rules need in one place, so that the rules themselves query nothing.
GmMapTagState GmMapTagGather(uint32_t mission, uint32_t look, bool hover) {
    ASSERTMSG(mission < MISSIONS, "m_mission < MISSIONS");
    const uint32_t* row = GmMapGetEnv().missionRow(mission);
    GmMapTagState s = {};
    s.mission = mission;
    s.world = row[CONST_MISSION_WORD_WORLD];
    s.flags = row[CONST_MISSION_WORD_FLAGS];
    s.mapType = GmMapGetServices().missionMapType(mission);
    s.side = GmMapGetMissionSide(mission);
    s.overview = look == GM_MAP_LOOK_OVERVIEW;
    s.alt = PartyCliTestFlag4();
    s.hover = hover;
    // The alternate look reads sets 2 and 3 instead of 0 and 1. The bits are stored as 0 or 1
    // because Completion calculates with them and the location look uses a as an image number.
    s.a = Bit(CharCliGetMissionBitSet(s.alt ? 2 : 0), mission) ? 1 : 0;
    s.b = Bit(CharCliGetMissionBitSet(s.alt ? 3 : 1), mission) ? 1 : 0;
    s.tagBit = Bit(CharCliGetMapTagBits(), mission);
    return s;
}

// Gives the reference point, size and insets of a token. The frame code also relies on it to check
// the list and image numbers before it fetches a picture.
GmMapTokenGeometry GmMapTokenGetGeometry(const GmMapImageToken& token) {
    auto fromList = [](uint32_t index) {
        const GmMapLocationList& l = GmMapGetLocationList(index);
        return GmMapTokenGeometry{
            float(l.refX),
            float(l.refY),
            float(l.imageW),
            float(l.imageH),
            {float(l.insets[0]), float(l.insets[1]), float(l.insets[2]), float(l.insets[3])}};
    };
    switch (token.imageTokenType) {
    case IMAGE_TOKEN_TYPE_LOCATION_IMAGE: {
        const GmMapLocationList& l = GmMapGetLocationList(token.imageListIndex);
        ASSERTMSG(token.imageIndex < l.images, "imageToken.imageIndex < imageList.GetImageCount()");
        return fromList(token.imageListIndex);
    }
    case IMAGE_TOKEN_TYPE_PLACEHOLDER:
        // The reference point is the middle of the 64 by 64 square, so the placeholder is centred
        // on the tag.
        return {32, 32, 64, 64, {0, 0, 0, 0}};
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND:
        // The token's own list number is past the table here and would fail the assertion, so the
        // fill list is named directly.
        return fromList(FILL_LIST);
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM:
        return {12, 12, 24, 24, {0, 0, 0, 0}};
    default:
        ASSERTMSG(false, "No valid case for switch variable '\"\"'");
        return {};
    }
}

// Takes the largest width and height after insets, not the sum, because the pictures lie on top of
// each other. List 15 gives 128 - 28 - 28 = 72 by 128 - 22 - 22 = 84; its fill of 32 by 38 and
// emblem of 24 by 24 do not enlarge that. No tokens give zero by zero.
void GmMapTagMeasure(const std::vector<GmMapImageToken>& tokens, float* w, float* h) {
    *w = 0;
    *h = 0;
    for (const GmMapImageToken& token : tokens) {
        const GmMapTokenGeometry g = GmMapTokenGetGeometry(token);
        *w = std::max(*w, g.w - g.insets[0] - g.insets[2]);
        *h = std::max(*h, g.h - g.insets[1] - g.insets[3]);
    }
}
