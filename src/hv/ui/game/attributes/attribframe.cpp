/*
 * Builds the character's attributes window: a doll, name and profession lines, a stats panel and
 * tabbed pages, laid out from the top down. OnCreate makes the children and registers for
 * profession changes, which OnMessage turns into a fresh profession line. The chosen tab is kept
 * in a file-level variable, so it outlasts the window and the next one opens on it. The doll's
 * procedure comes from a replaceable service table read at creation, so a table installed later
 * does not affect an open window.
 */
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"

namespace {

constexpr uint32_t STYLE_PANEL = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t STYLE_DOLL = 0x2100;
constexpr uint32_t STYLE_TEXT = FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_STYLE_NAME = 8;
constexpr uint32_t TEXT_STYLE_PROFESSION = 7;
constexpr float DOLL_SIZE = 52;
constexpr float GAP_DOLL = 10, GAP_TOP = 8, GAP_LINES = 6, GAP_HEADER = 2, GAP_PANEL = 4;
constexpr uint32_t DOLL_VIEW[] = {0, 1};
constexpr uint32_t DOLL_INPUT[] = {0, 0, 14};

struct Page {
    uint32_t label;
    uint32_t style;
    int32_t code;
    FrameProc proc;
};
// Tabs are added in this order. The label is a text id that OnCreate encodes, and code is what
// s_lastPage stores.
constexpr Page PAGES[] = {{27539, 0, ATTRIB_PAGE_FACTIONS, AttribFactionsProc},
                          {27540, 0, ATTRIB_PAGE_TITLES, AttribTitlesProc},
                          {61659, 0x20000, ATTRIB_PAGE_ACCOUNT, UiCtlScrollViewProc}};

int32_t s_lastPage = ATTRIB_PAGE_FACTIONS;

uint32_t AbsentDoll(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The equipment doll");
}

uint32_t AbsentStat(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The character statistic");
}

// Default table; it keeps s_services non-null, so AttribGetServices can dereference it without a
// check.
const AttribServices ABSENT = {AbsentDoll, AbsentStat};
const AttribServices* s_services = &ABSENT;

class Window : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const AttribServices& services = AttribGetServices();
        FrameCreate(m_frameId, STYLE_PANEL, ATTRIB_CHILD_EXPERIENCE, AttribStatsProc, 0, nullptr);
        const uint32_t doll =
            FrameCreate(m_frameId, STYLE_DOLL, ATTRIB_CHILD_DOLL, services.agentDoll, 0, nullptr);
        const uint32_t pages =
            FrameCreate(m_frameId, STYLE_PANEL, ATTRIB_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        const uint32_t name =
            FrameCreate(m_frameId, STYLE_TEXT, ATTRIB_CHILD_NAME, CtlTextProc, 0, nullptr);
        const uint32_t profession =
            FrameCreate(m_frameId, STYLE_TEXT, ATTRIB_CHILD_PROFESSION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, TEXT_STYLE_NAME);
        FrameSetTextStyle(profession, TEXT_STYLE_PROFESSION);
        if (const char16_t* player = CharCliPlayerGetName(MissionCliGetPlayerId()))
            CtlTextSetText(name, player);
        FrameSendMsg(doll, 84,
                     reinterpret_cast<const void*>(uintptr_t(CharCliAgentGetControlled())),
                     nullptr);
        FrameSendMsg(doll, 90, DOLL_VIEW, nullptr);
        FrameSendMsg(doll, 88, DOLL_INPUT, nullptr);
        // Passed by address as the account tab's parameter, so it lives outside the loop and stays
        // valid during the sends. It names the procedure for the scroll view's content.
        const CtlViewPageDesc account = {0, AttribAccountProc, 0};
        for (const Page& page : PAGES) {
            const uintptr_t param =
                page.code == ATTRIB_PAGE_ACCOUNT ? reinterpret_cast<uintptr_t>(&account) : 0;
            const CtlPageDesc desc = {reinterpret_cast<uintptr_t>(TextEncode(page.label)),
                                      page.style, page.code, page.proc, param};
            FrameSendMsg(pages, CTL_PAGE_MSG_ADD, &desc, nullptr);
        }
        // Comes after the loop because the code has to name a tab that has already been added.
        FrameSendMsg(pages, CTL_PAGE_MSG_SET_CURRENT,
                     reinterpret_cast<const void*>(intptr_t(s_lastPage)), nullptr);
        ShowProfessions();
        FrameRegisterMsg(m_frameId, AV_MSG_PROFESSIONS_CHANGED);
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
            const auto* notice = static_cast<const FrameNotifyMsg*>(arg);
            if (notice->childCode == ATTRIB_CHILD_PAGES &&
                notice->notifyId == CTL_PAGE_NOTIFY_CHANGED)
                s_lastPage = CtlPageGetCurrent(Child(ATTRIB_CHILD_PAGES));
        } else if (hdr->msgId == AV_MSG_PROFESSIONS_CHANGED) {
            // The first word is the agent whose professions changed; changes to agents other than
            // the controlled one are ignored.
            const auto* event = static_cast<const uint32_t*>(arg);
            if (event && event[0] == CharCliAgentGetControlled())
                ShowProfessions();
        }
        return false;
    }

