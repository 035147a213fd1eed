/*
 * Works out and draws the compass's moving parts: dots for found agents, a ring round the selected
 * one, the player's arrow and the quest icon. Update hands the same centre and up vector to
 * DrawDots, PlacePlayer and PlaceQuest. DrawDots reads the agents, lets PlaceAgents find which
 * dots moved, has WriteDots refresh the vertex set and then places the ring; arrays indexed by
 * found agent carry the results from frame to frame. SetQuest and ClearQuest change the quest
 * state that PlaceQuest draws. CompassBuildDots gets the dots from a plain list, with nothing kept
 * between calls.
 */
#include "hv/ui/game/compass/compasstarget.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/agent/agapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/uiapi.h"

// Row p is for bit p of a found agent's passes, and row order is the order of the dots in the
// vertex set. In the second value, 1 halves the colour's brightness and 2 picks the right half of
// the texture, so style 1 is a dimmed dot from the left half.
const CompassAgentPass COMPASS_AGENT_PASS_TABLE[COMPASS_AGENT_PASSES] = {
    {0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2},
    {0x1F808, 0},  {0x5F900, 0},  {0x801, 0},
};

namespace {

constexpr uint32_t TARGET_DOT_FILE = 50465;
constexpr uint32_t QUEST_FILE = 111829;
constexpr uint32_t TARGET_RING_FILE = 50466;
constexpr uint32_t PLAYER_FILE = 23867;
constexpr uint32_t OBSERVER_PLAYER_FILE = 158487;
constexpr uint32_t QUEST_SOUND = 122702;
constexpr uint32_t RING_COLOR = 0xFFFFFF00;
constexpr uint32_t EFFECT_CHILD = 0;
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
constexpr float ICON_FADE_RADIUS = 0.1015625f;
constexpr uint32_t PLAYER_FVF = 0x101; // position, one coordinate set

struct PlayerVertex {
    float x, y, z, u, v;
};

// The quad is 32 by 32 and its origin lies 4.5 units from its middle in y, (20.5 - 11.5) / 2, so
// PlacePlayer turns it about the origin, not the middle. The observer's image is chosen here once
// and stays for the model's life.
HandleRec* BuildPlayerArrow() {
    const PlayerVertex vertices[4] = {{-16, 20.5f, 0, 0.015625f, 0.015625f},
                                      {16, 20.5f, 0, 0.984375f, 0.015625f},
                                      {-16, -11.5f, 0, 0.015625f, 0.984375f},
                                      {16, -11.5f, 0, 0.984375f, 0.984375f}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, PLAYER_FVF, vertices, 6, indices, 0);
    HGrMaterial material = CompassMaterialFromFile(
        MissionCliIsObserver() ? OBSERVER_PLAYER_FILE : PLAYER_FILE, 7, 402, 0);
    HGrModel model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    return model;
}

// Maps u of 0..1 to u0..u0 + su and v to 0..sv; with u0 and su both 0.5 the quad shows the right
// half of the texture.
void SetTexHalf(HandleRec* model, float u0, float su, float sv) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    const float at[3] = {u0, 0, 0}, scale[3] = {su, sv, 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTexTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Before the preferences are ready the compass counts as unlocked.
bool Locked() {
    return PrefIsInitialized() && PrefGetFlag(PREF_FLAG_COMPASS_LOCK);
}

} // namespace

uint32_t CompassDotColor(uint32_t nameColor, uint32_t style) {
    if (!(style & 1))
        return nameColor;
    // The shift halves all three channels at once, and the mask drops the bit that each channel
    // pushes into the one below; alpha is kept. 0xFFFF8040 becomes 0xFF7F4020.
    return (nameColor & 0xFF000000) | ((nameColor >> 1) & 0x7F7F7F);
}

float CompassQuestSpin(float spin, float seconds) {
    // A full turn takes 16 seconds, and the one added turn below brings the angle back into range
    // only for steps up to that long. The wrap does not show in the pulses, since
    // CompassQuestLookAt multiplies the spin by whole numbers before taking the sine.
    spin -= seconds * 0.0625f * TWO_PI;
    if (spin < 0)
        spin += TWO_PI;
    return spin;
}

CompassQuestLook CompassQuestLookAt(const CompassRect& rect, CompassVec centre, CompassVec up,
                                    CompassVec quest, float spin) {
    const float size = std::min(rect.x1 - rect.x0, rect.y1 - rect.y0);
    CompassVec offset = {(quest.x - centre.x) * COMPASS_WORLD_SCALE,
                         (quest.y - centre.y) * COMPASS_WORLD_SCALE};
    const CompassVec turned = CompassTurn(up, offset);
    const float heading = std::atan2(turned.y, turned.x);
    const float distanceSq = offset.x * offset.x + offset.y * offset.y;
    CompassQuestLook look;
    float pulse;
    if (distanceSq > COMPASS_DISC_RADIUS_SQ) {
        look.arrow = true;
        look.color = 0xFFFFFFFF;
        // The distance is above the disc's radius here, so the division cannot be by zero; the
        // offset keeps its direction and ends on the rim.
        const float scale = COMPASS_DISC_RADIUS / std::sqrt(distanceSq);
        offset = {offset.x * scale, offset.y * scale};
        pulse = std::sin(12 * spin) * 0.1f + 1.5f;
        look.rotation = heading;
    } else {
        look.arrow = false;
        const float distance = std::sqrt(distanceSq);
        // Fades the icon out as the centre nears it: half of ICON_FADE_RADIUS gives alpha 127, the
        // centre itself 0. The early 255 keeps alpha within its eight bits.
        const uint32_t alpha = distance >= ICON_FADE_RADIUS
                                   ? 255
                                   : uint32_t(std::floor(distance * 255 / ICON_FADE_RADIUS));
        look.color = alpha << 24 | 0xFFFFFF;
        pulse = std::sin(8 * spin) * 0.2f + 1;
        look.rotation = heading + spin;
    }
    look.at = CompassNormalToClient(rect, CompassTurn(up, offset));
    // On a compass 256 across, the rim arrow's scale swings between 22.4 and 25.6, and the on-disc
    // icon's between 12.8 and 19.2.
    look.scale = pulse * 16 * size / 256;
    return look;
}

CompassDots CompassBuildDots(const CompassRect& rect, CompassVec centre, CompassVec up,
                             uint32_t skip, uint32_t selected,
                             const std::vector<CompassDotAgent>& found) {
    CompassDots dots;
    CompassBuildDots(rect, centre, up, skip, selected, found, &dots);
    return dots;
}

namespace {

// A found agent's state in the frame (m_onDisc): off the disc, on it where it was drawn last
// frame, or on it elsewhere.
constexpr uint8_t DOT_KEPT = 1;
constexpr uint8_t DOT_MOVED = 2;

// What every dot of a frame shares.
struct DotFrame {
    // A reference: the rectangle must outlive the DotFrame.
    const CompassRect& rect;
    CompassVec centre, up;
    float h; // half a dot's side
    uint32_t skip, selected;
};

DotFrame MakeDotFrame(const CompassRect& rect, CompassVec centre, CompassVec up, uint32_t skip,
                      uint32_t selected) {
    // On a compass 256 across, h is 6 and a dot is 12 wide.
    return {rect, centre,  up, std::min(rect.x1 - rect.x0, rect.y1 - rect.y0) * 6 / 256,
            skip, selected};
}

// A found agent has a dot unless it is skipped or off the disc.
bool HasDot(const DotFrame& f, uint32_t agent, CompassVec world) {
    return !(f.skip && agent == f.skip) &&
           CompassInline::WithinRim(CompassInline::Offset(f.centre, world));
}

// A dot's four vertices about its client place: the texture's left or right half by style.
void WriteQuad(CompassVertex* out, CompassVec at, float h, uint32_t color, float u0) {
    out[0] = {at.x - h, at.y + h, 0, color, u0, 0};
    out[1] = {at.x + h, at.y + h, 0, color, u0 + 0.5f, 0};
    out[2] = {at.x - h, at.y - h, 0, color, u0, 0.484375f};
    out[3] = {at.x + h, at.y - h, 0, color, u0 + 0.5f, 0.484375f};
}

float StyleU(uint32_t style) {
    return style & 2 ? 0.5f : 0;
}

#if defined(__SSE2__)
// WriteQuad's vertices for each pass's style as six 16-byte stores: the same sums (x + -h is
// x - h to the bit) and the colour's bits moved, never computed.
class QuadWriter {
public:
    // Works out the parts that depend only on h and the style once, so Write adds just the place
    // and colour.
    explicit QuadWriter(float h)
        : m_top(_mm_setr_ps(-h, h, h, h)), m_bottom(_mm_setr_ps(-h, -h, h, -h)) {
        for (uint32_t p = 0; p < COMPASS_AGENT_PASSES; ++p) {
            const float u0 = StyleU(COMPASS_AGENT_PASS_TABLE[p].style);
            m_uTop[p] = _mm_setr_ps(u0, 0, u0 + 0.5f, 0);
            m_uBottom[p] = _mm_setr_ps(u0, 0.484375f, u0 + 0.5f, 0.484375f);
        }
    }
    // Four vertices of six floats make 24 floats, written in order. This holds only while
    // CompassVertex is x, y, z, colour, u, v with no padding. The stores are unaligned, so out
    // needs no 16-byte alignment.
    void Write(CompassVertex* out, CompassVec at, uint32_t color, uint32_t pass) const {
        const __m128 xy = _mm_setr_ps(at.x, at.y, at.x, at.y);
        const __m128 top = _mm_add_ps(xy, m_top);       // x - h, y + h, x + h, y + h
        const __m128 bottom = _mm_add_ps(xy, m_bottom); // x - h, y - h, x + h, y - h
        const __m128 c = _mm_castsi128_ps(_mm_cvtsi32_si128(int32_t(color)));
        const __m128 zeroColor = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 0, 1)); // 0, c, 0, 0
        const __m128 uTop = m_uTop[pass], uBottom = m_uBottom[pass];
        constexpr int LOW_HIGH = _MM_SHUFFLE(3, 2, 1, 0); // the first's low half, the second's high
        float* f = &out->x;
        // The stores straddle vertices: the first holds x, y, 0, colour; the second u, v and the
        // next vertex's x, y; the third that vertex's 0, colour, u, v. The bottom pair repeats the
        // pattern.
        _mm_storeu_ps(f, _mm_movelh_ps(top, zeroColor));
        _mm_storeu_ps(f + 4, _mm_shuffle_ps(uTop, top, LOW_HIGH));
        _mm_storeu_ps(f + 8, _mm_shuffle_ps(zeroColor, uTop, LOW_HIGH));
        _mm_storeu_ps(f + 12, _mm_movelh_ps(bottom, zeroColor));
        _mm_storeu_ps(f + 16, _mm_shuffle_ps(uBottom, bottom, LOW_HIGH));
        _mm_storeu_ps(f + 20, _mm_shuffle_ps(zeroColor, uBottom, LOW_HIGH));
    }

private:
    __m128 m_top, m_bottom;
    __m128 m_uTop[COMPASS_AGENT_PASSES], m_uBottom[COMPASS_AGENT_PASSES];
};
#else
class QuadWriter {
public:
    explicit QuadWriter(float h) : m_h(h) {}
    void Write(CompassVertex* out, CompassVec at, uint32_t color, uint32_t pass) const {
        WriteQuad(out, at, m_h, color, StyleU(COMPASS_AGENT_PASS_TABLE[pass].style));
    }

private:
    float m_h;
};
#endif

