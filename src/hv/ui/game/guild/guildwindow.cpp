// The guild window frame and its navigation content. The frame owns the transaction manager
// and hands it every result; the content is made again whenever the own guild changes or the
// guild client becomes ready, so the pages never hold state the client no longer has.
#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t CONTENT_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t WINDOW_TITLE_STYLE = 0x84000;
constexpr uint32_t WINDOW_TITLE_TEXT_STYLE = 8;
constexpr uint32_t TRAVEL_STYLE = 0x20000;
constexpr uint32_t TRAVEL_CLASS_FLAG = 1;
constexpr int32_t TRAVEL_DEPTH = 1;
constexpr uint32_t PAGES_STYLE = 0;
constexpr uint32_t PAGE_STYLE = 0;
constexpr uint32_t WINDOW_TEXT_TITLE = 510; // {7: name, 8: tag}
constexpr uint32_t WINDOW_TEXT_TRAVEL = 511;
constexpr uint32_t TEXT_STATUS = 31242;
constexpr uint32_t TEXT_NUMBER = 4; // {1: number}
constexpr uint32_t TEXT_NONE_SHOWN = 537;

// One tab of the navigation content: the text id of its label and the frame procedure of its page.
struct PageDef {
    uint32_t label;
    FrameProc proc;
};

// The index is the page code given to the page control and also the number remembered in the guild
// context, so reordering the rows changes which page a remembered number opens.
const PageDef s_pages[GUILD_PAGES] = {{535, GuildRosterPageProc},
                                      {536, GuildStatusPageProc},
                                      {534, GuildInvitationsPageProc},
                                      {533, GuildAllianceProc}};

// What the window asks to receive. Registration alone does nothing: an event added here also needs
// its case in Guild.
const uint32_t s_windowEvents[] = {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_READY,
                                   UI_MSG_GUILD_RESULT};
// Events after which only the status line is written again. GuildContentProc passes on a range of
// message ids, so an event added here must lie within it or it will not reach OnEvent.
const uint32_t s_statusEvents[] = {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_ALLIANCE_REMOVE,
                                   UI_MSG_GUILD_INFO_FULL,    UI_MSG_GUILD_INFO,
                                   UI_MSG_GUILD_VALUE_C,      UI_MSG_GUILD_FACTION,
                                   UI_MSG_GUILD_VALUE_A,      UI_MSG_GUILD_VALUE_B};

const char16_t* OrEmpty(const char16_t* text) {
    return text ? text : u"";
}

// Keeps at most one content child. Creation sets up the transaction manager and registers the
// events; afterwards Guild calls Rebuild when membership or readiness changes and passes results
// to the manager.
class GuildWindow : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // Made before the events are registered and the content is built, so that a request or
        // result coming from either finds a manager.
        GuildTransactionMgrCreate();
        for (uint32_t event : s_windowEvents)
            FrameRegisterMsg(m_frameId, event);
        Rebuild();
    }
    void OnDestroy() override { GuildTransactionMgrDestroy(); }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // The child can be missing, as Rebuild leaves the window empty while the client is not
        // ready.
        if (const uint32_t content = FrameGetChild(m_frameId, GUILD_WINDOW_CONTENT))
            FrameSetRect(content, {0, 0}, {msg->clientWidth, msg->clientHeight});
    }

    // Removes the old content first, as the new one takes the same child code, and then picks the
    // new one from the client's present state.
    void Rebuild() {
        if (const uint32_t content = FrameGetChild(m_frameId, GUILD_WINDOW_CONTENT))
            FrameDestroy(content);
        // The window stays empty until UI_MSG_GUILD_READY brings another call.
        if (!GuildCliIsReady())
            return;
        // Guild id 0 means no own guild: the invitations page then fills the window directly,
        // without title, status line or tabs.
        const FrameProc proc =
            GuildCliGetOwnGuildId() ? GuildContentProc : GuildInvitationsPageProc;
        FrameCreate(m_frameId, CONTENT_STYLE, GUILD_WINDOW_CONTENT, proc, 0, nullptr);
        // The new child gets its size in OnLayout, so a layout has to be requested.
        FrameInvalidateLayout(m_frameId);
    }
};

