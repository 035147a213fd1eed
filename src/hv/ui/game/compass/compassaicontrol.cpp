/*
 * Decides which hero flags can be used and draws their ring of buttons. The free functions work
 * out availability and placement from the mission, hero and party clients at each call, so no copy
 * of that state is kept here. CompassAiControl holds the hover state, the size and the row of the
 * tip in force. Hover and Leave record what the pointer is on and invalidate the frame; Paint then
 * picks each button's image from the current state and brings the tool tip into line.
 */
#include "hv/ui/game/compass/compassaicontrol.h"

#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t AI_RING_FILE = 256680;
// The squares of the ring's inner and outer radii, 23/64 and 31/64 of the square's side, so the
// hit test can compare them without a root.
constexpr float RING_INNER_SQ = 0.129150390625f;
constexpr float RING_OUTER_SQ = 0.234619140625f;
// The buttons' spans of c = x / r along the ring; the clear-all button last.
constexpr float BUTTON_SPANS[COMPASS_FLAG_BUTTONS + 2] = {-0.520667f, -0.251113f, 0.0528229f,
                                                          0.337979f,  0.619561f,  0.887481f};
// Indexed by CompassTipRow's answer: clear-all, placed flag, the two texts of the party's flag,
// then one row per hero button; those last three share a text that takes the hero's name.
constexpr uint32_t TIP_TEXTS[COMPASS_TIP_NONE] = {24, 51741, 50495, 51766, 50496, 50496, 50496};
constexpr uint32_t TEXT_PARAM_NAME = TEXT_PARAM_CODED1; // the hero's coded name

// One finite coordinate is enough to count as placed; a position is unset only when neither is
// finite.
bool EitherFinite(float x, float y) {
    return std::isfinite(x) || std::isfinite(y);
}

// Heroes are numbered from 1 in enumeration order, so flag 0, or a flag beyond the last hero, runs
// through the whole list and gives null.
const CharCliHero* HeroOfFlag(uint32_t flag) {
    uint32_t iterator = 0, n = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator))
        if (++n == flag)
            return hero;
    return nullptr;
}

const char16_t* TipText(uint32_t row, uint32_t button) {
    if (row >= 4) {
        const CharCliHero* hero = HeroOfFlag(button);
        const char16_t* name = hero ? CharCliAgentGetName(hero->agent) : nullptr;
        // A hero that is gone or has no name yet still needs a string for the parameter, hence the
        // empty one.
        return TextEncodeParams(TIP_TEXTS[row], TEXT_PARAM_NAME, name ? name : u"", 0u);
    }
    return TextEncodeParams(TIP_TEXTS[row], 0u);
}

} // namespace

bool CompassFlagAvailable(uint32_t flag) {
    // Flag n needs at least n active heroes: with two heroes flags 1 and 2 are available and 3 is
    // not. Flag 0 needs one hero, or failing that the party's flag 7 and a henchman or hero in the
    // party.
    if (flag >= AI_COMMAND_FLAGS || MissionCliGetMap() == MISSION_MAP_OUTPOST ||
        MissionCliGetMap() >= MISSION_MAPS)
        return false;
    const uint32_t heroes = CharCliHeroGetActiveCount();
    if (flag)
        return heroes >= flag;
    if (heroes >= 1)
        return true;
    const uint32_t party = PartyCliGetOwnPartyId();
    return PartyCliTestFlag7() && (PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party));
}

bool CompassFlagsUsable() {
    // Asking for flag 0 is enough: any hero flag needs at least one active hero, and one hero
    // already makes flag 0 available.
    return CompassFlagAvailable(0);
}

bool CompassFlagPlaced(uint32_t flag) {
    if (flag >= AI_COMMAND_FLAGS)
        return false;
    if (flag == 0) {
        const CharCliQuestMarker party = CharCliGetMapFlag();
        return EitherFinite(party.x, party.y);
    }
    const CharCliHero* hero = HeroOfFlag(flag);
    return hero && EitherFinite(hero->point.x, hero->point.y);
}

