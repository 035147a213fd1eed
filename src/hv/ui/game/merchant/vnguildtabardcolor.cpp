// The tabard colour picker: three guild colours (background, emblem, pattern), one edited at a
// time through a palette of the sixteen colours at the part's brightness and a brightness
// slider. It writes its three words into the tabard page's design when asked.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "hv/const/constcolor.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/controls/gmctlcolorpick.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// The three button codes equal the part numbers below, and OnChildNotify stores a button's code
// straight into m_currColor. Renumbering one enum without the other would edit the wrong part.
enum : uint32_t {
    CP_BTN_BACKGROUND = 0,
    CP_BTN_EMBLEM = 1,
    CP_BTN_PATTERN = 2,
    CP_BRIGHTNESS = 3,
    CP_PALETTE = 4,
};
enum : uint32_t {
    PART_BACKGROUND = 0,
    PART_EMBLEM = 1,
    PART_PATTERN = 2,
    PARTS = 3,
};
enum : uint32_t {
    TEXT_EMBLEM = 1029,
    TEXT_BACKGROUND = 1030,
    TEXT_PATTERN = 1031,
};
constexpr uint32_t GUILD_COLORS = 16;
constexpr uint32_t GUILD_BRIGHTNESSES = 16;
constexpr uint32_t DEFAULT_BRIGHTNESS = 8;
constexpr uint32_t PALETTE_ROWS = 4;

// The design word each part lives in: background 0, emblem 2, pattern 1.
constexpr uint32_t PART_WORD[PARTS] = {0, 2, 1};

class CVnGuildTabardColor : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    // Indexed by part, not by design word: PART_WORD translates when a design is read or written,
    // so the pattern at index 2 lands in word 1. These values are what the picker holds; the
    // slider and palette merely show the current part.
    ConstGuildColor m_colors[PARTS] = {};
    // Starts at the emblem, in step with the button that OnCreate checks. Must stay below PARTS,
    // since it indexes m_colors.
    uint32_t m_currColor = PART_EMBLEM;

private:
    void Load(const uint32_t* design);
    void ShowBrightness() const;
    void UpdatePalette() const;
};

void CVnGuildTabardColor::OnCreate(const FrameCreateMsg* msg) {
    struct Button {
        uint32_t code, styles, text;
        const char16_t* name;
    };
    const Button buttons[] = {{CP_BTN_EMBLEM, 0xC0000, TEXT_EMBLEM, u"BtnEmblem"},
                              {CP_BTN_BACKGROUND, 0x40000, TEXT_BACKGROUND, u"BtnBackground"},
                              {CP_BTN_PATTERN, 0x40000, TEXT_PATTERN, u"BtnPattern"}};
    for (const Button& b : buttons)
        FrameCreate(m_frameId, b.styles, b.code, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(b.text)), b.name);
    if (const uint32_t emblem = FrameGetChild(m_frameId, CP_BTN_EMBLEM))
        FrameSendMsg(emblem, CTL_BTN_MSG_SET_CHECKED, reinterpret_cast<const void*>(1), nullptr);
    uint32_t colors[GUILD_COLORS];
    // The palette starts at brightness 8 for each colour, the same value the parts get below, so
    // without a design it needs no second update; it has no selection yet.
    for (uint32_t id = 0; id < GUILD_COLORS; ++id)
        colors[id] = ConstColorPackGuild({id, DEFAULT_BRIGHTNESS});
    const GmCtlColorPickCreate palette = {
        colors, 1, 0, GUILD_COLORS, PALETTE_ROWS, GM_CTL_COLOR_PICK_NONE};
    FrameCreate(m_frameId, 0, CP_PALETTE, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&palette),
                u"ColorPick");
    if (const uint32_t slider =
            FrameCreate(m_frameId, 0, CP_BRIGHTNESS, UiCtlSliderProc, 0, u"Brightness")) {
        const CtlSliderRange range = {0, int32_t(GUILD_BRIGHTNESSES - 1)};
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    }
    // Defaults go in before Load, which keeps a part's present value when its word is out of
    // range. The controls already exist here because Load sends messages to them.
    for (ConstGuildColor& part : m_colors)
        part = {0, DEFAULT_BRIGHTNESS};
    if (const auto* design = reinterpret_cast<const uint32_t*>(msg->createParam)) {
        Load(design);
    } else {
        ShowBrightness();
    }
    FrameApplyForm(m_frameId, u"VnGuildTabardColor");
}