void SetRing(float h, CompassVec at, float u0, CompassDots* dots) {
    dots->ring = true;
    dots->ringAt = at;
    dots->ringScale = 3 * h;
    dots->ringU = u0;
}

// Equal to the bit, so what was worked out from one holds for the other.
template <class T> bool SameBits(const T& a, const T& b) {
    // memcmp tells 0 from -0 and lets equal NaN bits match, unlike ==. T must have no padding,
    // whose bytes could differ between equal values.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A dotted agent's four vertices into out, and the ring into dots when it is the selected one.
void PutDot(const DotFrame& f, const CompassDotAgent& a, CompassVertex* out, CompassDots* dots) {
    const CompassVec at =
        CompassNormalToClient(f.rect, CompassWorldToDisc(f.centre, f.up, a.world));
    const float u0 = StyleU(a.style);
    WriteQuad(out, at, f.h, CompassDotColor(a.nameColor, a.style), u0);
    // An agent listed under several styles gets a dot for each, and the last one sets the ring's
    // half of the texture.
    if (f.selected && a.agent == f.selected)
        SetRing(f.h, at, u0, dots);
}

void ClearDots(CompassDots* dots) {
    // clear keeps the vectors' capacity, so a reused CompassDots need not allocate again for the
    // same number of dots.
    dots->agents.clear();
    dots->vertices.clear();
    dots->ring = false;
    dots->ringAt = {};
    dots->ringScale = dots->ringU = 0;
}

} // namespace

