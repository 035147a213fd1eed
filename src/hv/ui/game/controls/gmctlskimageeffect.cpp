/*
 * Draws the overlays that lie over a skill's icon: marks, fill, clock, duration bar, key label and
 * requirement markers. The functions at the top turn plain values into image numbers, bar settings
 * and rectangles without touching a frame. Below them each overlay class keeps the values its
 * messages bring, moves on with ticks where it is animated, and draws when its layer is painted;
 * the functions at the end connect frames to these classes. The image lists are shared by art,
 * made on first use and closed when the class that draws them shuts down. The clocks share one
 * material, which the last of them closes.
 */
#include "hv/ui/game/controls/gmctlskimageeffect.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmclock.h"
#include "hv/ui/game/controls/gmctlskimagelook.h"

namespace {

// The fill blinks during the last 4 seconds. The time between two changes stays between a
// sixteenth and a third of a second.
constexpr float BLINK_LEAD_SECONDS = 4;
constexpr float BLINK_STEP_MIN = 1.0f / 16, BLINK_STEP_MAX = 1.0f / 3;
constexpr uint32_t LAYER_FAILED = 0;
constexpr uint32_t LAYER_MARKERS = 5;

} // namespace

// Start(10) stays quiet until 4 seconds are left, while Start(2) blinks from the first tick with
// time in it. Start(0), or a negative time, leaves the fill shown and still, because Tick then
// returns at once.
void GmCtlSkillDecayBlink::Start(float seconds) {
    m_timeLeft = std::max(0.0f, seconds);
    m_nextBlink = std::min(m_timeLeft, BLINK_LEAD_SECONDS);
    m_hidden = false;
}

// Returns true when the caller has to repaint: at a change between shown and hidden, and once at
// the end.
bool GmCtlSkillDecayBlink::Tick(float elapsed) {
    if (m_timeLeft <= 0)
        return false; // decayed: hidden until the next start
    m_timeLeft -= elapsed;
    if (m_timeLeft <= 0) {
        m_hidden = true;
        return true;
    }
    if (m_timeLeft > m_nextBlink)
        return false;
    m_hidden = !m_hidden;
    // An eighth of the time left, within the bounds, so the blinking quickens: a third of a second
    // at 4 seconds left, 0.2 at 1.6 and a sixteenth at 0.4. The next change is counted from now,
    // so a long tick makes one change and does not catch up on several.
    const float step = std::clamp(m_timeLeft / 8, BLINK_STEP_MIN, BLINK_STEP_MAX);
    m_nextBlink = std::max(0.0f, m_timeLeft - step);
    return true;
}

// Gives the bar its value and the speed at which it runs down by itself. With a maximum of 1000, 5
// of 10 seconds gives value 500 and rate -100 a second, which reaches 0 after the 5 seconds left.
GmCtlSkillDurationBar GmCtlSkillDurationBarSet(float remaining, float total, uint32_t maximum,
                                               uint32_t currentValue) {
    GmCtlSkillDurationBar bar = {0, 0, false};
    // A total of 0 has to be caught before the divisions below. An endless duration gets a full
    // bar that stands still.
    if (total == 0) {
        bar = {0, 0, false};
    } else if (std::isinf(remaining) && remaining > 0) {
        bar = {maximum, 0, false};
    } else {
        const float share = std::clamp(remaining / total, 0.0f, 1.0f); // a server's odd pair
        bar = {uint32_t(std::floor(share * float(maximum))), -float(maximum) / total, false};
    }
    // Only a rise pulses, as when a running duration is renewed. The same value or a lower one
    // passes quietly.
    bar.pulse = bar.value > currentValue;
    return bar;
}

// Maps a key to its picture among the 22 of the label art: 49 to 57 and 96 to 104 both give 0 to
// 8, 48 and 95 give 9, and 32 to 43 give 10 to 21. Other keys up to the limit are valid but have
// no picture.
uint32_t GmCtlSkillKeyLabelImage(uint32_t key) {
    ASSERTMSG(key <= GM_CTL_SKILL_KEYS, "key <= KEYS");
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key >= 96 && key <= 104)
        return key - 96;
    if (key >= 32 && key <= 43)
        return key - 22;
    if (key == 48 || key == 95)
        return 9;
    return GM_CTL_SKILL_NO_IMAGE;
}