bool CompassAnyFlagPlaced() {
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        if (CompassFlagPlaced(flag))
            return true;
    return false;
}

CompassRingHit CompassRingHitTest(float x, float y, float size) {
    CompassRingHit hit = {COMPASS_BUTTON_NONE, false, false};
    // Written as a negation so that a NaN size is refused along with zero and negative ones,
    // before the divisions.
    if (!(size > 0))
        return hit;
    // Moves the origin to the square's middle. For side 200 the point (64, 17.5) becomes (-0.18,
    // -0.4125), so r is about 0.45 and c about -0.4, which lies in the first span: button 0.
    const float px = x / size - 0.5f, py = y / size - 0.5f;
    const float r2 = px * px + py * py;
    if (!(r2 > RING_INNER_SQ && r2 < RING_OUTER_SQ && py < 0))
        return hit;
    hit.onRing = true;
    const float c = px / std::sqrt(r2);
    // Six bounds make five spans, the last being clear-all. The comparisons are strict, so a point
    // exactly on a bound, or outside the outer two, is on the ring but hits no button.
    for (uint32_t i = 0; i <= COMPASS_FLAG_BUTTONS; ++i) {
        if (c > BUTTON_SPANS[i] && c < BUTTON_SPANS[i + 1]) {
            if (i == COMPASS_FLAG_BUTTONS)
                hit.clearAll = true;
            else
                hit.button = i;
        }
    }
    return hit;
}

// Images lie in blocks of four, one per button: plain, hovered, placed, hovered while placed or
// armed, armed, unavailable. The order of the tests is the priority, so button 2 both armed and
// placed gives 18, not 10.
uint32_t CompassButtonImage(uint32_t button, bool available, bool hovered, bool placed,
                            bool armed) {
    if (!available)
        return button + 20;
    if (hovered)
        return button + (placed || armed ? 12 : 4);
    if (armed)
        return button + 16;
    if (placed)
        return button + 8;
    return button;
}

uint32_t CompassClearAllImage(bool anyPlaced, bool hovered) {
    return !anyPlaced ? 26 : hovered ? 25 : 24;
}

// A placed flag takes row 1 whichever button it belongs to, so this test has to precede the
// per-button rows. An unplaced hero button 2 gives row 5.
uint32_t CompassTipRow(uint32_t button, bool clearAll) {
    if (clearAll)
        return 0;
    if (button >= COMPASS_FLAG_BUTTONS)
        return COMPASS_TIP_NONE;
    if (CompassFlagPlaced(button))
        return 1;
    if (button == 0)
        return PartyCliTestFlag7() ? 3 : 2;
    return 3 + button;
}