void CompassBuildDots(const CompassRect& rect, CompassVec centre, CompassVec up, uint32_t skip,
                      uint32_t selected, const std::vector<CompassDotAgent>& found,
                      CompassDots* out) {
    ClearDots(out);
    const DotFrame frame = MakeDotFrame(rect, centre, up, skip, selected);
    CompassVertex quad[4];
    for (const CompassDotAgent& a : found) {
        if (!HasDot(frame, a.agent, a.world))
            continue;
        PutDot(frame, a, quad, out);
        // Keeps the two lists in step: agents[i] owns vertices 4i to 4i + 3.
        out->agents.push_back(a.agent);
        out->vertices.insert(out->vertices.end(), quad, quad + 4);
    }
}

CompassTarget::CompassTarget(uint32_t compassFrame, const CompassRect& rect)
    : m_frameId(compassFrame), m_rect(rect) {
    m_dynaset = GrDynasetCreate(COMPASS_VERTEX_FVF, 0);
    m_dotModel =
        CompassDynasetModel(m_dynaset, CompassMaterialFromFile(TARGET_DOT_FILE, 7, 482, 10));
    m_questArrow = CompassQuadModel(CompassMaterialFromFile(QUEST_FILE, 7, 2458, 11), 1);
    m_ring = CompassQuadModel(CompassMaterialFromFile(TARGET_RING_FILE, 4, 2458, 11), 1);
    if (m_ring) {
        GrModelSetColor(m_ring, RING_COLOR);
        SetTexHalf(m_ring, 0, 0.5f, 0.5f);
        GrModelShow(m_ring, 0);
    }
    m_player = BuildPlayerArrow();
    if (m_player)
        GrModelShow(m_player, 0);
    uint32_t quest = 0, map = 0;
    CharCliQuestMarker marker = {};
    // A quest already active is shown without the burst or sound; a marker with a non-finite place
    // counts as no quest.
    if (CharCliQuestGetActive(&quest, &marker, &map) && std::isfinite(marker.x) &&
        std::isfinite(marker.y)) {
        SetQuest(quest, {marker.x, marker.y}, false);
    } else {
        ClearQuest();
    }
}