// Works out which marker pieces to draw and where; y grows upwards, so y1 is the upper edge. In a
// square of 56 from the origin the provided combo fills 24 to 56 both ways, a required combo 0 to
// 32 across at the same height, and a weapon 0 to 21 across and -8 to 56 up, reaching below the
// square. Those are the sizes of the pictures in the art.
std::vector<GmCtlSkillMarkerPiece> GmCtlSkillMarkerPieces(uint32_t provided, uint32_t required,
                                                          uint32_t weapon, bool failed, float x0,
                                                          float y0, float x1, float y1) {
    ASSERTMSG(x0 <= x1 && y0 <= y1, "MathRectIsValid(rect)");
    ASSERTMSG(weapon <= GM_CTL_SKILL_WEAPON_NONE,
              "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
    // These turn the codes into picture numbers within each art. REQUIRED is one entry shorter
    // than PROVIDED, so the required combo has a bound of its own below.
    static const uint32_t PROVIDED[] = {3, 0, 1, 2, 4, 5};
    static const uint32_t WEAPON[] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    static const uint32_t REQUIRED[] = {3, 0, 1, 2, 4};
    const float w = x1 - x0, h = y1 - y0;
    std::vector<GmCtlSkillMarkerPiece> pieces;
    if (failed)
        pieces.push_back({GmCtlSkillMarkerList::Failed, 0, x0, y0, x1, y1, LAYER_FAILED});
    // A provided combo at or past the none value is left out silently, which also keeps the table
    // index in range.
    if (provided < GM_CTL_SKILL_COMBO_NONE)
        pieces.push_back({GmCtlSkillMarkerList::Provided, PROVIDED[provided], x1 - 4 * w / 7,
                          y1 - 4 * h / 7, x1, y1, LAYER_MARKERS});
    // The weapon outranks the combo: the left edge holds one of them.
    if (weapon < GM_CTL_SKILL_WEAPON_NONE) {
        pieces.push_back({GmCtlSkillMarkerList::RequiredWeapon, WEAPON[weapon], 0, y1 - 8 * h / 7,
                          3 * w / 8, y1, LAYER_MARKERS});
    } else if (required != GM_CTL_SKILL_COMBO_NONE) {
        ASSERTMSG(required < 5, "requiredComboLink < arrsize(s_requiredComboImage)");
        pieces.push_back({GmCtlSkillMarkerList::RequiredCombo, REQUIRED[required], 0,
                          y1 - 4 * h / 7, 4 * w / 7, y1, LAYER_MARKERS});
    }
    return pieces;
}

// The overlay frames.
namespace {

constexpr uint32_t LAYER_OVERLAY = 0;
constexpr uint32_t KEY_LABEL_SIDE = 24;
constexpr float FRAME_SECONDS = 1.0f / 16; // the animations' image rate
// Must stay a power of two, since Animation masks a random number with it, and must match the
// count of the animated arts.
constexpr uint32_t ANIMATION_IMAGES = 16;
constexpr uint32_t VEIL_COLOR = 0x80FFFFFF;
constexpr uint32_t VEIL_TEXTURE = 122685;
constexpr float LOADING_POLL_SECONDS = 1.0f, LOADING_FADE_SECONDS = 1.5f;
constexpr uint32_t LOADING_TIMER = 0;
constexpr uint32_t FADE_OUT = 1;
constexpr uint32_t PROGRESS_PULSE_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t PROGRESS_MSG_PULSE = 80, PROGRESS_MSG_COLOR = 81;
constexpr float DURATION_WIDTH = 0.85f, DURATION_LIFT = 0.04f;
constexpr uint32_t CLOCK_MATERIAL_FLAGS = 992, CLOCK_MODEL_LAYER = 6;
constexpr uint32_t CLOCK_FVF = 0x109; // position, colour, one texture-coordinate pair

// The art of the overlays, one image list each, made by the first frame that draws it.
struct ArtList {
    uint32_t fileId;
    uint32_t format, texOp, layerFlags;
    // The size of one picture and of the whole art. 64 by 64 in 256 by 256 gives the 16 pictures
    // of an animation; 24 by 24 in 128 by 128 gives five to a row, with room for the 22 key
    // labels.
    FrameDimsU image, art;
    uint32_t count;
};

// The values index both ART and s_lists, so a new entry needs its row at the same place in ART,
// and its list has to be closed by the class that draws it.
enum SkImageEffectArt : uint32_t {
    ART_MARKS, // hot-key flag (image 3) and active marker (image 1)
    ART_ADRENALINE,
    ART_VEIL, // a texture blitted into an empty list
    ART_MARK_5,
    ART_KEY_LABEL,
    ART_LOADING,
    ART_HOVER,
    ART_PENDING,
    ART_IDLE_GLOW,
    ART_DROP_TARGET,
    ART_PROVIDED,
    ART_REQUIRED,
    ART_WEAPON,
    ART_FAILED,
    ARTS,
};

const ArtList ART[ARTS] = {
    {157942, 0, 7, 410, {32, 32}, {64, 64}, 4},
    {143772, 15, 13, 394, {64, 64}, {256, 256}, 16},
    {VEIL_TEXTURE, 15, 7, 410, {56, 56}, {56, 56}, 1},
    {265557, 2, 7, 384, {56, 56}, {64, 64}, 1},
    {143032, 17, 7, 10, {24, 24}, {128, 128}, 22},
    {257172, 19, 7, 410, {56, 56}, {64, 64}, 1},
    {144753, 21, 14, 0x100180, {64, 64}, {64, 64}, 1},
    {143774, 21, 14, 0x100180, {64, 64}, {256, 256}, 16},
    {143776, 21, 14, 0x100180, {64, 64}, {64, 64}, 1},
    {265562, 2, 7, 410, {56, 56}, {64, 64}, 1},
    {164476, 0, 7, 410, {32, 32}, {128, 64}, 6},
    {164477, 0, 7, 410, {32, 32}, {128, 64}, 6},
    {158160, 19, 7, 410, {21, 64}, {128, 128}, 9},
    {158162, 0, 7, 410, {56, 56}, {64, 64}, 1},
};

HFrameImageList s_lists[ARTS] = {};

// The returned list stays owned by s_lists and callers must not close it. When creation fails the
// entry stays null, so drawing skips the image and the next paint tries again.
HFrameImageList List(SkImageEffectArt art) {
    if (s_lists[art])
        return s_lists[art];
    const ArtList& a = ART[art];
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(a.fileId, path);
    if (art == ART_VEIL) {
        s_lists[art] = FrameImageListCreateEmpty(a.format, a.texOp, a.layerFlags, a.image);
        const uint32_t image = s_lists[art] ? FrameImageListAllocImage(s_lists[art]) : 0;
        // The texture is needed only as the source of the blit, so its handle is closed right
        // after.
        if (HandleRec* texture = GrTextureCreateFromFile(path, 16)) {
            FrameImageListBlitTexture(s_lists[art], image, texture, {0, 0}, 0, 0);
            HandleClose(texture);
        }
    } else {
        s_lists[art] =
            FrameImageListCreate(a.format, a.texOp, a.layerFlags, a.image, a.art, path, a.count);
    }
    return s_lists[art];
}

void CloseLists(std::initializer_list<SkImageEffectArt> arts) {
    for (SkImageEffectArt art : arts) {
        HandleCloseIfOpen(s_lists[art]);
        // Set to null so that a class used again after its shutdown makes a new list and does not
        // draw with a closed handle.
        s_lists[art] = nullptr;
    }
}

// A paint names the layers it wants as bits. Images may be added only for those, so the overlays
// test this before drawing.
bool Painting(const void* arg, uint32_t layer) {
    return static_cast<const FramePaintMsg*>(arg)->layers & (1u << layer);
}

const FrameRectF& Client(const void* arg) {
    return static_cast<const FramePaintMsg*>(arg)->client;
}

// Sets no mouse flag and clears all of them, so an overlay lying over the icon takes no mouse
// input for itself.
void NoMouse(uint32_t frameId) {
    FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
}

void AddImage(uint32_t frameId, const FrameRectF& rect, SkImageEffectArt art, uint32_t image,
              uint32_t layer = LAYER_OVERLAY) {
    if (HFrameImageList list = List(art))
        FrameAddImage(frameId, &rect, list, image, layer, nullptr);
}

// Plain images: which art and image each child code shows.
struct Plain {
    uint32_t child;
    SkImageEffectArt art;
    uint32_t image;
};
// The key is the frame's child code, so the parent picks the picture by the code under which it
// creates the child. Two of the entries take different pictures from one list.
const Plain PLAIN[] = {{0, ART_MARKS, 3},       {4, ART_VEIL, 0},   {5, ART_MARK_5, 0},
                       {8, ART_HOVER, 0},       {10, ART_MARKS, 1}, {11, ART_IDLE_GLOW, 0},
                       {14, ART_DROP_TARGET, 0}};

// One class serves all seven plain overlays. It keeps no state: what it draws follows from the
// child code alone, and the parent creates or removes the frame to switch it.
class PlainOverlay : public CtlInstance {
public:
    static void OnClassShutdown() {
        CloseLists({ART_MARKS, ART_VEIL, ART_MARK_5, ART_HOVER, ART_IDLE_GLOW, ART_DROP_TARGET});
    }
    void OnCreate(uintptr_t) { NoMouse(m_frameId); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_PAINT || !Painting(arg, LAYER_OVERLAY))
            return false;
        const uint32_t child = FrameGetChildCode(m_frameId);
        for (const Plain& p : PLAIN) {
            if (p.child != child)
                continue;
            HFrameImageList list = List(p.art);
            if (!list)
                break;
            HandleRec* model = nullptr;
            // Only the veil needs its model back, to set the opacity on it. That reference has to
            // be released again below.
            FrameAddImage(m_frameId, &Client(arg), list, p.image, LAYER_OVERLAY,
                          p.art == ART_VEIL ? &model : nullptr);
            if (model) { // the veil: white at half strength
                FrameDrawGetOps()->setOpacity(model, VEIL_COLOR >> 24);
                FrameDrawGetOps()->release(model);
            }
        }
        return false;
    }
};

// An image of a 16-image strip that moves on 16 times a second from a random start.
class Animation {
public:
    // The random picture and phase keep several animated images from moving in step. The mask
    // yields 0 to 15.
    Animation()
        : m_image(RandomGetU32() & (ANIMATION_IMAGES - 1)),
          m_phase(RandomFloatRange(0, FRAME_SECONDS)) {}
    // Returns true when the picture changed and a repaint is due. The phase restarts at 0 and
    // drops what was left over, so half a second in one tick moves the strip by one picture, not
    // by eight.
    bool Tick(float seconds) {
        m_phase += seconds;
        if (m_phase < FRAME_SECONDS)
            return false;
        m_image = (m_image + 1) % ANIMATION_IMAGES;
        m_phase = 0;
        return true;
    }
    uint32_t Image() const { return m_image; }

private:
    uint32_t m_image;
    float m_phase;
};

// A tick without data counts as no time passed.
float TickSeconds(const void* arg) {
    return arg ? static_cast<const FrameTickMsg*>(arg)->smoothed : 0;
}

class Adrenaline : public CtlInstance {
public:
    static void OnClassShutdown() { CloseLists({ART_ADRENALINE}); }
    void OnCreate(uintptr_t) {
        NoMouse(m_frameId);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case GM_CTL_SKILL_OVERLAY_MSG_SET: {
            // The value is a share from 0 to 1 and is clamped to that range; null means empty.
            const float fill = arg ? std::clamp(*static_cast<const float*>(arg), 0.0f, 1.0f) : 0;
            if (fill != m_fill) {
                m_fill = fill;
                FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
            }
            return true;
        }
        case GM_CTL_SKILL_OVERLAY_MSG_SET_2:
            // Null starts the blink with 0 seconds, which stops a running decay and shows the fill
            // again.
            m_blink.Start(arg ? *static_cast<const float*>(arg) : 0);
            FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
            return true;
        case FRAME_MSG_TICK: {
            const float seconds = TickSeconds(arg);
            const bool moved = m_animation.Tick(seconds);
            // The animation was advanced above and the blink stands first in the condition, so
            // both get the time of each tick. With the operands swapped, a tick that moved the
            // picture would be lost to the blink.
            if (m_blink.Tick(seconds) || moved)
                FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
            return false;
        }
        case FRAME_MSG_PAINT:
            if (Painting(arg, LAYER_OVERLAY))
                Paint(Client(arg));
            return false;
        default:
            return false;
        }
    }

private:
    // The filled part rises from the lower edge; above it the image's first row is stretched.
    void Paint(const FrameRectF& r) const {
        HFrameImageList list = List(ART_ADRENALINE);
        FramePoint size = {}, at = {};
        HandleRec* material =
            list ? FrameImageListGetImage(list, m_animation.Image(), &size, &at) : nullptr;
        if (!material)
            return;
        // A blink drawn hidden is the same as an empty fill, so the icon keeps its unfilled look
        // and m_fill is kept for the next change.
        const float fill = m_blink.Hidden() ? 0 : m_fill;
        // For a rectangle from 0 to 56 and a fill of 0.25 the split lies at 14: the filled part
        // takes 0 to 14 and the rest 14 to 56.
        const float split = r.y2 > r.y1 ? r.y1 + (r.y2 - r.y1) * fill : r.y1;
        const FrameRectF above = {r.x1, split, r.x2, r.y2}, filled = {r.x1, r.y1, r.x2, split};
        FrameAddMaterial(m_frameId, &above, material, {size.x, 0}, at, LAYER_OVERLAY, nullptr);
        // The piece of the picture grows with the fill, so at 0.25 of a 64-high picture 16 rows
        // are used and the art is uncovered rather than squeezed. An empty part is not added.
        if (split > r.y1)
            FrameAddMaterial(m_frameId, &filled, material, {size.x, fill * size.y}, at,
                             LAYER_OVERLAY, nullptr);
        HandleClose(material);
    }

    // Full until the first message sets a share.
    float m_fill = 1;
    Animation m_animation;
    GmCtlSkillDecayBlink m_blink;
};

