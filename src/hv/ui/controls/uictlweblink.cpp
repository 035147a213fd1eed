/*
 * Turns a reference to game data into a web address, shows it as a tooltip on a text button and
 * hands it to an installed function on a click. A link message passes through SetLink, which
 * checks it, stores it in the frame's entry, announces the first link and refreshes the tip. Tip
 * and click both get their address from UiCtlWebLinkAddress, so they cannot disagree. Entries sit
 * in one map keyed by frame id, from creation to destruction, and the open function is shared by
 * the links.
 */
#include "hv/ui/controls/uictlweblink.h"

#include <cstring>
#include <map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t TEXT_DEFAULT_LABEL = 3;
constexpr uint32_t WEB_LINK_TEXT_LITERAL = 8;
constexpr uint32_t TIP_STYLES = 8192;
constexpr uint32_t PLACE_TEXT =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_FULL_HEIGHT | FRAME_MARGINS_TAKE_WIDTH;
constexpr float TALL_EXTRA = 8;
constexpr unsigned URL_ID_WIKI_PAGE = 20;
constexpr uint32_t MISSION_TYPE_EXPLORABLE = 2;

// Indexing with an unknown id adds an empty entry, which counts as a link without a page. SetLink
// keeps a pointer to an entry while it notifies; a std::map leaves that pointer valid even if the
// receiver creates more links.
std::map<uint32_t, UiCtlWebLinkState>& Entries() {
    static std::map<uint32_t, UiCtlWebLinkState> entries;
    return entries;
}

// One function for the whole process, null until UiCtlWebLinkSetOpenFunc is called.
UiCtlOpenAddressFunc& OpenFunc() {
    static UiCtlOpenAddressFunc s_open = nullptr;
    return s_open;
}

uint32_t Text(uint32_t frameId) {
    return FrameGetChild(frameId, UI_CTL_WEB_LINK_CHILD_TEXT);
}

// Checks the value a link message carries; the message table's assertions.
void CheckLink(uint32_t msg, const void* arg) {
    // The number is packed into the pointer itself for a URL, quest, skill or profession. For a
    // guild or mission arg is a real pointer, and this value goes unused.
    const uintptr_t value = CtlArg(arg);
    switch (msg) {
    case UI_CTL_WEB_LINK_MSG_URL:
        ASSERTMSG(value != URL_ID_NONE, "urlId != URL_ID_NONE");
        ASSERTMSG(value < URL_IDS, "urlId < URL_IDS");
        break;
    case UI_CTL_WEB_LINK_MSG_QUEST:
        ASSERTMSG(value < UI_CTL_WEB_LINK_CHALLENGES, "challengeId < CHALLENGES");
        break;
    case UI_CTL_WEB_LINK_MSG_GUILD:
        ASSERTMSG(arg, "guildName");
        ASSERTMSG(static_cast<const char16_t*>(arg)[0], "guildName[0]");
        break;
    case UI_CTL_WEB_LINK_MSG_MISSION: {
        const auto* pair = static_cast<const uint32_t*>(arg);
        // The null test comes first because pair[0] is read in the same expression.
        ASSERTMSG(pair && pair[0] < MISSIONS, "msg.missionId < MISSIONS");
        ASSERTMSG(pair[1] < MISSION_MAPS, "msg.missionMap < MISSION_MAPS");
        break;
    }
    case UI_CTL_WEB_LINK_MSG_SKILL:
        ASSERTMSG(value < SKILLS, "skillId < SKILLS");
        break;
    case UI_CTL_WEB_LINK_MSG_PROFESSION:
        ASSERTMSG(value < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
        break;
    }
}

void SetTip(uint32_t frameId, const UiCtlWebLinkState& state) {
    const uint32_t text = Text(frameId);
    // Without a link there is no address to show, and UiCtlWebLinkAddress treats that state as
    // fatal. This lets FRAME_MSG_FONT_SET call here before a link has been given.
    if (!text || !state.linkMsg)
        return;
    const std::u16string tip = UiCtlWebLinkTipText(UiCtlWebLinkAddress(state));
    const char16_t* coded =
        TextEncodeParams(WEB_LINK_TEXT_LITERAL, TEXT_PARAM_STR1, tip.c_str(), 0u);
    // The size is in bytes and includes the terminator: 10 coded characters give (10 + 1) * 2 =
    // 22.
    FrameSetTooltip(text, TIP_STYLES, UiTipTextProc, coded,
                    uint32_t((CtlCodedLength(coded) + 1) * sizeof(char16_t)));
}

// Checks the new link before touching the old one, then clears both name and values so that
// nothing of the previous link remains. A guild name is copied, so the caller's text need not
// outlive the message.
void SetLink(uint32_t frameId, UiCtlWebLinkState* state, uint32_t msg, const void* arg) {
    CheckLink(msg, arg);
    state->linkMsg = msg;
    state->name.clear();
    state->value[0] = state->value[1] = 0;
    if (msg == UI_CTL_WEB_LINK_MSG_GUILD) {
        state->name = static_cast<const char16_t*>(arg);
    } else if (msg == UI_CTL_WEB_LINK_MSG_MISSION) {
        const auto* pair = static_cast<const uint32_t*>(arg);
        state->value[0] = pair[0];
        state->value[1] = pair[1];
    } else {
        state->value[0] = uint32_t(CtlArg(arg));
    }
    // Only the first link notifies, since nothing here turns the flag off again. The flag and the
    // link are stored before the notification, so a receiver that asks during it already gets the
    // new state.
    if (!state->available) {
        state->available = true;
        FrameNotify(frameId, UI_CTL_WEB_LINK_NOTIFY_AVAILABLE, 1, 0);
    }
    SetTip(frameId, *state);
}

void WebLinkCreate(uint32_t frameId) {
    // Assigns a fresh entry, so a frame id used before does not inherit an old link.
    Entries()[frameId] = {};
    FrameCreate(frameId, 0, UI_CTL_WEB_LINK_CHILD_TEXT, CtlTextBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_DEFAULT_LABEL)), nullptr);
}