// The view of a guild member: title, travel button, status line and tabs. OnCreate builds the
// children and fills them once; OnEvent then refreshes the parts an event concerns. Nothing here
// follows a change of guild, since the window replaces the whole object for that.
class GuildContent : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t title = FrameCreate(m_frameId, WINDOW_TITLE_STYLE, GUILD_NAV_TITLE,
                                           UiCtlHeaderProc, 0, u"TxtGuild");
        FrameSetTextStyle(title, WINDOW_TITLE_TEXT_STYLE);
        // Copied out of the scratch buffer, because more calls run before the button takes the
        // text. The wording is settled here and not changed later by this class.
        const std::u16string travel =
            TextEncode(GuildInHallWithoutFlag() ? TEXT_LEAVE_HALL : WINDOW_TEXT_TRAVEL);
        const uint32_t button =
            FrameCreate(m_frameId, TRAVEL_STYLE, GUILD_NAV_TRAVEL, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(travel.c_str()), u"BtnTravel");
        FrameSetClassFlags(button, UiCtlBtnProc, TRAVEL_CLASS_FLAG, 0);
        FrameSetDepth(button, TRAVEL_DEPTH);
        const uint32_t status =
            FrameCreate(m_frameId, 0, GUILD_NAV_STATUS, CtlTextMlProc, 0, u"TxtStatus");
        FrameSetMouseFlags(status, 0, 0xFFFFFFFF);
        const uint32_t pages =
            FrameCreate(m_frameId, PAGES_STYLE, GUILD_NAV_PAGES, UiCtlPageProc, 0, u"Pages");
        for (uint32_t code = 0; code < GUILD_PAGES; ++code) {
            // Held in a member because the page control receives a bare pointer to the characters;
            // the string stays in place as long as this object lives.
            m_labels[code] = TextEncode(s_pages[code].label);
            CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(m_labels[code].c_str()), PAGE_STYLE,
                           int32_t(code), s_pages[code].proc, 0);
        }
        // Restores the page remembered by OnChildNotify; with no context, or with a number not
        // below GUILD_PAGES, the first page opens.
        const uint32_t page = GuildContextExists() ? GuildContextGet()->page : 0;
        CtlPageSetCurrent(pages, int32_t(page < GUILD_PAGES ? page : 0));
        for (uint32_t event : s_statusEvents)
            FrameRegisterMsg(m_frameId, event);
        // These two are kept out of the list above because OnEvent does more for them than rewrite
        // the status line.
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_STATUS);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_307);
        FrameApplyForm(m_frameId, u"GuildNav");
        // The children exist by now, so their first contents are written here without waiting for
        // an event.
        TravelVisibility(GuildCliGetGuildStatusValue(0));
        WriteTitle();
        WriteStatus();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_NAV_TRAVEL && msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
            Travel();
            return;
        }
        // The number is kept in the context, which outlives this object, so that a rebuild comes
        // back to the same page.
        if (msg->childCode == GUILD_NAV_PAGES && msg->notifyId == CTL_PAGE_NOTIFY_CHANGED &&
            GuildContextExists())
            GuildContextGet()->page = uint32_t(msg->param1);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // The area still free. Title and then status line each take their height off the top, and
        // the pages get the rest, so the pages must be placed last.
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        constexpr uint32_t PLACE_TOP_FULL =
            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
        constexpr uint32_t PLACE_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
        for (uint32_t code : {GUILD_NAV_TITLE, GUILD_NAV_STATUS}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child, PLACE_TOP_FULL, &margins, nullptr);
        }
        if (const uint32_t pages = FrameGetChild(m_frameId, GUILD_NAV_PAGES))
            FramePlaceInMargins(pages, PLACE_FILL, &margins, nullptr);
    }

    // Sorts the events into three cases: a status change touches only the travel button,
    // UI_MSG_GUILD_307 renews button, title and status line, and the others just the status line.
    void OnEvent(uint32_t msgId, const uintptr_t* words) {
        if (msgId == UI_MSG_GUILD_STATUS) {
            // The record holds a guild id and its new status. Changes of other guilds are ignored,
            // since the button depends on the own guild.
            if (words && uint32_t(words[0]) == GuildCliGetOwnGuildId())
                TravelVisibility(uint32_t(words[1]));
            return;
        }
        if (msgId == UI_MSG_GUILD_307) {
            TravelVisibility(GuildCliGetGuildStatusValue(0));
            WriteTitle();
        }
        WriteStatus();
    }

private:
    // Shows the button only if the present mission permits travel and the status has reached
    // GUILD_HALL_STATUS. The mission is looked at only when this runs.
    void TravelVisibility(uint32_t status) {
        if (const uint32_t button = FrameGetChild(m_frameId, GUILD_NAV_TRAVEL))
            FrameShow(button, GuildTravelAllowed() && status >= GUILD_HALL_STATUS);
    }
    // Writes the name and tag of the own guild; a null from the client becomes an empty string, so
    // the title text still gets both parameters.
    void WriteTitle() {
        const uint32_t title = FrameGetChild(m_frameId, GUILD_NAV_TITLE);
        if (!title)
            return;
        CtlTextSetText(title,
                       TextEncodeParams(WINDOW_TEXT_TITLE, TEXT_PARAM_STR1,
                                        OrEmpty(GuildCliGetGuildName(0)), TEXT_PARAM_STR1 + 1,
                                        OrEmpty(GuildCliGetGuildTag(0)), 0));
    }
    void WriteStatus() {
        if (const uint32_t status = FrameGetChild(m_frameId, GUILD_NAV_STATUS))
            FrameSendMsg(status, CTL_TEXTML_MSG_SET_TEXT, GuildStatusLineText(), nullptr);
    }
    // Broadcasts the wish to enter or leave the hall instead of travelling itself. The place is
    // tested again at the click and not taken from the button's label.
    void Travel() {
        if (!GuildInHallWithoutFlag()) {
            uint8_t key[GUILD_KEY_BYTES];
            const uint8_t* own = GuildCliGetOwnGuildGuid();
            std::copy(own, own + GUILD_KEY_BYTES, key);
            // The broadcast carries a local copy of the guild key, which lives until this block
            // ends, so a receiver that needs it longer has to copy it.
            FrameBroadcastMsg(UI_MSG_GUILD_TRAVEL_HALL, key, nullptr);
        } else {
            FrameBroadcastMsg(UI_MSG_GUILD_LEAVE_HALL, nullptr, nullptr);
        }
        // Stays disabled until the content is made again, even when the travel fails.
        if (const uint32_t button = FrameGetChild(m_frameId, GUILD_NAV_TRAVEL))
            FrameEnable(button, 0);
    }

    std::u16string m_labels[GUILD_PAGES];
};

} // namespace