class Pending : public CtlInstance {
public:
    static void OnClassShutdown() { CloseLists({ART_PENDING}); }
    void OnCreate(uintptr_t) {
        NoMouse(m_frameId);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        // Repaints only when the picture moves on, at most 16 times a second, and not on every
        // tick.
        if (hdr->msgId == FRAME_MSG_TICK && m_animation.Tick(TickSeconds(arg)))
            FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
        else if (hdr->msgId == FRAME_MSG_PAINT && Painting(arg, LAYER_OVERLAY))
            AddImage(m_frameId, Client(arg), ART_PENDING, m_animation.Image());
        return false;
    }

private:
    Animation m_animation;
};

// Draws nothing itself: it places a progress bar as its child and passes on the values. The bar
// runs down at the speed it is given, so this class needs no ticks.
class Duration : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        NoMouse(m_frameId);
        const uint32_t bar = FrameCreate(m_frameId, PROGRESS_PULSE_STYLE, GM_CTL_SKILL_DURATION_BAR,
                                         UiCtlProgressPulseProc, 0, nullptr);
        NoMouse(bar);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, Value(GM_CTL_SKILL_DURATION_MAX), nullptr);
        // From 0, so the first duration with a visible value counts as a rise and pulses.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(0), nullptr);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t bar = Bar();
        if (!bar)
            return true;
        const float w = msg->clientWidth, h = msg->clientHeight, pixel = FrameGetPixelSize();
        const FramePoint desired = FrameMeasure(bar, {w * DURATION_WIDTH, h});
        // Rounded down to a whole pixel: at a height of 56 and a pixel size of 1 the lift of 2.24
        // becomes 2. The guard avoids a division by 0.
        const float y = pixel > 0 ? std::floor(DURATION_LIFT * h / pixel) * pixel : 0;
        // Centred across: in a width of 100 the bar starts at 7.5 and is 85 wide. Its height is
        // the one it asked for at that width.
        FrameSetRect(bar, {w / 2 - DURATION_WIDTH * w / 2, y}, {DURATION_WIDTH * w, desired.y});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const uint32_t bar = Bar();
        if (!bar || !arg)
            return false;
        if (hdr->msgId == GM_CTL_SKILL_OVERLAY_MSG_SET) {
            FrameSendMsg(bar, PROGRESS_MSG_COLOR, arg, nullptr);
            return true;
        }
        if (hdr->msgId != GM_CTL_SKILL_OVERLAY_MSG_SET_2)
            return false;
        const float* pair = static_cast<const float*>(arg);
        uint32_t maximum = 0, current = 0;
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_MAX, nullptr, &maximum);
        // Asked of the bar and not remembered here, because the bar has been running down since
        // the last message and the pulse depends on what it shows now.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &current);
        const GmCtlSkillDurationBar set =
            GmCtlSkillDurationBarSet(pair[0], pair[1], maximum, current);
        if (set.pulse)
            FrameSendMsg(bar, PROGRESS_MSG_PULSE, nullptr, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(set.value), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_SPEED, &set.rate, nullptr);
        return true;
    }