// The image list is duplicated so that this object has a handle of its own to close, whatever the
// caller does with the one passed in.
CompassAiControl::CompassAiControl(uint32_t compassFrame, HandleRec* buttonImages, float size)
    : m_frameId(compassFrame), m_buttons(buttonImages ? HandleDuplicate(buttonImages) : nullptr) {
    const float unit[4] = {0, 0, 1, 1};
    if (HandleRec* material = CompassMaterialFromFile(AI_RING_FILE, 7, 0x980, 15)) {
        m_ring = GrBuildQuadModel(unit, 0, 0, material);
        HandleClose(material);
    }
    if (m_ring) {
        GrModelSetLayer(m_ring, COMPASS_MODEL_LAYER);
        // The matrix is built between a push and a pop so that the shared texture stack is left as
        // it was found; the -1 in row1 flips v.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        const float row0[4] = {1, 0, 0, 0.5f}, row1[4] = {0, -1, 0, 0.5f}, row2[4] = {0, 0, 1, 0};
        GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
        GrModelSetTexTransform(m_ring, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    SetSize(size);
}

CompassAiControl::~CompassAiControl() {
    HandleCloseIfOpen(m_ring);
    HandleCloseIfOpen(m_buttons);
}

void CompassAiControl::SetSize(float size) {
    // The size is stored even without a ring model, because hit testing and the button rectangles
    // depend on it.
    m_size = size;
    if (!m_ring)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, size);
    GrModelSetTransform(m_ring, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CompassAiControl::Paint(uint32_t armed) {
    if (m_ring)
        FrameAddModels(m_frameId, 1, &m_ring, COMPASS_LAYER_RING);
    // One unit of a 256-wide layout. At size 256 button 0 spans x 53 to 117 and button 1 spans 85
    // to 149: the images overlap by half, so clicks are resolved by Hit's arcs, not by these
    // rectangles.
    const float u = m_size / 256;
    for (uint32_t i = 0; i < COMPASS_FLAG_BUTTONS && m_buttons; ++i) {
        const uint32_t image = CompassButtonImage(i, CompassFlagAvailable(i), m_hovered == i,
                                                  CompassFlagPlaced(i), armed == i);
        const FrameRectF rect = {53 * u + 32 * u * float(i), -u, 117 * u + 32 * u * float(i),
                                 63 * u};
        FrameAddImage(m_frameId, &rect, m_buttons, image, COMPASS_LAYER_BEZEL, nullptr);
    }
    if (m_buttons) {
        const FrameRectF rect = {165 * u, 14 * u, 229 * u, 78 * u};
        FrameAddImage(m_frameId, &rect, m_buttons,
                      CompassClearAllImage(CompassAnyFlagPlaced(), m_clearAll), 2, nullptr);
    }
    // Done at each paint because the row also depends on whether the hovered flag is placed, which
    // can change without the pointer moving.
    RefreshTip();
}

CompassRingHit CompassAiControl::Hit(CompassVec client) const {
    return CompassRingHitTest(client.x, client.y, m_size);
}

// Unlike Hit, drops buttons that can't be used and a clear-all with nothing to clear, so these get
// neither highlight nor tip. The comparison with the stored state avoids a repaint at each mouse
// move.
void CompassAiControl::Hover(CompassVec client) {
    CompassRingHit hit = Hit(client);
    if (hit.button != COMPASS_BUTTON_NONE && !CompassFlagAvailable(hit.button))
        hit.button = COMPASS_BUTTON_NONE;
    if (hit.clearAll && !CompassAnyFlagPlaced())
        hit.clearAll = false;
    if (hit.button == m_hovered && hit.clearAll == m_clearAll)
        return;
    m_hovered = hit.button;
    m_clearAll = hit.clearAll;
    FrameInvalidate(m_frameId);
}

void CompassAiControl::Leave() {
    m_hovered = COMPASS_BUTTON_NONE;
    m_clearAll = false;
    FrameInvalidate(m_frameId);
}

void CompassAiControl::RefreshTip() {
    const uint32_t row = CompassTipRow(m_hovered, m_clearAll);
    if (row == COMPASS_TIP_NONE) {
        // The tip is cleared once, on the change to no row, not at each paint without a hover.
        if (m_tipRow != COMPASS_TIP_NONE)
            FrameClearTooltip(m_frameId);
        m_tipRow = COMPASS_TIP_NONE;
        return;
    }
    // The same row is set again if the frame no longer has a tool tip.
    if (row == m_tipRow && FrameHasTooltip(m_frameId))
        return;
    m_tipRow = row;
    const char16_t* text = TipText(row, m_hovered);
    // The size counts the terminator: five characters make 12 bytes.
    const auto bytes = uint32_t((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
    FrameSetTooltip(m_frameId, 0, UiTipTextProc, text, bytes);
    FramePoint pos = {}, size = {}, root = {};
    FrameGetRect(m_frameId, &pos, &size, nullptr, nullptr);
    FrameGetRect(0, nullptr, &root, nullptr, nullptr);
    const FramePoint origin = FrameMapPoint(m_frameId, {0, 0}, 0);
    // The side depends on where the compass lies in the root frame: with a root 1600 wide, an
    // origin beyond x 400 takes the positive offset, a quarter of the frame's width.
    const bool right = origin.x > root.x / 4;
    const FramePoint offset = {(right ? 0.25f : -0.25f) * size.x, 0.1f * size.y};
    FrameSetTooltipPlacement(m_frameId, right ? 3 : 5, right ? 12 : 10, offset);
}