CompassTarget::~CompassTarget() {
    HandleCloseIfOpen(m_dotModel);
    HandleCloseIfOpen(m_dynaset);
    HandleCloseIfOpen(m_questArrow);
    HandleCloseIfOpen(m_ring);
    HandleCloseIfOpen(m_player);
}

void CompassTarget::SetRect(const CompassRect& rect) {
    // Nothing is redrawn here. The rectangle is part of the mapping, so the next Update sees the
    // change and places the dots afresh.
    m_rect = rect;
}

void CompassTarget::AddModels(uint32_t frame) const {
    const struct {
        HandleRec* model;
        uint32_t layer;
    } MODELS[] = {{m_dotModel, COMPASS_LAYER_RING},
                  {m_questArrow, COMPASS_LAYER_ICONS},
                  {m_ring, COMPASS_LAYER_RING},
                  {m_player, COMPASS_LAYER_ICONS}};
    for (const auto& m : MODELS)
        if (m.model)
            FrameAddModels(frame, 1, &m.model, m.layer);
}

void CompassTarget::SetQuest(uint32_t quest, CompassVec at, bool spawn) {
    m_questId = quest;
    m_quest = at;
    m_questShown = true;
    if (m_questArrow)
        GrModelShow(m_questArrow, 1);
    if (!spawn)
        return;
    // The burst uses one child slot, so an earlier one goes before the new one is made.
    if (const uint32_t old = FrameGetChild(m_frameId, EFFECT_CHILD))
        FrameDestroy(old);
    const float size = COMPASS_QUEST_EFFECT_SIZE;
    const uint32_t effect = FrameCreate(m_frameId, 0, EFFECT_CHILD, GmCompassQuestEffectProc,
                                        reinterpret_cast<uintptr_t>(&size), nullptr);
    if (effect) {
        FrameSetDepth(effect, 1);
        // Only the size matters here; PlaceQuest centres the burst on the marker at the next
        // Update.
        FrameSetRect(effect, {0, 0}, {size, size});
    }
    UiSoundPlayFile(QUEST_SOUND);
}