private:
    uint32_t Bar() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_DURATION_BAR); }
};

class KeyLabel : public CtlInstance {
public:
    static void OnClassShutdown() { CloseLists({ART_KEY_LABEL}); }
    void OnCreate(uintptr_t) { NoMouse(m_frameId); }
    // Asks for a square of 24, or less where there is less room.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {std::min(msg->availWidth, float(KEY_LABEL_SIDE)),
                         std::min(msg->availHeight, float(KEY_LABEL_SIDE))};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == GM_CTL_SKILL_OVERLAY_MSG_SET && arg) {
            const uint32_t key = *static_cast<const uint32_t*>(arg);
            ASSERTMSG(key <= GM_CTL_SKILL_KEYS, "key <= KEYS");
            if (key != m_key) {
                m_key = key;
                FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
            }
            return true;
        }
        if (hdr->msgId == FRAME_MSG_PAINT && Painting(arg, LAYER_OVERLAY)) {
            // A key without a picture leaves the frame in place and empty.
            const uint32_t image = GmCtlSkillKeyLabelImage(m_key);
            if (image != GM_CTL_SKILL_NO_IMAGE)
                AddImage(m_frameId, Client(arg), ART_KEY_LABEL, image);
        }
        return false;
    }

private:
    uint32_t m_key = GM_CTL_SKILL_KEYS;
};

