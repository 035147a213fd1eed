/*
 * Shows one attribute of one agent as a centred number, coloured by how the current value compares
 * with the attribute's level. The creation parameter fixes the agent and attribute for the life of
 * the frame. Creation and each matching attribute event lead to Update, which reads the entry
 * afresh and sets text and colour together.
 */
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribconst.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace {

constexpr uint32_t TEXT_STYLE =
    CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_FLAGS = 64;
constexpr float INSET = 1;

class Level : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = UiCtlPanelProc; }
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        const auto* create = reinterpret_cast<const AttribTipCreate*>(createParam);
        ASSERTMSG(create->attribute < CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
        // Copied into members because later updates need them, and the list that creates these
        // rows passes the address of a local variable.
        m_agent = create->agent;
        m_attribute = create->attribute;
        const uint32_t text =
            FrameCreate(m_frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(TEXT_FLAGS)), nullptr);
        FrameSetTooltip(m_frameId, ATTRIB_TIP_LEVEL, GmTipCharAttribProc, create, sizeof *create);
        FrameSetTooltipPlacement(m_frameId, 10, 5, {-79, 0});
        // Needs the text child and both members in place; without the child, Update returns
        // without doing anything.
        Update();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_ATTRIB);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (const uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSetRect(text, {0, -INSET}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS) {
            float* insets = static_cast<float*>(out); // left, bottom, right, top
            insets[0] = 0, insets[1] = INSET, insets[2] = 0, insets[3] = INSET;
            *result = 0;
            return true;
        }
        if (hdr->msgId == UI_MSG_CHAR_ATTRIB && attrib::Names(arg, m_agent, m_attribute))
            Update();
        return false;
    }

private:
    void Update() {
        const uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT);
        if (!text)
            return;
        const CharCliAttribEntry entry = attrib::Entry(m_agent, m_attribute);
        // A negative value counts as 0 for both text and colour. Without the clamp, the unsigned
        // cast below would turn -1 into 4294967295.
        const int32_t value = entry.value < 0 ? 0 : entry.value;
        CtlTextSetText(text, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, uint32_t(value), 0));
        const uint32_t color = AttribLevelColor(value, entry.level);
        CtlTextSetColor(text, &color);
    }

    uint32_t m_agent = 0;
    uint32_t m_attribute = 0;
};

} // namespace

// Compares the value with the level: 12 against 10 gives the above colour, 8 the below colour, and
// 10 the equal one.
uint32_t AttribLevelColor(int32_t value, int32_t level) {
    if (value < level)
        return ATTRIB_LEVEL_BELOW;
    return value > level ? ATTRIB_LEVEL_ABOVE : ATTRIB_LEVEL_EQUAL;
}

uint32_t AttribLevelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Level>(hdr, arg, out);
}