void CompassTarget::ClearQuest() {
    m_quest = {INFINITY, INFINITY};
    // PlaceQuest returns early while this is false, so the infinite place never enters its
    // arithmetic.
    m_questShown = false;
    if (m_questArrow)
        GrModelShow(m_questArrow, 0);
    if (const uint32_t effect = FrameGetChild(m_frameId, EFFECT_CHILD))
        FrameDestroy(effect);
}

void CompassTarget::Update(CompassVec centre, CompassVec up, CompassVec view, float seconds) {
    DrawDots(centre, up);
    PlacePlayer(centre, up, view);
    PlaceQuest(centre, up, seconds);
}

void CompassTarget::DrawDots(CompassVec centre, CompassVec up) {
    const uint32_t followed = AvGetFocusAgent();
    // For an observer the followed agent, not the target, gets the ring.
    const uint32_t selected = MissionCliIsObserver() ? followed : AvGetTarget();
    // Every pass's agents and their name colours, kept while the views stay the same; their
    // positions each frame.
    uint32_t masks[COMPASS_AGENT_PASSES];
    for (uint32_t p = 0; p < COMPASS_AGENT_PASSES; ++p)
        masks[p] = COMPASS_AGENT_PASS_TABLE[p].mask;
    const bool read = AvFindAgentsWithColorsKept(masks, COMPASS_AGENT_PASSES, &m_found);
    if (read)
        KeepDotOrder();
    AgentGetPositions(m_foundIds.data(), uint32_t(m_foundIds.size()), m_positions.data());
    // While locked, the followed agent is drawn by PlacePlayer as an arrow, so its dot is skipped.
    const DotFrame frame = MakeDotFrame(m_rect, centre, up, Locked() ? followed : 0, selected);
    const DotMapping mapping = {centre, up, m_rect, frame.skip, frame.h};
    const PlacedAgents placed = PlaceAgents(mapping, read);
    // The dots go straight into the set, locked for exactly the dots drawn; while the same
    // dots stand where they stood, the set and the list of last frame hold them already.
    CompassVertex* const out =
        m_dynaset ? static_cast<CompassVertex*>(GrDynasetLockVertices(m_dynaset, placed.drawn * 4))
                  : nullptr;
    // A new selection alone still calls WriteDots, which then writes no vertices but finds the
    // ring's new place.
    if (!(placed.kept && !placed.moved && selected == m_keptSelected))
        WriteDots(frame.h, selected, placed, out);
    // With no set or a failed lock this is false, and the next frame writes every dot again.
    m_setHoldsDots = out != nullptr;
    m_keptMapping = mapping;
    m_keptSelected = selected;
    PlaceRing();
    if (!m_dynaset)
        return;
    const float low[3] = {0, 0, 0}, high[3] = {256, 256, 256};
    GrDynasetUnlockVertices(m_dynaset, low, high);
    if (placed.drawn != m_indexedDots) {
        CompassFillQuadIndices(m_dynaset, placed.drawn);
        m_indexedDots = placed.drawn;
    }
}