class Loading : public CtlInstance {
public:
    static void OnClassShutdown() { CloseLists({ART_LOADING}); }
    // The create parameter is the file id to wait for and must not be 0.
    void OnCreate(uintptr_t createParam) {
        m_pendingFileId = uint32_t(createParam);
        ASSERTMSG(m_pendingFileId, "m_pendingFileId");
        NoMouse(m_frameId);
        FrameSetTimer(m_frameId, LOADING_TIMER, LOADING_POLL_SECONDS);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_TIMER &&
            static_cast<const FrameMsgTimer*>(arg)->code == LOADING_TIMER) {
            // The timer is set again only while the file is still missing. Once the file is there
            // the picture fades out over 1.5 seconds and the asking stops.
            if (FileIdStreamExists(nullptr, m_pendingFileId, 0))
                FrameFade(m_frameId, 1, 0, LOADING_FADE_SECONDS, FADE_OUT);
            else
                FrameSetTimer(m_frameId, LOADING_TIMER, LOADING_POLL_SECONDS);
            return true;
        }
        if (hdr->msgId == FRAME_MSG_PAINT && Painting(arg, LAYER_OVERLAY))
            AddImage(m_frameId, Client(arg), ART_LOADING, 0);
        return false;
    }

private:
    uint32_t m_pendingFileId = 0;
};

