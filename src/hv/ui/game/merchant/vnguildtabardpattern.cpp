// The tabard pattern picker: four arrow buttons step through the 9 x 32 cape patterns, the small
// ones one pattern at a time, the large ones a whole group, both wrapping around. Also the arrow
// buttons' art, shared with the tabard page's zoom button.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "hv/const/constguild.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

enum : uint32_t {
    PP_TEXT = 1,
    PP_LEFT_LARGE = 2,
    PP_LEFT = 3,
    PP_RIGHT = 4,
    PP_RIGHT_LARGE = 5,
};
constexpr uint32_t TABARD_PATTERN_TEXT_PATTERN = 1028;
constexpr uint32_t ART_ARROWS = 111776;
constexpr uint32_t ARROW_IMAGES = 10;
// These index 32-bit words of the tabard record. Load reads words 3 and 4 and the write message
// fills 3, 4 and 6, so a buffer passed for writing must hold at least seven words.
constexpr uint32_t WORD_GROUP = 3;
constexpr uint32_t WORD_PATTERN = 4;
constexpr uint32_t WORD_KEPT = 6;

// One list serves all arrow buttons. It is null until the class start message loads it and again
// after class shutdown, so drawing has to test it.
HFrameImageList& Arrows() {
    static HFrameImageList s_list = nullptr;
    return s_list;
}

class CVnGuildTabardPattern : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    // Not an override: the base here is UiCtlInstance, not CVnPage. VnPageProc finds this method
    // by name on its template type, so the signature must stay in step with that call.
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    // Zero-based. Load refuses values out of range and the steps and random picks are taken modulo
    // the counts, so the pair stays a valid cape pattern.
    uint32_t m_group = 0;
    uint32_t m_pattern = 0;

private:
    void Load(const uint32_t* design);
};

void CVnGuildTabardPattern::OnCreate(const FrameCreateMsg* msg) {
    const uintptr_t text[1] = {
        reinterpret_cast<uintptr_t>(TextEncode(TABARD_PATTERN_TEXT_PATTERN))};
    FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER, PP_TEXT, CtlTextProc,
                reinterpret_cast<uintptr_t>(text), u"TxtPattern");
    struct Arrow {
        uint32_t code, art;
        const char16_t* name;
    };
    // The art numbers select image pairs in VnArrowButtonImage: 1 gives images 0 and 1, 0 gives 2
    // and 3, 2 gives 4 and 5, 4 gives 6 and 7.
    const Arrow arrows[] = {{PP_LEFT_LARGE, 1, u"BtnLeftLarge"},
                            {PP_LEFT, 0, u"BtnLeft"},
                            {PP_RIGHT, 2, u"BtnRight"},
                            {PP_RIGHT_LARGE, 4, u"BtnRightLarge"}};
    for (const Arrow& a : arrows)
        if (const uint32_t button =
                FrameCreate(m_frameId, 0x20000, a.code, UiCtlBtnProc, 0, a.name))
            FrameAddClass(button, VnArrowButtonArtProc, a.art);
    // Without a design the picker starts at group 0, pattern 0.
    if (const auto* design = reinterpret_cast<const uint32_t*>(msg->createParam))
        Load(design);
    FrameApplyForm(m_frameId, u"VnGuldTabardPattern");
}

// Takes over both words or neither: the two checks come before the first assignment, so a bad
// pattern cannot leave a new group beside the old pattern. The caller gets no sign of a refusal
// except the log line.
void CVnGuildTabardPattern::Load(const uint32_t* design) {
    if (design[WORD_GROUP] >= ConstGuildGetPatternGroupCount() ||
        design[WORD_PATTERN] >= ConstGuildGetPatternsPerGroup()) {
        LogMsgA(2, "Tabard pattern: group %u, pattern %u is no cape pattern; kept",
                design[WORD_GROUP], design[WORD_PATTERN]);
        return;
    }
    m_group = design[WORD_GROUP];
    m_pattern = design[WORD_PATTERN];
}

