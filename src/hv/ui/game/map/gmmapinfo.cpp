// The information panel. Its children follow the location's kind: a guild hall shows the
// holding guild's cape and no district choice, a port hub lists its ports in place of the
// district choice, any other location offers the district selector. The destination starts
// at the location itself in the preferred district, so Travel pressed at once goes there.
#include "hv/ui/game/map/gmmapinfo.h"

#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/map/gmmapconst.h"
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmapwindowint.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uitabard.h"

namespace {

constexpr uint32_t NOTIFY_CLICKED = 6;
constexpr uint32_t NOTIFY_SELECT_ITEM = 7; // an item asks its list to select it
constexpr uint32_t TEXT_CANCEL = 24, TEXT_TRAVEL = 687, TEXT_PORTS = 697;
constexpr uint32_t STYLE_CANCEL = 0x222000, STYLE_TRAVEL = 0x224000;
constexpr uint32_t STYLE_DISTRICT = 0x1000, STYLE_THUMB = 0x1000;
constexpr uint32_t STYLE_DESC = 0x20000, STYLE_TITLE = 0xA4000, STYLE_PORTS_TEXT = 0x80000;
constexpr uint32_t STYLE_GAP = 0x4000, STYLE_PORT_LIST = 0x18000;
constexpr uint32_t TEXT_STYLE_TITLE = 8;
constexpr uint32_t GROUP_FRAME_FLAGS = 1;
// Depth values of the three overlay children: the picture has the lowest and the border the
// highest, with the cape between them.
constexpr int32_t DEPTH_THUMB = 0, DEPTH_TABARD = 1, DEPTH_BORDER = 2;
constexpr float TABARD_INSETS[4] = {8, 5, 8, 8}; // left, bottom, right, top
constexpr uint32_t POINTER_LAYER = 1;
constexpr uint32_t ITEM_MSG_DESELECTED = 70, ITEM_MSG_SELECTED = 71;
constexpr uint32_t PORT_SELECTED_COLOR = 0xFFFFD060;

// The fields follow the order of GmMapTravelDestination: language, district, mission, territory.
// UiDistrict orders them differently, and since they are all integers a swap would go unnoticed.
constexpr GmMapTravelDestination NO_DESTINATION = {UI_DISTRICT_NO_LANGUAGE, UI_DISTRICT_NO_NUMBER,
                                                   GM_MAP_NO_MISSION, UI_DISTRICT_NO_TERRITORY};

// State of one panel. Create allocates it and stores its address in the frame's param word, and
// the destroy message deletes it.
struct Panel {
    uint32_t frameId = 0;
    // The location the panel describes. It stays fixed after Create, while destination.mission
    // moves to the chosen port in a port hub.
    uint32_t mission = GM_MAP_NO_MISSION;
    // Kept in the parent's pixels and converted to the panel's own at each paint.
    FramePoint anchor = {};
    bool hall = false;
    std::vector<uint32_t> ports; // empty: no port list
    // While its mission is GM_MAP_NO_MISSION, Refresh keeps Travel disabled.
    GmMapTravelDestination destination = NO_DESTINATION;
};

// A header without a frame id gives null without reading param. The result is also null before
// Create has stored the panel and after the destroy message.
Panel* Of(const FrameMsgHdr* hdr) {
    return hdr->frameId ? reinterpret_cast<Panel*>(*hdr->param) : nullptr;
}

// Goes through the environment table so that tests can supply the rows. The mission must be below
// 877.
const uint32_t* InfoRow(uint32_t mission) {
    return GmMapGetEnv().missionRow(mission);
}

// The create parameter is the address of a one-element array holding the coded string. Array and
// string are locals, valid only until FrameCreate returns.
uint32_t CreateText(uint32_t parent, uint32_t styles, uint32_t code, FrameProc proc,
                    uint32_t textId, const char16_t* name) {
    const std::u16string coded = TextEncode(textId);
    const char16_t* text[1] = {coded.c_str()};
    return FrameCreate(parent, styles, code, proc, reinterpret_cast<uintptr_t>(text), name);
}

// A port of the list: its name; a click selects it, a double click also asks for travel.
uint32_t PortItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // With the text control as its base, an item takes the same one-string array as CreateText
    // passes.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextProc;
        return 0;
    }
    // The list marks its selection with messages 71 (selected) and 70 (deselected).
    if (hdr->msgId == ITEM_MSG_DESELECTED || hdr->msgId == ITEM_MSG_SELECTED) {
        const uint32_t styleColor = 0; // the text style's own
        CtlTextSetColor(hdr->frameId,
                        hdr->msgId == ITEM_MSG_SELECTED ? &PORT_SELECTED_COLOR : &styleColor);
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Other buttons fall through to the default handling.
        if (mouse->button == 0) {
            // The selection notice runs code of the list and the panel, which may destroy this
            // item, so the id is kept and checked before the second notice.
            const uint32_t frameId = hdr->frameId;
            // Selecting comes first even on a double click: the panel's destination must already
            // be this port when the travel request arrives.
            FrameNotify(frameId, NOTIFY_SELECT_ITEM, 0, 0);
            if ((mouse->doubleClick & 1) && FrameIsValid(frameId))
                FrameNotify(frameId, GM_MAP_INFO_PORT_DOUBLE_CLICK, 1, 0);
            return 1;
        }
    }
    return FrameDefProc(hdr, arg, out);
}