// The clock's darkening colour, shared by every clock that draws.
HandleRec* s_clockMaterial = nullptr;
// Counts living clock frames, drawn or not. The material itself is made only at the first paint
// that needs it.
uint32_t s_clockMaterialUsers = 0;

class Recharge : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        NoMouse(m_frameId);
        ++s_clockMaterialUsers;
    }
    void OnDestroy() {
        // The last clock closes the material and clears the pointer, so that a later clock makes
        // it anew.
        if (!--s_clockMaterialUsers) {
            HandleCloseIfOpen(s_clockMaterial);
            s_clockMaterial = nullptr;
        }
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case GM_CTL_SKILL_OVERLAY_MSG_SET: {
            // Null is accepted and changes nothing; a running clock goes on.
            if (!arg)
                return true;
            const float remaining = static_cast<const float*>(arg)[0];
            const float total = static_cast<const float*>(arg)[1];
            // Only a run that started counts as elapsed; odd pairs start the clock afresh.
            float elapsed = total - remaining;
            // Written as negations so that a value that is not a number also ends up as 0. {3, 10}
            // starts 7 seconds in, while {12, 10} would give -2 and {-1, 10} would give 11, so
            // both start at 0.
            if (!(elapsed > 0) || !(elapsed <= total))
                elapsed = 0;
            // A total that is negative or not a number is ignored, leaving the clock as it was.
            if (!(total >= 0))
                return true;
            m_clock.Set(elapsed, total);
            m_running = true;
            // Ticks are registered with each new run because the end of the run before has
            // unregistered them.
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
            FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
            return true;
        }
        case FRAME_MSG_TICK:
            if (m_running && !m_clock.Advance(TickSeconds(arg))) {
                m_running = false;
                FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
                // Comes last, with the state already settled: the parent may remove this frame in
                // answer, so nothing here may use the members after the call. That is why the case
                // returns instead of going on to the repaint.
                FrameNotify(m_frameId, GM_CTL_SKILL_CLOCK_NOTIFY_DONE, 0, 0);
                return false;
            }
            FrameInvalidateLayers(m_frameId, 1u << LAYER_OVERLAY);
            return false;
        case FRAME_MSG_PAINT:
            if (Painting(arg, LAYER_OVERLAY))
                Paint(Client(arg));
            return false;
        default:
            return false;
        }
    }

    const GmClock& Clock() const { return m_clock; }

