// The observer's party panel: a row of team buttons in the teams' colours and guild emblems, a
// button that detaches the chosen team into a window of its own, and the chosen team's roster.
#include <algorithm>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constguild.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

constexpr uint32_t SWITCH_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t OBSERVE_PANEL_VIEW_STYLE = 0x20300;
constexpr uint32_t OBSERVE_PANEL_ROSTER_STYLE = 0x300;
constexpr uint32_t TEAM_BUTTON_STYLE = 0x850000;
constexpr uint32_t DETACH_BUTTON_STYLE = 0x1000000;
constexpr uint32_t TEXT_DETACH = 1234;
constexpr uint32_t TIP_ANCHOR = 8;
constexpr uint32_t TIP_SIDE = 1;
constexpr uint32_t ART_BUTTONS = 158269; // six 32 x 32 images on 128 x 64
// The tint for a party without a team value, and the fallback for a value that has no tint of its
// own.
constexpr uint32_t TEAM_COLOR_NONE = 7;
// Index of the word in the guild's cape data that holds the emblem number.
constexpr uint32_t CAPE_WORD_EMBLEM = 5;
constexpr uint32_t TEXTURE_FLAGS = 0x50;
constexpr uint32_t PLAIN_COLOR = 0xFFFF0000;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t EMBLEM_LAYER_WORD = 0x812;
constexpr uint32_t TEX_TRANSFORM_SLOT = 3;
constexpr float BUTTON = 24;
constexpr float BUTTON_STEP = 1;
// Replaces BUTTON_STEP in front of the detach button, setting it apart: the next button starts 25
// further on after a team button, but 32 further on when it is the detach button.
constexpr float DETACH_STEP = 8;
constexpr float ROW = 25;
constexpr float PANEL_GAP = 8;
// Added on all four sides, so a checked 24 x 24 button is drawn at 32 x 32 and overlaps its
// neighbours.
constexpr float CHECKED_GROWTH = 4;
constexpr float BUTTON_MEASURE = 32;

// Frame images of the button art.
constexpr uint32_t IMAGE_PLAIN = 0;
constexpr uint32_t IMAGE_CHECKED = 1;
constexpr uint32_t IMAGE_PUSHED = 2;
constexpr uint32_t IMAGE_HOVER = 3;
constexpr uint32_t IMAGE_DETACH = 4;
constexpr uint32_t IMAGE_DETACH_PUSHED = 5;

// SWITCH and VIEW are the panel's child codes, by which it finds its two parts and tells their
// notifications apart.
constexpr uint32_t SWITCH = 0;
constexpr uint32_t VIEW = 1;
constexpr uint32_t BUTTON_IMAGE = 0; // a team button's child: its material

// Both lists are shared by all the buttons and belong to the class: made in OnClassStart, closed
// in OnClassShutdown.
HFrameImageList s_btnImageList = nullptr;
HFrameImageList s_highlightImageList = nullptr;

// Team buttons and the detach button run the same class, and this style bit tells them apart.
bool IsDetach(uint32_t frame) {
    return FrameTestStyles(frame, DETACH_BUTTON_STYLE) != 0;
}

FrameRectF Grown(FrameRectF rect, float by) {
    return {rect.x1 - by, rect.y1 - by, rect.x2 + by, rect.y2 + by};
}