private:
    void ShowProfessions() {
        const std::u16string line = AttribProfessionLine(CharCliAgentGetControlled());
        CtlTextSetText(Child(ATTRIB_CHILD_PROFESSION), line.c_str());
    }
};

bool Window::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth, height = msg->clientHeight;
    // Callers give top as a distance down from the upper edge, while frame positions count up from
    // the lower one. With height 400, the 52-high doll at top 0 lands at y = 348. A missing child
    // is skipped.
    auto place = [&](uint32_t code, float x, float top, float w, float h) {
        if (const uint32_t child = Child(code))
            FrameSetRect(child, {x, height - top - h}, {w, h});
    };
    place(ATTRIB_CHILD_DOLL, 0, 0, DOLL_SIZE, DOLL_SIZE);
    const float textX = DOLL_SIZE + GAP_DOLL, textWidth = std::max(0.0f, width - textX);
    float top = GAP_TOP;
    // Name and profession stack beside the doll. With measured heights 16 and 14, the name sits at
    // 8, the profession at 8 + 16 + 6 = 30, and top ends at 44.
    for (uint32_t code : {ATTRIB_CHILD_NAME, ATTRIB_CHILD_PROFESSION}) {
        const uint32_t child = Child(code);
        const float h = child ? FrameMeasure(child, {textWidth, height}).y : 0;
        place(code, textX, top, textWidth, h);
        top += h + (code == ATTRIB_CHILD_NAME ? GAP_LINES : 0);
    }
    // Doll or text, whichever reaches lower, decides where the panel starts: max(52, 44) + 2 = 54
    // for those heights.
    top = std::max(DOLL_SIZE, top) + GAP_HEADER;
    const uint32_t panel = Child(ATTRIB_CHILD_EXPERIENCE);
    const float panelHeight = panel ? FrameMeasure(panel, {width, height}).y : 0;
    place(ATTRIB_CHILD_EXPERIENCE, 0, top, width, panelHeight);
    top += panelHeight + GAP_PANEL;
    // The pages take the remaining height, clamped so that a short window gives 0 and not a
    // negative size.
    place(ATTRIB_CHILD_PAGES, 0, top, width, std::max(0.0f, height - top));
    return true;
}

} // namespace

// Keeps the pointer and not a copy, so the table must outlive its use here. Null restores the
// default table.
void AttribServicesInstall(const AttribServices* services) {
    s_services = services ? services : &ABSENT;
}

const AttribServices& AttribGetServices() {
    return *s_services;
}

int32_t AttribGetLastPage() {
    return s_lastPage;
}

void AttribSetLastPageForTest(int32_t page) {
    s_lastPage = page;
}

// Agent 0 skips the query and leaves both numbers 0, which gives an empty line. A primary outside
// 1 to 10 also gives an empty line, even if the secondary is valid. Primary 3 with secondary 0 or
// 11 gives one name; 3 with 5 gives both.
std::u16string AttribProfessionLine(uint32_t agent) {
    uint32_t primary = 0, secondary = 0;
    if (agent)
        AvGetProfessions(agent, &primary, &secondary);
    // Profession numbers come from the server: one past the table names none.
    constexpr uint32_t LAST_PROFESSION = 10;
    if (!primary || primary > LAST_PROFESSION)
        return {};
    const std::u16string first = TextEncode(ConstCharGetProfessionName(primary));
    if (!secondary || secondary > LAST_PROFESSION)
        return first;
    const std::u16string second = TextEncode(ConstCharGetProfessionName(secondary));
    return TextEncodeParams(ATTRIB_TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, first.c_str(),
                            TEXT_PARAM_CODED1 + 1, second.c_str(), 0);
}

uint32_t Attributes(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Window>(hdr, arg, out);
}