private:
    void Paint(const FrameRectF& r) {
        // The rectangle has to be set before the vertices are asked for, since they are in the
        // frame's own units.
        m_clock.SetRect({r.x1, r.y1, r.x2, r.y2});
        if (!s_clockMaterial) { // made by the first clock that draws, kept while clocks live
            // Blended by the colour's alpha: an additive layer of black would add nothing.
            s_clockMaterial = GrMaterialCreateColor(GM_CLOCK_COLOR, CLOCK_MATERIAL_FLAGS, 0);
        }
        const std::vector<GmClockVertex>& vertices = m_clock.Vertices();
        if (!s_clockMaterial || vertices.empty())
            return;
        // The vertices already come in drawing order, so the indices simply count up from 0.
        std::vector<uint16_t> indices(vertices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t(i);
        HandleRec* geoset = GrGeosetCreate(uint32_t(vertices.size()), CLOCK_FVF, vertices.data(),
                                           uint32_t(indices.size()), indices.data(), 0);
        HandleRec* model =
            geoset ? GrModelCreate(1, &geoset, &s_clockMaterial, nullptr, nullptr) : nullptr;
        // Closed whether or not the model could be made, so a failure leaves no geoset behind.
        HandleCloseIfOpen(geoset);
        if (!model)
            return;
        GrModelSetLayer(model, CLOCK_MODEL_LAYER);
        // The vertices are in frame units already; without a stored transform nothing shows.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        FrameAddModels(m_frameId, 1, &model, LAYER_OVERLAY);
        HandleClose(model);
    }

    GmClock m_clock{0};
    bool m_running = false;
};