// The team's colour, with its guild's emblem over it when the team wears a cape.
HandleRec* TeamMaterial(uint32_t partyId, uint32_t* layers) {
    uint32_t team = MissionCliGetPartyTeamValue(partyId);
    const ConstColorAdjust* tint = ConstColorGetTeamTint(team ? team : TEAM_COLOR_NONE);
    // Even this fallback may come back null, so each later use of tint is guarded; the colour then
    // stays unadjusted.
    if (!tint)
        tint = ConstColorGetTeamTint(TEAM_COLOR_NONE);
    HandleRec* textures[2] = {GrTextureCreateColorFlags(PLAIN_COLOR, TEXTURE_FLAGS), nullptr};
    if (tint)
        GrTextureAdjust(textures[0], tint->brightness - 0.3f, tint->scale, tint->hue,
                        tint->saturation, tint->value);
    *layers = 1;
    const uint32_t* cape = MissionCliGetPartyGuildCape(partyId);
    // The cape comes from the server: an emblem past the table shows no emblem.
    if (cape && cape[CAPE_WORD_EMBLEM] < ConstGuildGetEmblemCount()) {
        const uint32_t* file = ConstGuildGetEmblemFileId(cape[CAPE_WORD_EMBLEM]);
        char16_t path[FILE_ID_PATH_CHARS];
        // A missing table entry and a file id of 0 both mean no emblem, and so does a texture that
        // fails to load. The material then has the colour layer alone.
        if (file && *file) {
            FileIdToPath(*file, path);
            textures[1] = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        }
        if (textures[1]) {
            GrTextureRemoveLevel(textures[1], 0);
            GrTextureRemoveLevel(textures[1], 0);
            GrTextureUnpack(textures[1], 0);
            if (tint)
                GrTextureAdjust(textures[1], tint->brightness + 0.6f, tint->scale, tint->hue,
                                tint->saturation, tint->value);
            *layers = 2;
        }
    }
    // The arrays have room for both layers, and *layers says how many are filled. Without an
    // emblem it is 1 and textures[1] is null.
    const uint32_t ops[2] = {0, 7};
    const uint32_t words[2] = {0, EMBLEM_LAYER_WORD};
    HandleRec* material =
        GrMaterialCreate(*layers, textures, ops, words, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // The local texture handles are given up once the material has been made. The material's
    // handle passes to the caller, who has to close it.
    HandleCloseIfOpen(textures[0]);
    HandleCloseIfOpen(textures[1]);
    return material;
}

// Builds on the standard button, which keeps the checked and pushed states, and adds the art. A
// team button also has a child image showing the team's material; the detach button has neither
// child nor material and is drawn from the button art alone.
class CObserveButton : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* query) { *query->baseProc = CtlBtnProc; }
    static void OnClassStart() {
        // A second start without a shutdown between would overwrite the handles and leak both
        // lists.
        ASSERTMSG(!s_btnImageList, "!s_btnImageList");
        ASSERTMSG(!s_highlightImageList, "!s_highlightImageList");
        s_btnImageList = UiCtlImageListLoad(2, 7, 0x12, {32, 32}, {128, 64}, ART_BUTTONS, 6);
        s_highlightImageList =
            UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_btnImageList);
        HandleCloseIfOpen(s_highlightImageList);
        // Cleared so that the asserts hold at the next class start and Paint skips art that is
        // gone.
        s_btnImageList = s_highlightImageList = nullptr;
    }
    void OnCreate(uintptr_t) {
        // The detach button gets no image child; OnLayout and BuildMaterial look the child up and
        // do nothing when it is absent.
        if (IsDetach(m_frameId))
            return;
        const uint32_t image = FrameCreate(m_frameId, 0, BUTTON_IMAGE, CtlImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, ~0u);
    }
    void OnDestroy() { HandleCloseIfOpen(m_material); }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (const uint32_t image = FrameGetChild(m_frameId, BUTTON_IMAGE)) {
            FrameRectF inner = {0, 0, msg->clientWidth, msg->clientHeight};
            // The child may reach outside the client area. A 24 x 24 button has 20 x 20 inside its
            // insets, so when checked its image runs from (-4, -4) and is 28 x 28.
            if (CtlBtnIsChecked(m_frameId))
                inner = Grown(inner, CHECKED_GROWTH);
            FrameSetRect(image, {inner.x1, inner.y1}, {inner.x2 - inner.x1, inner.y2 - inner.y1});
        }
        return true;
    }
    // The button's own wish, which the switch does not ask for: it places its buttons at 24 x 24.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {BUTTON_MEASURE, BUTTON_MEASURE};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case PT_OBSERVE_BUTTON_MSG_TEAM:
            // The party id travels in the pointer value itself, so arg must not be dereferenced.
            BuildMaterial(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return true;
        case PT_OBSERVE_BUTTON_MSG_GET_LAYERS:
            // Gives 0 before a team is set, 1 for colour alone and 2 with an emblem.
            if (out)
                *static_cast<uint32_t*>(out) = m_layers;
            return true;
        case FRAME_MSG_NONCLIENT_INSETS:
            Insets(static_cast<float*>(out));
            return true;
        case FRAME_MSG_PAINT:
            Paint(*static_cast<const FramePaintMsg*>(arg));
            return false;
        case CTL_BTN_MSG_SET_CHECKED:
            // The image's rectangle depends on the checked state, so it has to be laid out again.
            // The message is left unhandled here, for the base button to change the state.
            FrameInvalidateLayout(m_frameId);
            return false;
        default:
            return false;
        }
    }