CompassTarget::PlacedAgents CompassTarget::PlaceAgents(const DotMapping& mapping, bool read) {
    // Locals: the stores below would otherwise make the members be read again at each one.
    const size_t found = m_foundIds.size();
    const uint32_t* const ids = m_foundIds.data();
    const uint32_t* const dotCounts = m_dotCounts.data();
    const AgentVec2* const positions = m_positions.data();
    AgentVec2* const worlds = m_worlds.data();
    CompassVec* const places = m_places.data();
    uint8_t* const onDisc = m_onDisc.data();
    const CompassRect rect = mapping.rect;
    const CompassVec centre = mapping.centre, up = mapping.up;
    const uint32_t skip = mapping.skip;
    // The set holds last frame's dots; with the same agents on the disc, in the same order and
    // size, only the dots whose place changed are written again. Under the same mapping an
    // agent that stands where it stood keeps its place unworked.
    const bool sameMapping = m_setHoldsDots && !read && SameBits(mapping, m_keptMapping);
    // kept starts true only when the set holds last frame's dots, the agent list is the same and h
    // is unchanged, since h sets each quad's size. An agent that enters or leaves the disc then
    // clears it, because the dots after it shift to other slots.
    PlacedAgents placed = {0,
                           m_setHoldsDots && !read &&
                               std::bit_cast<uint32_t>(mapping.h) ==
                                   std::bit_cast<uint32_t>(m_keptMapping.h),
                           false};
    for (size_t i = 0; i < found; ++i) {
        const uint8_t was = onDisc[i];
        if (sameMapping &&
            std::bit_cast<uint64_t>(positions[i]) == std::bit_cast<uint64_t>(worlds[i])) {
            if (was) {
                // Overwrites a DOT_MOVED left from last frame, or WriteDots could write the dot
                // again for nothing.
                onDisc[i] = DOT_KEPT;
                placed.drawn += dotCounts[i];
            }
            continue;
        }
        // Stored for off-disc agents too, so that one standing still out there takes the shortcut
        // above next frame.
        worlds[i] = positions[i];
        const CompassVec offset = CompassInline::Offset(centre, {positions[i].x, positions[i].y});
        const bool on = !(skip && ids[i] == skip) && CompassInline::WithinRim(offset);
        if (!on) {
            placed.kept = placed.kept && !was;
            onDisc[i] = 0;
            continue;
        }
        const CompassVec at = CompassInline::ToClient(rect, CompassInline::Turn(up, offset));
        // places[i] is current only if the agent was on the disc last frame, hence the test of was
        // first.
        const bool same = was && std::bit_cast<uint64_t>(at) == std::bit_cast<uint64_t>(places[i]);
        placed.kept = placed.kept && was;
        placed.moved = placed.moved || !same;
        onDisc[i] = same ? DOT_KEPT : DOT_MOVED;
        places[i] = at;
        placed.drawn += dotCounts[i];
    }
    return placed;
}

void CompassTarget::WriteDots(float h, uint32_t selected, const PlacedAgents& placed,
                              CompassVertex* out) {
    ClearDots(&m_dots);
    m_dots.agents.resize(placed.drawn);
    uint32_t* const dotAgents = m_dots.agents.data();
    const uint8_t* const onDisc = m_onDisc.data();
    const CompassVec* const places = m_places.data();
    const QuadWriter writer(h);
    uint32_t slot = 0;
    for (const KeptDot& d : m_dotOrder) {
        const uint8_t state = onDisc[d.index];
        if (!state)
            continue;
        const CompassVec at = places[d.index];
        // Under kept, slots match last frame's and only moved dots are written; otherwise all are.
        // The slot advances either way, and the loop must fill exactly placed.drawn slots, the
        // number locked.
        if (out && (state == DOT_MOVED || !placed.kept))
            writer.Write(out + 4 * slot, at, d.color, d.pass);
        dotAgents[slot++] = d.agent;
        if (selected && d.agent == selected)
            SetRing(h, at, StyleU(COMPASS_AGENT_PASS_TABLE[d.pass].style), &m_dots);
    }
}

void CompassTarget::PlaceRing() {
    // When WriteDots was skipped, m_dots still holds last frame's ring, which is right because no
    // dot moved and the selection is the same.
    m_ringShown = m_dots.ring;
    if (!m_ring)
        return;
    GrModelShow(m_ring, m_ringShown ? 1 : 0);
    if (!m_ringShown)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float ringAt[3] = {m_dots.ringAt.x, m_dots.ringAt.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, ringAt);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, m_dots.ringScale);
    GrModelSetTransform(m_ring, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    SetTexHalf(m_ring, m_dots.ringU, 0.5f, 0.5f);
}