class Requirements : public CtlInstance {
public:
    static void OnClassShutdown() {
        CloseLists({ART_PROVIDED, ART_REQUIRED, ART_WEAPON, ART_FAILED});
    }
    void OnCreate(uintptr_t) { NoMouse(m_frameId); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case GM_CTL_SKILL_OVERLAY_MSG_SET:
            // Here this message only asks: it writes the failed flag to out and changes nothing.
            // New markers come with the second message.
            if (out)
                *static_cast<uint32_t*>(out) = m_markers.failed;
            return true;
        case GM_CTL_SKILL_OVERLAY_MSG_SET_2: {
            const auto* msg = static_cast<const GmCtlSkillRequirementsMsg*>(arg);
            ASSERTMSG(msg, "msg");
            ASSERTMSG(msg->weapon <= GM_CTL_SKILL_WEAPON_NONE,
                      "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
            // The flag is brought to 0 or 1 before the comparison, so two different nonzero values
            // do not pass for a change.
            const GmCtlSkillRequirementsMsg next = {msg->provided, msg->required, msg->weapon,
                                                    msg->failed ? 1u : 0u};
            const bool changed = next.provided != m_markers.provided ||
                                 next.required != m_markers.required ||
                                 next.weapon != m_markers.weapon || next.failed != m_markers.failed;
            if (changed) {
                m_markers = next;
                // The pieces lie on two layers, the failed sign on one and the markers on the
                // other, so the whole frame is repainted.
                FrameInvalidate(m_frameId);
            }
            // Tells the sender whether the message changed what is shown.
            if (out)
                *static_cast<uint32_t*>(out) = changed ? 1 : 0;
            return true;
        }
        case FRAME_MSG_PAINT: {
            const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
            const FrameRectF& r = paint->client;
            // The pieces are worked out again for each paint, so they follow the frame's size;
            // those on layers not asked for are skipped.
            for (const GmCtlSkillMarkerPiece& piece :
                 GmCtlSkillMarkerPieces(m_markers.provided, m_markers.required, m_markers.weapon,
                                        m_markers.failed != 0, r.x1, r.y1, r.x2, r.y2)) {
                if (!(paint->layers & (1u << piece.layer)))
                    continue;
                // Indexed by the piece's list value, so the order has to match
                // GmCtlSkillMarkerList.
                static const SkImageEffectArt LISTS[] = {ART_FAILED, ART_PROVIDED, ART_REQUIRED,
                                                         ART_WEAPON};
                AddImage(m_frameId, {piece.x0, piece.y0, piece.x1, piece.y1},
                         LISTS[uint32_t(piece.list)], piece.image, piece.layer);
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    // No markers but the failed flag set: until the first message a new frame shows the failed
    // sign, and a first message without failure counts as a change.
    GmCtlSkillRequirementsMsg m_markers = {GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE,
                                           GM_CTL_SKILL_WEAPON_NONE, 1};
};

} // namespace

// The parent uses this one function for all the child codes in PLAIN; a frame with another code
// draws nothing.
uint32_t GmCtlSkillImageOverlayProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<PlainOverlay>(hdr, arg, out);
}

uint32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Adrenaline>(hdr, arg, out);
}

uint32_t GmCtlSkillPendingProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Pending>(hdr, arg, out);
}

uint32_t GmCtlSkillDurationProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Duration>(hdr, arg, out);
}

uint32_t GmCtlSkillKeyLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<KeyLabel>(hdr, arg, out);
}

uint32_t GmCtlSkillLoadingProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Loading>(hdr, arg, out);
}

uint32_t GmCtlSkillRechargeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Recharge>(hdr, arg, out);
}

uint32_t GmCtlSkillRequirementsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Requirements>(hdr, arg, out);
}