// The tabard's border: the non-client insets of its frame art.
uint32_t TabardBorderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS && out) {
        std::copy(TABARD_INSETS, TABARD_INSETS + 4, static_cast<float*>(out));
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// Replaces the whole destination, dropping any earlier choice. Territory and language start as
// "none" and keep that value if the preference lookup leaves them alone.
void SetDestination(Panel* panel, uint32_t mission, uint32_t district) {
    int32_t territory = UI_DISTRICT_NO_TERRITORY;
    uint32_t language = UI_DISTRICT_NO_LANGUAGE;
    UiGetPreferredDistrict(mission, &territory, &language);
    panel->destination = {language, district, mission, territory};
}

// Needs a non-empty port list. The items live in the view's page, not in the view itself, so the
// page is fetched before adding them.
void CreatePorts(Panel* panel) {
    const uint32_t frameId = panel->frameId;
    FrameCreate(frameId, STYLE_GAP, GM_MAP_INFO_GAP_PORTS, UiCtlSeparatorProc, 0, u"GapPorts");
    CtlViewPageDesc page = {STYLE_PORT_LIST, CtlFrameListSelectProc, 0};
    const uint32_t view = FrameCreate(frameId, 0, GM_MAP_INFO_LIST_PORTS, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&page), u"ListPorts");
    FrameAddClass(view, UiCtlPanelBackground, GROUP_FRAME_FLAGS);
    const uint32_t list = CtlViewGetPage(view);
    for (const uint32_t port : panel->ports) {
        const std::u16string coded = TextEncode(InfoRow(port)[CONST_MISSION_WORD_NAME]);
        const char16_t* text[1] = {coded.c_str()};
        // The port's mission number doubles as the item code. OnChildNotify can therefore use the
        // code of a selected item as the destination, and Refresh can find the item by mission.
        CtlFrameListAddItem(list, 0, port, PortItemProc, reinterpret_cast<uintptr_t>(text));
    }
    const uint32_t label = CreateText(frameId, STYLE_PORTS_TEXT, GM_MAP_INFO_TXT_PORTS, CtlTextProc,
                                      TEXT_PORTS, u"TxtPorts");
    FrameSetTextStyle(label, TEXT_STYLE_TITLE);
}

// Pushes the panel's state into its children. It runs at the end of Create, after a new port is
// chosen and on the territory event. Children that a location's kind lacks are skipped.
void Refresh(Panel* panel) {
    const uint32_t frameId = panel->frameId;
    const uint32_t* row = InfoRow(panel->mission);
    // The title stays with the location itself, even when the destination is one of its ports.
    CtlTextSetText(FrameGetChild(frameId, GM_MAP_INFO_TXT_TITLE),
                   TextEncode(row[CONST_MISSION_WORD_NAME]));
    if (const uint32_t tabard = FrameGetChild(frameId, GM_MAP_INFO_TABARD)) {
        // A hall without a holder sends a null cape.
        const GuildCliLocationGuild* holder = GuildCliGetMapHolder(panel->mission);
        const UiTabardShow show = {0, holder ? holder->cape : nullptr};
        FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
    }
    const GmMapTravelDestination& d = panel->destination;
    if (const uint32_t district = FrameGetChild(frameId, GM_MAP_INFO_DISTRICT)) {
        const UiDistrict shown = {d.mission, d.territory, d.language, d.district};
        FrameSendMsg(district, UI_DISTRICT_MSG_SET, &shown, nullptr);
    }
    if (const uint32_t ports = FrameGetChild(frameId, GM_MAP_INFO_LIST_PORTS)) {
        const uint32_t list = CtlViewGetPage(ports);
        // The list may report this selection back to the panel. OnChildNotify ignores a port that
        // already is the destination, so the two do not call each other endlessly.
        if (d.mission < GM_MAP_NO_MISSION && CtlFrameListGetItemFrameId(list, d.mission))
            CtlFrameListSetSelection(list, d.mission);
    }
    // A port hub goes nowhere until a port is chosen (the list picks its first at once).
    FrameEnable(FrameGetChild(frameId, GM_MAP_INFO_BTN_TRAVEL),
                d.mission < GM_MAP_NO_MISSION ? 1 : 0);
}

