/*
 * Builds a small tag over a player's agent from child controls: a name for a party of one, or an
 * icon and a number for a larger one. The name control's procedure and the icon list sit in one
 * static state shared by the tags. Both are read when a tag is created, so they must be set up
 * before it; a tag made earlier does not gain them later. Layout and Measure look the children up
 * by code and leave out those that are absent.
 */
#include "hv/ui/game/agenttext/atparty.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atfloat.h"

namespace {

// The player-name control's messages: the player, the colour and its option.
constexpr uint32_t NAME_MSG_PLAYER = 74;
constexpr uint32_t NAME_MSG_COLOR = 71;
constexpr uint32_t NAME_MSG_OPTION = 73;
constexpr uint32_t NAME_OPTION = 0x10;
constexpr uint32_t NAME_STYLE = 0xA300;
constexpr uint32_t COUNT_STYLE =
    CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t ICON_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TEXT_MEMBERS = 4; // "{count}"
constexpr float PARTY_ICON = 16.0f;

// The procedure is supplied through AtPartySetNameProc. The icon list is owned here, from
// AtPartyIconsCreate until AtPartyIconsDestroy.
struct PartyState {
    FrameProc nameProc = nullptr;
    HandleRec* icons = nullptr;
};

PartyState& S() {
    static PartyState s_state;
    return s_state;
}

// The static text's create record: its coded text.
struct TextCreate {
    const char16_t* text;
};

// Create makes either the count or the name, so one lookup after the other finds the text child.
// Zero means there is none, as for a single member with no name procedure set.
uint32_t Shown(uint32_t frame) {
    const uint32_t count = FrameGetChild(frame, AT_CHILD_PARTY_COUNT);
    return count ? count : FrameGetChild(frame, AT_CHILD_PARTY_NAME);
}

} // namespace

void AtPartySetNameProc(FrameProc proc) {
    S().nameProc = proc;
}

void AtPartyIconsCreate() {
    ASSERTMSG(!S().icons, "!s_iconList");
    // The list then stays null, and Create leaves out the icon child.
    if (!GrDeviceExists())
        return; // nothing is drawn without graphics
    S().icons = UiCtlImageListLoad(17, 7, 0, {16, 16}, {16, 16}, AT_FILE_PARTY_ICONS, 1);
}

void AtPartyIconsDestroy() {
    HandleCloseIfOpen(S().icons);
    // Clearing the pointer lets AtPartyIconsCreate run again without failing its assert.
    S().icons = nullptr;
}

// The handle still belongs to this module, so a caller must not close it. It is null until the
// list is loaded.
HandleRec* AtPartyIcons() {
    return S().icons;
}

void AtParty::Create(const AtPartyMsg* r) {
    ASSERTMSG(r, "msg.createParam");
    m_agent = CharCliPlayerGetAgentId(r->player);
    // A count of 0 is treated like 1 and shows the name.
    if (r->count < 2) {
        if (S().nameProc) {
            const uint32_t name =
                FrameCreate(m_frame, NAME_STYLE, AT_CHILD_PARTY_NAME, S().nameProc, 0, nullptr);
            // The player number travels in the pointer itself, as the option does below; the
            // colour is passed by address.
            FrameSendMsg(name, NAME_MSG_PLAYER, reinterpret_cast<const void*>(uintptr_t(r->player)),
                         nullptr);
            FrameSendMsg(name, NAME_MSG_COLOR, &r->color, nullptr);
            FrameSendMsg(name, NAME_MSG_OPTION,
                         reinterpret_cast<const void*>(uintptr_t(NAME_OPTION)), nullptr);
        }
    } else {
        // Without graphics there is no icon list, and no icon to show.
        if (S().icons) {
            const CtlImageListImage icon = {S().icons, 0};
            FrameCreate(m_frame, ICON_STYLE, AT_CHILD_PARTY_ICON, CtlImageListProc,
                        reinterpret_cast<uintptr_t>(&icon), nullptr);
        }
        // The count goes in as a number parameter of a coded text, which the text control receives
        // in its create record.
        const TextCreate text = {TextEncodeParams(TEXT_MEMBERS, TEXT_PARAM_NUM1, r->count, 0)};
        const uint32_t count = FrameCreate(m_frame, COUNT_STYLE, AT_CHILD_PARTY_COUNT, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(&text), nullptr);
        CtlTextSetColor(count, &r->color);
        FrameSendMsg75(count, AT_FLOAT_TEXT_FORMAT);
    }
    m_color = r->color;
    FrameSetTextStyle(m_frame, 0);
    Hide();
    m_flags |= AT_FLAG_CLICKABLE | AT_FLAG_HEAD;
}

// The text child starts at 2 and the icon follows one unit after it, both centred in height. In a
// tag 20 tall, a count of 12 by 14 goes to (2, 3) and the icon to (15, 2). Without a text child
// the icon itself starts at 2.
void AtParty::Layout(float width, float height) {
    float x = 2;
    if (const uint32_t shown = Shown(m_frame)) {
        const FramePoint size = FrameMeasure(shown, {width, height});
        FrameSetRect(shown, {2, (height - size.y) * 0.5f}, size);
        x = size.x + 3;
    }
    if (const uint32_t icon = FrameGetChild(m_frame, AT_CHILD_PARTY_ICON))
        FrameSetRect(icon, {x, (height - PARTY_ICON) * 0.5f}, {PARTY_ICON, PARTY_ICON});
}

// Matches Layout: a count of 12 by 14 with an icon gives 12 + 17 + 4 = 33 wide and 16 + 4 = 20
// tall. The icon then ends at 31, which leaves 2 units at the right as at the left.
FramePoint AtParty::Measure(FramePoint avail) {
    const uint32_t shown = Shown(m_frame);
    FramePoint size = shown ? FrameMeasure(shown, avail) : FramePoint{0, 0};
    if (FrameGetChild(m_frame, AT_CHILD_PARTY_ICON)) {
        size.x += PARTY_ICON + 1;
        size.y = std::max(size.y, PARTY_ICON);
    }
    return {size.x + 4, size.y + 4};
}

uint32_t AtPartyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    auto* at = static_cast<AtParty*>(AtGet(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* party = new AtParty(hdr->frameId);
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<AtBase*>(party));
        party->Create(reinterpret_cast<const AtPartyMsg*>(
            static_cast<const FrameCreateMsg*>(arg)->createParam));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The base procedure still gets this message, so the parameter is cleared along with the
        // object.
        delete at;
        *hdr->param = 0;
        break;
    // Answered here so that the base procedure does not paint; what the tag shows comes from its
    // children.
    case FRAME_MSG_PAINT:
        return 0;
    case FRAME_MSG_LAYOUT:
        if (at) {
            const auto* layout = static_cast<const FrameLayoutMsg*>(arg);
            at->Layout(layout->clientWidth, layout->clientHeight);
            return 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        if (at) {
            const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
            *measure->desired = at->Measure({measure->availWidth, measure->availHeight});
            return 0;
        }
        break;
    default:
        break;
    }
    return AtBaseProc(hdr, arg, out);
}