private:
    bool Raised() const {
        return CtlBtnIsChecked(m_frameId) ||
               (CtlBtnIsPushed(m_frameId) && !FrameTestStyles(m_frameId, CTL_BTN_STYLE_ON_PRESS));
    }
    void Insets(float* out) const {
        if (!out)
            return;
        if (IsDetach(m_frameId)) {
            std::fill(out, out + 4, 0.0f);
            return;
        }
        const bool raised = CtlBtnIsChecked(m_frameId) || CtlBtnIsPushed(m_frameId);
        // The vertical insets add up to 4 in both states, so a raised button shifts its image by
        // one unit without resizing it.
        const float insets[4] = {2, raised ? 1.0f : 2.0f, 2, raised ? 3.0f : 2.0f};
        std::copy(insets, insets + 4, out);
    }
    // Adds art only for the layers asked for. The last number given to FrameAddImage is the
    // position of the tested bit: 1 is bit 0, 2 is bit 1 and 0x100 is bit 8.
    void Paint(const FramePaintMsg& paint) const {
        FrameRectF rect = paint.frame;
        if (CtlBtnIsChecked(m_frameId))
            rect = Grown(rect, CHECKED_GROWTH);
        if (IsDetach(m_frameId)) {
            if (s_btnImageList && (paint.layers & 1))
                FrameAddImage(m_frameId, &rect, s_btnImageList,
                              CtlBtnIsPushed(m_frameId) ? IMAGE_DETACH_PUSHED : IMAGE_DETACH, 0,
                              nullptr);
        } else if (s_btnImageList && (paint.layers & 2)) {
            // The order sets the precedence. Raised() is true for a checked button too, so the
            // checked image has to be chosen first; a pushed button then wins over one merely
            // under the mouse.
            const uint32_t image = CtlBtnIsChecked(m_frameId)     ? IMAGE_CHECKED
                                   : Raised()                     ? IMAGE_PUSHED
                                   : FrameIsUnderMouse(m_frameId) ? IMAGE_HOVER
                                                                  : IMAGE_PLAIN;
            FrameAddImage(m_frameId, &rect, s_btnImageList, image, 1, nullptr);
        }
        // Drawn for both kinds of button, with the same enlarged rectangle when checked.
        if (s_highlightImageList && (paint.layers & 0x100) && FrameIsUnderMouse(m_frameId))
            FrameAddImage(m_frameId, &rect, s_highlightImageList, 0, 8, nullptr);
    }
    void BuildMaterial(uint32_t partyId) {
        // The message may come again for another party, and the earlier material would leak if it
        // were not closed.
        HandleCloseIfOpen(m_material);
        m_material = TeamMaterial(partyId, &m_layers);
        if (const uint32_t image = FrameGetChild(m_frameId, BUTTON_IMAGE)) {
            const CtlImageProps props = {m_material, {1, 1}, {0, 0}, {BUTTON, BUTTON}};
            FrameSendMsg(image, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
            // A quarter turn of the texture coordinates: u' = -v, v' = u.
            const CtlImageTexTransform turn = {TEX_TRANSFORM_SLOT,
                                               {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
            const CtlImageTexTransforms transforms = {1, &turn};
            // The transforms point at locals of this block, which last only until the message
            // returns.
            FrameSendMsg(image, CTL_IMAGE_MSG_SET_TEX_TRANSFORMS, &transforms, nullptr);
        }
        FrameInvalidate(m_frameId);
    }

    // Owned by this button and closed in OnDestroy; stays null on the detach button.
    HandleRec* m_material = nullptr;
    uint32_t m_layers = 0;
};

// Holds one button per team plus the detach button, and keeps the chosen party in m_selected. The
// buttons are made once, on creation. A click on a team selects it and notifies the parent; a
// selection made on creation or by PT_OBSERVE_MSG_DETACHED sends no such notice, so the parent has
// to ask for the party.
class CObserveSwitch : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        std::vector<uint32_t> tokens;
        MissionCliGetTeamTokens(&tokens);
        uint32_t first = 0;
        for (uint32_t token : tokens) {
            const uint32_t party = MissionCliGetTeamParty(token, 0);
            if (!party) {
                // A team whose party is not known yet gets its button at the next switch.
                LOGMSGONCEA(1, "Observed party panel: team %u has no party yet", token);
                continue;
            }
            // The child code is the party id plus one, which leaves 0 for the detach button: party
            // 3 has code 4, and the notification handler subtracts the one again.
            const uint32_t button = FrameCreate(m_frameId, TEAM_BUTTON_STYLE, party + 1,
                                                PartyObserveButtonProc, 0, nullptr);
            FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_TEAM, Value(party), nullptr);
            const std::u16string name = PtUtilGetPartyName(party);
            Tip(button, name.c_str());
            if (!first)
                first = party;
        }
        // Nothing is selected yet, so the first team with a party is chosen. If no team has one,
        // m_selected stays 0 and the panel shows no roster.
        if (first && first != m_selected)
            Select(first);
        // Created last, to follow the team buttons in child order.
        const uint32_t detach =
            FrameCreate(m_frameId, DETACH_BUTTON_STYLE, 0, PartyObserveButtonProc, 0, nullptr);
        Tip(detach, TextEncode(TEXT_DETACH));
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // y grows upward, so the rows start at the client height and go down.
        float x = 0, top = msg->clientHeight;
        const std::vector<uint32_t> buttons = Buttons();
        for (size_t i = 0; i < buttons.size(); ++i) {
            FrameSetRect(buttons[i], {x, top - BUTTON}, {BUTTON, BUTTON});
            const bool detachNext = i + 1 < buttons.size() && IsDetach(buttons[i + 1]);
            x += BUTTON + (detachNext ? DETACH_STEP : BUTTON_STEP);
            // Wraps when the next button would stick out on the right. In a width of 100, buttons
            // start at 0, 25, 50 and 75; the next x, 100, is past 76, so the fifth starts a new
            // row 25 lower.
            if (x > msg->clientWidth - BUTTON) {
                x = 0;
                top -= ROW;
            }
        }
        return true;
    }
    // Adds up widths without placing anything. Three teams and the detach button in a wide space
    // run to 25, 50, 75 and 107, which gives a desired size of 131 x 24; each wrap adds a ROW to
    // the height.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float running = 0, widest = 0, height = 0;
        for (uint32_t button : Buttons()) {
            if (height == 0)
                height = BUTTON;
            running += BUTTON + (IsDetach(button) ? DETACH_STEP : BUTTON_STEP);
            widest = std::max(widest, running);
            if (running > msg->availWidth - BUTTON) {
                running = 0;
                height += ROW;
            }
        }
        *msg->desired = {widest + BUTTON, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case PT_OBSERVE_SWITCH_MSG_GET_PARTY:
            ASSERTMSG(out, "partyId");
            *static_cast<uint32_t*>(out) = m_selected;
            return true;
        case PT_OBSERVE_MSG_DETACHED:
            // A message without a record is taken as handled and leaves the selection as it was.
            if (const auto* record = static_cast<const PtDetachRecord*>(arg))
                Select(record->partyId);
            return true;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode == 0 && note->notifyId == CTL_BTN_NOTIFY_CLICK) {
                Detach(note->frameId);
            } else if (note->childCode && note->notifyId == CTL_BTN_NOTIFY_CHECKED) {
                // Runs before the notification, which passes on the new m_selected.
                Select(note->childCode - 1);
                FrameNotify(m_frameId, PT_OBSERVE_NOTIFY_PARTY, m_selected, 0);
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The tooltip keeps a copy of the text itself: a team's name is gone once the switch is made.
    static void Tip(uint32_t button, const char16_t* coded) {
        const size_t length = std::char_traits<char16_t>::length(coded);
        // The size is in bytes and includes the terminator: a text of three characters takes (3 +
        // 1) * 2 = 8.
        FrameSetTooltip(button, 0, UiTipProc, coded, uint32_t((length + 1) * sizeof(char16_t)));
        FrameSetTooltipPlacement(button, TIP_ANCHOR, TIP_SIDE, {0, 0});
    }
    std::vector<uint32_t> Buttons() const {
        std::vector<uint32_t> buttons;
        for (uint32_t child = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(m_frameId, FRAME_REL_NEXT, child))
            buttons.push_back(child);
        return buttons;
    }
    // Unchecks the old button before checking the new one, so at most one stays checked, and
    // choosing the same party again ends with it checked. A party without a button is still
    // recorded; then no button is checked.
    void Select(uint32_t partyId) {
        if (const uint32_t old = m_selected ? FrameGetChild(m_frameId, m_selected + 1) : 0) {
            CtlBtnSetChecked(old, 0);
            FrameSetDepth(old, 0);
        }
        if (const uint32_t now = partyId ? FrameGetChild(m_frameId, partyId + 1) : 0) {
            CtlBtnSetChecked(now, 1);
            // Raises the checked button above its neighbours, which its enlarged image overlaps.
            FrameSetDepth(now, 1);
        }
        m_selected = partyId;
    }
    // Sends the button's rectangle, mapped out of the button's own coordinates, along with the
    // chosen party. The record is a local, so whoever receives the pointer must read it before
    // FrameNotify returns.
    void Detach(uint32_t button) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(button, &pos, &size, &parent, nullptr);
        const FramePoint corner = FrameMapPoint(button, {0, 0}, 0);
        const PtDetachRecord record = {corner.x, corner.y, corner.x + size.x, corner.y + size.y,
                                       m_selected};
        FrameNotify(m_frameId, PT_OBSERVE_NOTIFY_DETACH, reinterpret_cast<uintptr_t>(&record), 0);
    }

    // The chosen party's id, or 0 while there is none.
    uint32_t m_selected = 0;
};