// Passes a decoded label on as the link's own notification, with its param1, and turns a click
// into an opened page. Other children and other notifications are dropped.
void OnChildNotify(uint32_t frameId, const FrameNotifyMsg* msg) {
    if (msg->childCode != UI_CTL_WEB_LINK_CHILD_TEXT)
        return;
    if (msg->notifyId == CTL_TEXTBTN_NOTIFY_DECODED) {
        FrameNotify(frameId, UI_CTL_WEB_LINK_NOTIFY_TEXT, msg->param1, 0);
        return;
    }
    if (msg->notifyId != CTL_TEXTBTN_NOTIFY_CLICK)
        return;
    const UiCtlWebLinkState& state = Entries()[frameId];
    ASSERTMSG(state.available, "m_pageIsAvailable");
    // The string lives until the end of this function, so the open function must copy the address
    // if it needs it later.
    const std::string address = UiCtlWebLinkAddress(state);
    if (OpenFunc())
        OpenFunc()(address.c_str());
}

void Layout(uint32_t frameId, const FrameLayoutMsg* msg) {
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    FramePlaceInMargins(Text(frameId), PLACE_TEXT, &margins, nullptr);
}

// The link is as large as its text, plus 8 in height with the tall style: a text 20 high asks for
// 28.
void WebLinkMeasure(uint32_t frameId, const FrameMeasureMsg* msg) {
    *msg->desired = FrameMeasure(Text(frameId), {msg->availWidth, msg->availHeight});
    if (FrameTestStyles(frameId, UI_CTL_WEB_LINK_STYLE_TALL))
        msg->desired->y += TALL_EXTRA;
}

std::u16string DecodedLabel(uint32_t frameId) {
    // Zeroed, so the answer is an empty string when there is no text child.
    char16_t buffer[UI_CTL_WEB_LINK_ADDRESS_CHARS] = {};
    if (const uint32_t text = Text(frameId))
        CtlTextBtnGetText(text, buffer, UI_CTL_WEB_LINK_ADDRESS_CHARS);
    return buffer;
}

// The guild page's name: spaces become underscores, then the UTF-8 is escaped.
std::string GuildPage(const std::u16string& name) {
    std::u16string page = name;
    for (char16_t& c : page)
        if (c == u' ')
            c = u'_';
    // The size is asked for first and the buffer filled after, here and for the escaping below.
    // Underscores are put in before this, so the escaping meets no spaces: "A & B" becomes "A_&_B"
    // and then "A_%26_B".
    std::string utf8(StrUtf8Bytes(page.c_str(), STR_ALL), '\0');
    StrToUtf8(utf8.data(), page.c_str(), unsigned(utf8.size()));
    std::string escaped(UrlEncodedSize(utf8.c_str()), '\0');
    UrlEncode(escaped.data(), utf8.c_str(), unsigned(escaped.size()));
    // Going through c_str() ends the page name at the first zero, so a terminator inside the
    // buffer does not end up in the address.
    return "Guild:" + std::string(escaped.c_str());
}

// The map kind is tested before the mission's type: kind 0 gives "Outpost" even for an explorable
// mission. With another kind, mission 7 gives "Game_link:Explorable_7" if its type is 2 and
// "Game_link:Mission_7" if not.
std::string MissionPage(uint32_t mission, uint32_t mapKind) {
    const char* kind = "Mission";
    if (mapKind == 0)
        kind = "Outpost";
    else if (ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_TYPE] ==
             MISSION_TYPE_EXPLORABLE)
        kind = "Explorable";
    return std::string("Game_link:") + kind + "_" + std::to_string(mission);
}

} // namespace