// Builds the panel in a fixed order: state first, then the kind of location, then the children
// that depend on it, and Refresh last to fill them.
void Create(const FrameMsgHdr* hdr, const void* arg) {
    const auto* msg = static_cast<const FrameCreateMsg*>(arg);
    ASSERTMSG(msg && msg->createParam, "msg.createParam");
    const auto* create = reinterpret_cast<const GmMapInfoCreate*>(msg->createParam);
    // Checked before the row lookup below, which accepts only missions under 877.
    ASSERTMSG(create->mission < GM_MAP_NO_MISSION, "m_mission < MISSIONS");
    // Stored before any child exists, so a notification raised while children are being created
    // already finds the panel.
    auto* panel = new Panel;
    *hdr->param = reinterpret_cast<uintptr_t>(panel);
    const uint32_t frameId = hdr->frameId;
    panel->frameId = frameId;
    panel->mission = create->mission;
    panel->anchor = {create->anchor[0], create->anchor[1]};
    const uint32_t* row = InfoRow(create->mission);
    // Asks the service rather than reading the row's type word, because the service makes
    // exceptions for a few missions.
    panel->hall = GmMapGetServices().missionMapType(create->mission) == GM_MAP_TYPE_GUILD_HALL;
    // A hall never gets ports, whatever its flags. If the port list comes back empty, the location
    // is treated as an ordinary one with a district selector.
    if (!panel->hall && (row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_ALWAYS_OPEN))
        GmMapGetPortList(row[CONST_MISSION_WORD_WORLD], &panel->ports);
    // With ports the destination stays "none" until the list reports a selection.
    if (panel->ports.empty())
        SetDestination(panel, create->mission, 0);

    const uint32_t border =
        FrameCreate(frameId, 0, GM_MAP_INFO_BORDER_THUMB, FrameDefProc, 0, u"BorderThumb");
    FrameAddClass(border, UiCtlPanelBackground, GROUP_FRAME_FLAGS);
    FrameSetDepth(border, DEPTH_BORDER);
    FrameSetMouseFlags(border, 0, ~0u);
    FrameCreate(frameId, STYLE_CANCEL, GM_MAP_INFO_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), u"BtnCancel");
    FrameCreate(frameId, STYLE_TRAVEL, GM_MAP_INFO_BTN_TRAVEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_TRAVEL)), u"BtnTravel");
    if (!panel->hall && panel->ports.empty())
        FrameCreate(frameId, STYLE_DISTRICT, GM_MAP_INFO_DISTRICT, UiCtlDistrictProc, 0,
                    u"District");
    // This create parameter is the mission number itself, not a pointer.
    const uint32_t thumb = FrameCreate(frameId, STYLE_THUMB, GM_MAP_INFO_IMG_THUMB,
                                       UiMissionPictureProc, create->mission, u"ImgThumb");
    FrameSetDepth(thumb, DEPTH_THUMB);
    if (panel->hall) {
        // Starts without a cape; the Refresh at the end looks up the holder.
        const UiTabardShow none = {0, nullptr};
        const uint32_t tabard = FrameCreate(frameId, 0, GM_MAP_INFO_TABARD, UiTabardProc,
                                            reinterpret_cast<uintptr_t>(&none), u"TabardAlliance");
        FrameAddClass(tabard, TabardBorderProc, 0);
        FrameSetDepth(tabard, DEPTH_TABARD);
    }
    // The page record points to the array and the array to this string, so all three must stay
    // alive until the view has been created.
    const std::u16string description = TextEncode(row[CONST_MISSION_WORD_DESCRIPTION]);
    const char16_t* text[1] = {description.c_str()};
    CtlViewPageDesc page = {0, CtlTextMlProc, reinterpret_cast<uintptr_t>(text)};
    FrameCreate(frameId, STYLE_DESC, GM_MAP_INFO_TXT_DESC, UiCtlViewProc,
                reinterpret_cast<uintptr_t>(&page), u"TxtDesc");
    const uint32_t title = CreateText(frameId, STYLE_TITLE, GM_MAP_INFO_TXT_TITLE, CtlTextProc,
                                      row[CONST_MISSION_WORD_NAME], u"TxtTitle");
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    // Comes after the title and the buttons because the list's first selection can trigger a
    // Refresh, which writes to them.
    if (!panel->ports.empty())
        CreatePorts(panel);
    FrameRegisterMsg(frameId, UI_GAME_EVENT_FIRST + EVENT_TERRITORY);
    Refresh(panel);
}