uint32_t Guild(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_LEFT:
    case UI_MSG_GUILD_READY:
        // The instance can be null, in which case there is nothing to rebuild and the event is
        // dropped.
        if (GuildWindow* window = GuildInstance<GuildWindow>(hdr))
            window->Rebuild();
        return 0;
    case UI_MSG_GUILD_RESULT:
        // Results reach the manager only through a live window, which is also what keeps a manager
        // in existence.
        if (arg && GuildInstance<GuildWindow>(hdr)) {
            const uintptr_t* words = static_cast<const uintptr_t*>(arg);
            GuildTransactionOnResult({uint32_t(words[0]), uint32_t(words[1])});
        }
        return 0;
    default:
        return UiCtlInstanceProc<GuildWindow>(hdr, arg, out);
    }
}

uint32_t GuildContentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Relies on the numeric order of the message ids: whatever lies between the two bounds goes to
    // OnEvent and ends here, even if no instance exists yet. A new message placed inside the range
    // is therefore taken as a status line event.
    if (hdr->msgId >= UI_MSG_GUILD_ALLIANCE_ADD && hdr->msgId <= UI_MSG_GUILD_307) {
        if (GuildContent* content = GuildInstance<GuildContent>(hdr))
            content->OnEvent(hdr->msgId, static_cast<const uintptr_t*>(arg));
        return 0;
    }
    return UiCtlInstanceProc<GuildContent>(hdr, arg, out);
}

// Reads the world column of the current mission's constant row; an observer uses the mission of
// the observed player. An id outside the table or a missing row gives 0.
uint32_t GuildMissionColumn1() {
    const uint32_t mission =
        MissionCliIsObserver() ? MissionCliGetPlayerMissionId() : MissionCliGetMissionId();
    // Checked before the lookup, so an id that is no valid mission does not reach the table.
    if (mission >= MISSIONS)
        return 0;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    return row ? row->words[CONST_MISSION_WORD_WORLD] : 0;
}

// A mission without a row is compared as column 0.
bool GuildTravelAllowed() {
    return GuildMissionColumn1() != GUILD_NO_TRAVEL_COLUMN;
}

// True on a hall map while flag 4 of the own guild is not set. It decides both the label of the
// travel button and what a click on it does.
bool GuildInHallWithoutFlag() {
    return MissionCliGetMissionType() == GUILD_MAP_TYPE_HALL && !GuildCliTestGuildFlag4(0);
}

// Collects the client's values for the own guild into one coded text. The result sits in a scratch
// buffer, so a caller must use or copy it before encoding another text.
const char16_t* GuildStatusLineText() {
    // Preset to no faction and no points, so that the line still reads sensibly if the client
    // fills in neither.
    uint32_t faction = GUILD_NO_FACTION, points = 0;
    GuildCliGetAllianceFaction(&faction, &points);
    const uint32_t statC = GuildCliGetGuildStatC(0);
    // Held as a string, like the two below, because each is encoded separately and all three must
    // be intact for the final call.
    const std::u16string territory =
        TextEncode(UiGetTerritoryTextId(int32_t(GuildCliGetGuildTerritory(0))));
    // Zero is shown as the "none" text 537; a value such as 12 becomes text 4 with 12 as its
    // number.
    const std::u16string stat = statC ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, statC, 0)
                                      : TextEncode(TEXT_NONE_SHOWN);
    // A faction past the table came from the server: shown as none.
    const std::u16string factionName = TextEncode(
        faction < GUILD_NO_FACTION ? ConstCharGetFactionTextId(faction) : TEXT_NONE_SHOWN);
    // Three numbers and three coded texts, each group numbered upwards from its first slot; the
    // closing 0 ends the parameter list.
    return TextEncodeParams(
        TEXT_STATUS, TEXT_PARAM_NUM1, GuildCliGetGuildStatA(0), TEXT_PARAM_NUM1 + 1, points,
        TEXT_PARAM_NUM1 + 2, GuildCliGetGuildStatB(0), TEXT_PARAM_CODED1, territory.c_str(),
        TEXT_PARAM_CODED1 + 1, stat.c_str(), TEXT_PARAM_CODED1 + 2, factionName.c_str(), 0);
}