std::string UiCtlWebLinkAddress(const UiCtlWebLinkState& state) {
    char address[UI_CTL_WEB_LINK_ADDRESS_CHARS] = {};
    std::string page;
    const std::string value = std::to_string(state.value[0]);
    switch (state.linkMsg) {
    case 0:
        FATAL("LINK_TYPES != m_linkType");
    case UI_CTL_WEB_LINK_MSG_URL:
        UrlGet(state.value[0], UI_CTL_WEB_LINK_ADDRESS_CHARS, address);
        break;
    case UI_CTL_WEB_LINK_MSG_QUEST:
        page = "Game_link:Quest_" + value;
        break;
    case UI_CTL_WEB_LINK_MSG_GUILD:
        page = GuildPage(state.name);
        break;
    case UI_CTL_WEB_LINK_MSG_MISSION:
        page = MissionPage(state.value[0], state.value[1]);
        break;
    case UI_CTL_WEB_LINK_MSG_SKILL:
        page = "Game_link:Skill_" + value;
        break;
    case UI_CTL_WEB_LINK_MSG_PROFESSION:
        page = "Game_link:Skills_for_profession_" + value;
        break;
    default:
        FATAL("No valid case for switch variable 'linkType'");
    }
    // A URL link has already written its whole address and leaves page empty. The other links only
    // name a wiki page, which UrlBuild joins to the wiki's address.
    if (!page.empty())
        UrlBuild(URL_ID_WIKI_PAGE, page.c_str(), UI_CTL_WEB_LINK_ADDRESS_CHARS, address);
    ASSERTMSG(address[0], "urlText[0]");
    return address;
}

std::u16string UiCtlWebLinkTipText(const std::string& address) {
    static constexpr char SCHEME[] = "http://";
    constexpr size_t SCHEME_CHARS = sizeof(SCHEME) - 1;
    std::string shown = address;
    if (StrCmpIA(shown.c_str(), SCHEME, unsigned(SCHEME_CHARS)) == 0)
        shown.erase(0, SCHEME_CHARS);
    if (shown.find("wiki.") != std::string::npos)
        shown = shown.substr(0, shown.find('/'));
    // One unit per UTF-8 byte is enough, as no character needs more UTF-16 units than bytes; the
    // extra one holds the terminator. Returning through c_str() drops the unused rest.
    std::u16string text(shown.size() + 1, u'\0');
    StrFromUtf8(text.data(), shown.c_str(), unsigned(text.size()));
    return text.c_str();
}

void UiCtlWebLinkSetOpenFunc(UiCtlOpenAddressFunc func) {
    OpenFunc() = func;
}

// Creation, destruction and font changes do their work here and still go on to FrameDefProc. The
// link's own messages, child notifications, layout and measuring end here.
uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        WebLinkCreate(frameId);
        break;
    case FRAME_MSG_DESTROY:
        Entries().erase(frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(frameId, static_cast<const FrameNotifyMsg*>(arg));
        return 0;
    case FRAME_MSG_LAYOUT:
        Layout(frameId, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE:
        WebLinkMeasure(frameId, static_cast<const FrameMeasureMsg*>(arg));
        return 0;
    case FRAME_MSG_FONT_SET:
        SetTip(frameId, Entries()[frameId]);
        break;
    case UI_CTL_WEB_LINK_MSG_URL:
    case UI_CTL_WEB_LINK_MSG_QUEST:
    case UI_CTL_WEB_LINK_MSG_GUILD:
    case UI_CTL_WEB_LINK_MSG_MISSION:
    case UI_CTL_WEB_LINK_MSG_SKILL:
    case UI_CTL_WEB_LINK_MSG_PROFESSION:
        SetLink(frameId, &Entries()[frameId], hdr->msgId, arg);
        return 0;
    case UI_CTL_WEB_LINK_MSG_GET_LABEL:
        ASSERTMSG(out, "decodedText");
        *static_cast<std::u16string*>(out) = DecodedLabel(frameId);
        return 0;
    case UI_CTL_WEB_LINK_MSG_IS_AVAILABLE:
        ASSERTMSG(out, "pageIsAvailable");
        *static_cast<uint32_t*>(out) = Entries()[frameId].available ? 1 : 0;
        return 0;
    case UI_CTL_WEB_LINK_MSG_SET_LABEL:
        if (const uint32_t text = Text(frameId))
            CtlTextBtnSetText(text, static_cast<const char16_t*>(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Uses find rather than indexing, so asking about an unknown frame adds no entry. The pointer
// holds until that link is destroyed.
const UiCtlWebLinkState* UiCtlWebLinkGetState(uint32_t frameId) {
    const auto it = Entries().find(frameId);
    return it == Entries().end() ? nullptr : &it->second;
}