void CompassTarget::KeepDotOrder() {
    const std::vector<AvFoundAgent>& found = m_found.found;
    const size_t count = found.size();
    m_foundIds.resize(count);
    m_dotCounts.resize(count);
    m_positions.resize(count);
    m_worlds.resize(count);
    m_places.resize(count);
    // Zeroed because the indexes may now stand for other agents. m_worlds and m_places can hold
    // old values, but these go unused: after a new read PlaceAgents takes no shortcut and works
    // every agent out.
    m_onDisc.assign(count, 0);
    m_dotOrder.clear();
    for (size_t i = 0; i < count; ++i) {
        m_foundIds[i] = found[i].agent;
        // Must equal the agent's number of entries in m_dotOrder, as the set is locked by this
        // count; so passes may hold no bit at or above COMPASS_AGENT_PASSES. With bits 1 and 4 set
        // the count is 2.
        m_dotCounts[i] = uint32_t(std::popcount(found[i].passes));
    }
    // Pass by pass, each in agent order.
    for (uint32_t pass = 0; pass < COMPASS_AGENT_PASSES; ++pass)
        for (size_t i = 0; i < count; ++i)
            if (found[i].passes >> pass & 1)
                m_dotOrder.push_back(
                    {uint32_t(i), found[i].agent,
                     CompassDotColor(found[i].nameColor, COMPASS_AGENT_PASS_TABLE[pass].style),
                     pass});
}

void CompassTarget::PlacePlayer(CompassVec centre, CompassVec up, CompassVec view) {
    const uint32_t followed = AvGetFocusAgent();
    // Needs both the lock and an agent to follow; m_playerAt keeps its old value while hidden.
    m_playerShown = Locked() && followed;
    if (m_player)
        GrModelShow(m_player, m_playerShown ? 1 : 0);
    if (!m_playerShown)
        return;
    const AgentVec2 p = AgentGetPosition(followed);
    m_playerAt = CompassNormalToClient(m_rect, CompassWorldToDisc(centre, up, {p.x, p.y}));
    if (!m_player)
        return;
    const float size = std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {m_playerAt.x, m_playerAt.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    // Turns the arrow's +y onto view: (0, 1) gives the identity and (1, 0) a quarter turn. A view
    // that is not of unit length would also scale the arrow.
    const float row0[4] = {view.y, view.x, 0, 0}, row1[4] = {-view.x, view.y, 0, 0},
                row2[4] = {0, 0, 1, 0};
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, row0, row1, row2);
    // On a compass 256 across, the 32-unit quad is drawn 19.2 wide.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, size * 0.6f / 256);
    GrModelSetTransform(m_player, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CompassTarget::PlaceQuest(CompassVec centre, CompassVec up, float seconds) {
    if (!m_questShown)
        return;
    // The spin stands still while no quest is shown.
    m_spin = CompassQuestSpin(m_spin, seconds);
    m_questLook = CompassQuestLookAt(m_rect, centre, up, m_quest, m_spin);
    if (m_questArrow) {
        // The right half of the texture is the rim arrow, the left half the on-disc icon; both use
        // the full height.
        SetTexHalf(m_questArrow, m_questLook.arrow ? 0.5f : 0, 0.5f, 1);
        GrModelSetColor(m_questArrow, m_questLook.color);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {m_questLook.at.x, m_questLook.at.y, 0}, axis[3] = {0, 0, -1};
        // Moved first, so the scale and turn that follow act about the icon's own origin rather
        // than the compass's corner.
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, m_questLook.scale);
        GrTransformRotate(GR_TRANSFORM_WORLD, m_questLook.rotation, axis);
        GrModelSetTransform(m_questArrow, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    if (const uint32_t effect = FrameGetChild(m_frameId, EFFECT_CHILD)) {
        const float half = COMPASS_QUEST_EFFECT_SIZE / 2;
        // Keeps the burst centred as the marker moves: for a marker at (100, 80) the corner goes
        // to (67.5, 47.5).
        FrameSetRect(effect, {m_questLook.at.x - half, m_questLook.at.y - half},
                     {COMPASS_QUEST_EFFECT_SIZE, COMPASS_QUEST_EFFECT_SIZE});
    }
}