bool CVnGuildTabardPattern::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case VN_TABARD_PICKER_MSG_RANDOM:
        // The parent gets no change notice for a random pick or a load; just the arrow clicks send
        // one. A sender that shows the pattern has to read it back itself.
        m_group = RandomGetU32() % ConstGuildGetPatternGroupCount();
        m_pattern = RandomGetU32() % ConstGuildGetPatternsPerGroup();
        return true;
    case VN_TABARD_PICKER_MSG_WRITE: {
        auto* design = static_cast<uint32_t*>(out);
        ASSERTMSG(design, "tabard");
        // Words other than 3, 4 and 6 keep what the caller put there, so several writers can fill
        // one record. Word 6 is carried over from the guild's present cape, or is 0 if there is
        // none.
        design[WORD_GROUP] = m_group;
        design[WORD_PATTERN] = m_pattern;
        const uint32_t* cape = GuildCliGetGuildCape(GuildCliGetOwnGuildId());
        design[WORD_KEPT] = cape ? cape[WORD_KEPT] : 0;
        return true;
    }
    case VN_TABARD_PICKER_MSG_LOAD:
        if (arg)
            Load(static_cast<const uint32_t*>(arg));
        return true;
    default:
        return false;
    }
}

// The small arrows treat group and pattern as one running number. With 9 groups of 32, a step left
// from 0/0 gives group 8, pattern 31, and a step right from there returns to 0/0. The large arrows
// keep the pattern index.
void CVnGuildTabardPattern::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
        return;
    const uint32_t groups = ConstGuildGetPatternGroupCount();
    const uint32_t patterns = ConstGuildGetPatternsPerGroup();
    switch (msg->childCode) {
    case PP_LEFT_LARGE:
        // The count is added before the 1 is taken off because the values are unsigned: 0 - 1
        // would wrap to 4294967295, and that modulo 9 is 3 instead of 8.
        m_group = (m_group + groups - 1) % groups;
        break;
    case PP_LEFT:
        // The group has to be settled first, while m_pattern still holds the old value that tells
        // whether the step crosses a group border.
        if (m_pattern == 0)
            m_group = (m_group + groups - 1) % groups;
        m_pattern = (m_pattern + patterns - 1) % patterns;
        break;
    case PP_RIGHT:
        if (m_pattern + 1 == patterns)
            m_group = (m_group + 1) % groups;
        m_pattern = (m_pattern + 1) % patterns;
        break;
    case PP_RIGHT_LARGE:
        m_group = (m_group + 1) % groups;
        break;
    default:
        return;
    }
    // The notice carries no selection; VN_TABARD_PICKER_MSG_WRITE fetches it.
    FrameNotify(m_frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
}

} // namespace

// Images lie in pairs, the normal one even and the pressed one odd. Art 8 pressed gives 9, the
// last of the ten images; art 0 and unknown values share the pair 2 and 3.
uint32_t VnArrowButtonImage(uint32_t art, bool pressed) {
    uint32_t base = 2;
    switch (art) {
    case 1:
        base = 0;
        break;
    case 2:
        base = 4;
        break;
    case 4:
        base = 6;
        break;
    case 8:
        base = 8;
        break;
    default:
        break;
    }
    return base + (pressed ? 1 : 0);
}

uint32_t VnArrowButtonArtProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        Arrows() = UiCtlImageListLoad(3, 7, 18, {21, 21}, {128, 64}, ART_ARROWS, ARROW_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Arrows());
        Arrows() = nullptr;
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS:
        return 0; // the arrows fill the button
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // Element 0 is replaced by the arrow and does not reach the default drawing. Other
        // elements, and a button drawn without a loaded list, do.
        if (!msg || msg->element != 0 || !Arrows())
            return FrameDefProc(hdr, arg, out);
        const uint32_t art = hdr->param ? uint32_t(*hdr->param) : 0;
        FrameAddImage(hdr->frameId, &msg->rect, Arrows(),
                      VnArrowButtonImage(art, CtlBtnIsPushed(hdr->frameId) != 0), 0, nullptr);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildTabardPattern>(hdr, arg, out);
}