// Turns the children's notifications into changes of the destination or a travel notice to the
// parent. Cancel may delete the panel, so nothing may use it after that case.
void OnChildNotify(Panel* panel, const FrameNotifyMsg& n) {
    const uint32_t frameId = panel->frameId;
    switch (n.childCode) {
    case GM_MAP_INFO_BTN_CANCEL:
        if (n.notifyId == NOTIFY_CLICKED)
            FrameDestroy(frameId);
        break;
    case GM_MAP_INFO_BTN_TRAVEL:
        // Carries no destination: the parent fetches it with GM_MAP_INFO_MSG_DESTINATION.
        if (n.notifyId == NOTIFY_CLICKED)
            FrameNotify(frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
        break;
    case GM_MAP_INFO_DISTRICT:
        // The mission in the record is not taken over, so the destination remains the location.
        // Travel depends on the mission alone, so no Refresh is needed.
        if (n.notifyId == UI_DISTRICT_NOTIFY_CHOSEN && n.param1) {
            const auto* chosen = reinterpret_cast<const UiDistrict*>(n.param1);
            panel->destination.territory = chosen->territory;
            panel->destination.language = chosen->language;
            panel->destination.district = chosen->instance;
        }
        break;
    case GM_MAP_INFO_LIST_PORTS:
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED && n.param1 < GM_MAP_NO_MISSION) {
            // A repeated selection changes nothing. For example, choosing 31 while 30 is set
            // stores 31 and refreshes; the list's echo of 31 then stops here.
            if (n.param1 != panel->destination.mission) {
                SetDestination(panel, uint32_t(n.param1), 0);
                Refresh(panel);
            }
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.param1) {
            // The list wraps an item's own notification: param1 points to the inner message, whose
            // param1 bit 0 marks the double click.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(n.param1);
            if (item->notifyId == GM_MAP_INFO_PORT_DOUBLE_CLICK && (item->param1 & 1) &&
                panel->destination.mission < GM_MAP_NO_MISSION)
                FrameNotify(frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
        }
        break;
    default:
        break;
    }
}

} // namespace

// The panel serves as both rectangles of the callout. For a panel spanning 100 to 300 across and
// 100 to 200 up, the anchor (400, 150) gives one triangle on the right edge, while (50, 260) gives
// two.
std::vector<FramePoint> GmMapInfoPointer(const FrameRectF& r, const FramePoint& anchor) {
    return MapCalloutTriangles(r, r, anchor);
}

// Works in two stages: the base query and creation run without a Panel, and the other messages
// need one. Without it they go straight to the default handling.
uint32_t GmMapInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = UiCtlDlgProc;
        *query->baseFlags = 0;
        *query->styles |= GM_MAP_INFO_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE:
        // The children are built before the default handling sees the create message.
        Create(hdr, arg);
        return FrameDefProc(hdr, arg, out);
    default:
        break;
    }
    Panel* panel = Of(hdr);
    if (!panel)
        return FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // Clearing the word makes later messages to this frame find no panel instead of a deleted
        // one.
        delete panel;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(panel, *static_cast<const FrameNotifyMsg*>(arg));
        // Returns at once, since a click on Cancel may have deleted the panel.
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // Draws only when the pointer's layer is among those being painted: layer 1 is bit value
        // 2.
        if (paint && (paint->layers & (1u << POINTER_LAYER))) {
            const uint32_t frameId = panel->frameId;
            // Mapped anew at each paint, so the pointer keeps aiming at the location if the panel
            // moves within its parent.
            const FramePoint anchor =
                FrameMapPoint(FrameGetParent(frameId), panel->anchor, frameId);
            MapAddFlatTriangles(frameId, GmMapInfoPointer(paint->frame, anchor),
                                GM_MAP_INFO_POINTER_COLOR, POINTER_LAYER);
        }
        break;
    }
    case GM_MAP_INFO_MSG_DESTINATION:
        ASSERTMSG(out, "travelDestination");
        *static_cast<GmMapTravelDestination*>(out) = panel->destination;
        return 1;
    case UI_GAME_EVENT_FIRST + EVENT_TERRITORY:
        // Updates the holder's cape and the other children; the chosen destination is kept.
        Refresh(panel);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