// Places the switch along the top and a scroll view with the chosen party's roster below it.
// Selections go up from the switch as notifications, and each one replaces the view; detach
// requests and changes of roster size are passed on to the panel's parent.
class CObservePanel : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t control =
            FrameCreate(m_frameId, SWITCH_STYLE, SWITCH, PartyObserveSwitchProc, 0, nullptr);
        // Stays 0 if the switch found no party. The question is needed because the switch makes
        // its first choice during its own creation, without a notification.
        uint32_t party = 0;
        FrameSendMsg(control, PT_OBSERVE_SWITCH_MSG_GET_PARTY, nullptr, &party);
        Build(party);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t control = FrameGetChild(m_frameId, SWITCH);
        const FramePoint size = FrameMeasure(control, {msg->clientWidth, msg->clientHeight});
        FrameSetRect(control, {0, msg->clientHeight - size.y}, size);
        if (const uint32_t view = FrameGetChild(m_frameId, VIEW)) {
            // The view gets what the switch and the gap leave: with a client height of 300 and a
            // switch 24 high, 268. In a panel too low for both it is 0 instead of negative.
            const float rest = std::max(0.0f, msg->clientHeight - size.y - PANEL_GAP);
            FrameSetRect(view, {0, 0}, {msg->clientWidth, rest});
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const FramePoint size =
            FrameMeasure(FrameGetChild(m_frameId, SWITCH), {msg->availWidth, msg->availHeight});
        // The gap is counted even without a view. With a switch 24 high and a roster of 200, the
        // panel asks for 24 + 8 + 200 = 232.
        FramePoint desired = {size.x, size.y + PANEL_GAP};
        if (const uint32_t view = FrameGetChild(m_frameId, VIEW)) {
            const FramePoint roster = FrameMeasure(view, {msg->availWidth, 0});
            desired = {std::max(desired.x, roster.x), desired.y + roster.y};
        }
        *msg->desired = desired;
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case PT_OBSERVE_PANEL_MSG_HEIGHT: {
            ASSERTMSG(out, "height");
            // Answers with the height of the roster view alone, without the switch and the gap,
            // cut to a whole number; 0 when there is no view.
            const uint32_t view = FrameGetChild(m_frameId, VIEW);
            *static_cast<uint32_t*>(out) = view ? uint32_t(FrameMeasure(view, {0, 0}).y) : 0;
            return true;
        }
        case PT_OBSERVE_MSG_DETACHED: {
            const uint32_t control = FrameGetChild(m_frameId, SWITCH);
            // The switch has to take the new party first. It sends no notification for this
            // message, so the panel reads the selection back and rebuilds the view itself.
            FrameSendMsg(control, PT_OBSERVE_MSG_DETACHED, arg, nullptr);
            uint32_t party = 0;
            FrameSendMsg(control, PT_OBSERVE_SWITCH_MSG_GET_PARTY, nullptr, &party);
            Build(party);
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        default:
            return false;
        }
    }