void CVnGuildTabardColor::Load(const uint32_t* design) {
    for (uint32_t part = 0; part < PARTS; ++part) {
        const uint32_t packed = design[PART_WORD[part]];
        // Valid words are 0 to 255, colour times 16 plus brightness: 0x7A splits into colour 7 and
        // brightness 10. A bad word costs only its own part; the others still load.
        if (packed >= GUILD_COLORS * GUILD_BRIGHTNESSES) {
            LogMsgA(2, "Tabard colours: packed colour %u is no guild colour; part %u kept", packed,
                    part);
            continue;
        }
        m_colors[part] = ConstColorSplitGuild(packed);
    }
    ShowBrightness();
    UpdatePalette();
}

void CVnGuildTabardColor::ShowBrightness() const {
    ASSERTMSG(m_currColor < PARTS, "m_currColor < arrsize(m_colors)");
    if (const uint32_t slider = FrameGetChild(m_frameId, CP_BRIGHTNESS))
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE,
                     reinterpret_cast<const void*>(uintptr_t(m_colors[m_currColor].brightness)),
                     nullptr);
}

void CVnGuildTabardColor::UpdatePalette() const {
    ASSERTMSG(m_currColor < PARTS, "m_currColor < arrsize(m_colors)");
    const ConstGuildColor& current = m_colors[m_currColor];
    uint32_t colors[GUILD_COLORS];
    // All sixteen swatches are recoloured to the current part's brightness, so this must follow a
    // change of the part or of its brightness.
    for (uint32_t id = 0; id < GUILD_COLORS; ++id)
        colors[id] = ConstColorPackGuild({id, current.brightness});
    if (const uint32_t palette = FrameGetChild(m_frameId, CP_PALETTE)) {
        const GmCtlColorPickColors set = {colors, current.colorId};
        FrameSendMsg(palette, GM_CTL_COLOR_PICK_MSG_SET_COLORS, &set, nullptr);
    }
}

bool CVnGuildTabardColor::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case VN_TABARD_PICKER_MSG_RANDOM:
        for (ConstGuildColor& part : m_colors) {
            // The masks work because both counts are powers of two, giving 0 to 15. No change is
            // announced here; whoever sends the message must read the design back with the write
            // message.
            part.brightness = RandomGetU32() & (GUILD_BRIGHTNESSES - 1);
            part.colorId = RandomGetU32() & (GUILD_COLORS - 1);
        }
        ShowBrightness();
        UpdatePalette();
        return true;
    case VN_TABARD_PICKER_MSG_WRITE: {
        auto* design = static_cast<uint32_t*>(out);
        ASSERTMSG(design, "tabard");
        // Fills words 0, 2 and 1 alone, so several pickers can write into one design in turn.
        for (uint32_t part = 0; part < PARTS; ++part)
            design[PART_WORD[part]] = ConstColorPackGuild(m_colors[part]);
        return true;
    }
    case VN_TABARD_PICKER_MSG_LOAD:
        // A null design leaves the colours alone, and the message still counts as handled.
        if (arg)
            Load(static_cast<const uint32_t*>(arg));
        return true;
    default:
        return false;
    }
}

void CVnGuildTabardColor::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case CP_BTN_BACKGROUND:
    case CP_BTN_EMBLEM:
    case CP_BTN_PATTERN:
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        m_currColor = msg->childCode;
        ShowBrightness();
        UpdatePalette();
        return;
    case CP_BRIGHTNESS:
        if (msg->notifyId != CTL_SLIDER_NOTIFY_CHANGED &&
            msg->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
            return;
        // Anything past the end becomes 15. The value is compared unsigned, so a negative one
        // counts as huge and ends at 15 too.
        m_colors[m_currColor].brightness = uint32_t(msg->param1) < GUILD_BRIGHTNESSES
                                               ? uint32_t(msg->param1)
                                               : GUILD_BRIGHTNESSES - 1;
        UpdatePalette();
        FrameNotify(m_frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
        return;
    case CP_PALETTE:
        // A choice of 16 or more, which no swatch has, is dropped and not clamped, so m_colors
        // keeps ids that pack into a byte.
        if (msg->notifyId != GM_CTL_COLOR_PICK_NOTIFY_CHOSEN ||
            uint32_t(msg->param1) >= GUILD_COLORS)
            return;
        m_colors[m_currColor].colorId = uint32_t(msg->param1);
        FrameNotify(m_frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
        return;
    default:
        return;
    }
}

} // namespace

uint32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildTabardColor>(hdr, arg, out);
}