private:
    // The roster of the chosen party; a panel without a party yet shows none.
    void Build(uint32_t partyId) {
        // The old view goes first because the new one takes the same child code. With a party id
        // of 0 nothing replaces it and the panel is left without a roster.
        if (const uint32_t old = FrameGetChild(m_frameId, VIEW))
            FrameDestroy(old);
        if (!partyId) {
            LOGMSGONCEA(1, "Observed party panel: no party to show yet");
            return;
        }
        // A local passed by address, so the view has to take what it needs while it is being
        // created.
        const CtlViewPageDesc page = {OBSERVE_PANEL_ROSTER_STYLE, PartyRosterProc, partyId};
        FrameCreate(m_frameId, OBSERVE_PANEL_VIEW_STYLE, VIEW, UiCtlScrollViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        // The new view has no rectangle until the panel is laid out again.
        FrameInvalidateLayout(m_frameId);
        // Sent for every view built, the first one on creation included, so the parent hears of a
        // party it did not choose itself.
        FrameNotify(m_frameId, PT_OBSERVE_NOTIFY_PARTY, partyId, 0);
    }
    bool ChildNotify(const FrameNotifyMsg& note) {
        if (note.childCode == SWITCH) {
            // param1 is the party id itself in this notification, but the address of a
            // PtDetachRecord in the detach one, which is relayed while the record is still alive.
            if (note.notifyId == PT_OBSERVE_NOTIFY_PARTY)
                Build(uint32_t(note.param1));
            else if (note.notifyId == PT_OBSERVE_NOTIFY_DETACH)
                FrameNotify(m_frameId, PT_OBSERVE_NOTIFY_DETACH, note.param1, 0);
            return true;
        }
        if (note.childCode == VIEW && note.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
            // Stays 0 if the message goes unanswered. The parent is told of a new size only when
            // the roster reports a change, not at every page size notification.
            uint32_t changed = 0;
            FrameSendMsg(note.frameId, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
            if (changed)
                FrameNotify(m_frameId, PT_OBSERVE_NOTIFY_SIZE, 0, 0);
            return true;
        }
        return false;
    }
};

} // namespace

uint32_t PartyObservePanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObservePanel>(hdr, arg, out);
}

uint32_t PartyObserveSwitchProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObserveSwitch>(hdr, arg, out);
}

uint32_t PartyObserveButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObserveButton>(hdr, arg, out);
}
