/*
 * Runs the window that salvages an item and the window that confirms an upgrade, both opened from
 * a record of item ids. The salvage window turns the record into a list of choices, up to three
 * components and the materials, and selects the first; each selection rewrites the explanation,
 * and OK sends the choice. Components go out as signal 121 with their index, materials as signal
 * 120, and leaving without a choice as signal 118. The upgrade window sends either an accept or a
 * close and remembers that it has answered.
 */
#include "hv/ui/game/inventory/invsalvage.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/controls/gmctlitemimage.h"

namespace {

constexpr uint32_t STYLE_CANCEL = 0x20000;
constexpr uint32_t STYLE_BUTTON = 0x20300;
constexpr uint32_t STYLE_TEXT = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STYLE_CHOICES = 0x18300;
constexpr uint32_t STYLE_CHOICE = 0x200;
constexpr uint32_t STYLE_CONFIRM = 0x254030;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_SALVAGE = 38526;
constexpr uint32_t TEXT_HEADING_STACK = 50580;
constexpr uint32_t TEXT_HEADING_COMPONENT = 38527;
constexpr uint32_t TEXT_HEADING_PLAIN = 51162;
constexpr uint32_t TEXT_MATERIALS_WARNING = 52136;
constexpr uint32_t TEXT_COMPONENT_CHANCE = 38528;
constexpr uint32_t TEXT_CONFIRM = 44177;
constexpr uint32_t TEXT_CONFIRM_YES = 25;
constexpr uint32_t TEXT_CONFIRM_NO = 26;
constexpr uint32_t TEXT_MATERIALS = 44176;
constexpr uint32_t TEXT_UPGRADE_QUESTION = 52391;
constexpr uint32_t TEXT_UPGRADE = 39909;
// Two flags in one mask: either of them alone rules the materials out.
constexpr uint32_t DATA_NO_MATERIALS = 0x1100;
constexpr uint32_t DATA_MATERIAL_ITEM = 0x80000;
// With this tool kind the percentage is 0 and the materials are not offered.
constexpr uint32_t TOOL_PLAIN_KIT = 6;
constexpr uint32_t TITLE_A = 45;
constexpr uint32_t TITLE_B = 46;
// Index of the word in a title's record that holds the id of its tier.
constexpr uint32_t TITLE_WORD_TIER = 2;
// Equip slots below this one hold weapons, so EquippedElsewhere does not count them.
constexpr uint32_t ARMOUR_SLOT_FIRST = 2;
constexpr uint32_t SALVAGE_NAME_DETAIL = 255;
constexpr uint32_t SHORT_NAME = 1;

// Gives a usable text in every case: item 0 and an item without a name both fall back to text 1,
// so callers can pass ids from a record unchecked.
const char16_t* NameOf(uint32_t item, uint32_t flags) {
    const char16_t* name = item ? ItemCliGetItemName(item, flags, 0) : nullptr;
    return name ? name : TextEncode(1);
}

// The rank a title's progress has reached; 0 for a title not held.
uint32_t TitleRank(uint32_t title) {
    uint32_t iterator = 0, found = 0;
    // Walks the titles until the wanted one or the end mark 0xFFFFFFFF turns up. The title's
    // record is read below only after it was found here.
    while ((found = CharCliTitleEnum(&iterator)) != 0xFFFFFFFF && found != title) {
    }
    if (found != title)
        return 0;
    const CharCliTitleTier* tier =
        CharCliTitleTierFind(CharCliTitleGet(title)->words[TITLE_WORD_TIER]);
    return tier ? tier->number : 0;
}

// Does nothing for a missing frame. Choose relies on this, because the explanation is not created
// for armour someone else wears.
void SetText(uint32_t frame, const char16_t* coded) {
    if (frame)
        FrameSendMsg(frame, CTL_TEXTML_MSG_SET_TEXT, coded, nullptr);
}

// ---- A choice.

class SalvageChoice : public CtlInstance {
public:
    // The parameter is the address of an item id, not the id itself. An id of 0 stands for the
    // materials choice without an item: it gets no image and no description, just the materials
    // text.
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        m_item = *reinterpret_cast<const uint32_t*>(createParam);
        const char16_t* name = TextEncode(TEXT_MATERIALS);
        if (m_item) {
            const GmCtlItemImageCreate image = {0, 0, m_item, GM_CTL_ITEM_KIND_ITEM};
            FrameCreate(m_frameId, 0, 0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image),
                        nullptr);
        }
        const ItemCliData* data = m_item ? ItemCliGetData(m_item) : nullptr;
        // A material item keeps the materials text as its name and shows only its image; any other
        // item replaces the text with its own short name and adds a description.
        if (data && !(data->flags & DATA_MATERIAL_ITEM)) {
            const char16_t* itemName = nullptr;
            const char16_t* description = nullptr;
            ItemCliFormatItemTextQty(m_item, SHORT_NAME, 0, &itemName, &description);
            if (itemName)
                name = itemName;
            const char16_t* text[1] = {description ? description : TextEncode(1)};
            FrameCreate(m_frameId, 0, 1, CtlTextMlProc, reinterpret_cast<uintptr_t>(text), nullptr);
        }
        const char16_t* nameText[1] = {name};
        const uint32_t label = FrameCreate(m_frameId, 0, 2, CtlTextMlProc,
                                           reinterpret_cast<uintptr_t>(nameText), nullptr);
        // Takes the mouse away from the label, so that a press on the name reaches the choice,
        // which reports it to the list.
        FrameSetMouseFlags(label, 0, ~0u);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)arg, (void)out;
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            FrameNotify(m_frameId, 7, 0, 0); // the list selects it
            return false;
        case INV_SALVAGE_CHOICE_MSG_SELECTED:
        case INV_SALVAGE_CHOICE_MSG_SELECTED + 1:
            // The first message clears the mark and the one numbered after it sets it. The redraw
            // follows because the mark is part of the look.
            m_selected = hdr->msgId != INV_SALVAGE_CHOICE_MSG_SELECTED;
            FrameInvalidate(m_frameId);
            *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t m_item = 0;
    bool m_selected = false;
};

// ---- The salvage window.

class Salvage : public CtlInstance {
public:
    // Builds the children in an order that matters: the explanation and the warning must exist
    // before the first choice is made, because Choose writes to both.
    void OnCreate(uintptr_t createParam) {
        // Opened without the server's record (not by the game view): an empty window to cancel.
        static const InvSalvageParams NONE = {};
        if (!createParam)
            LogMsgA(2, "Salvage window without a record: empty");
        const auto& params =
            createParam ? *reinterpret_cast<const InvSalvageParams*>(createParam) : NONE;
        m_item = params.item;
        m_toolId = params.kit;
        // Copied into the window because the list's choices are given addresses of these ids, and
        // the record belongs to the caller.
        for (uint32_t i = 0; i < 3; ++i)
            m_components[i] = params.components[i];
        // Decides the heading here, and later whether the window stays open after materials were
        // taken.
        m_stack = ItemCliGetQuantity(m_item) > 1;
        FrameCreate(m_frameId, STYLE_CANCEL, INV_SALVAGE_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), nullptr);
        FrameCreate(m_frameId, STYLE_BUTTON, INV_SALVAGE_OK, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_SALVAGE)), nullptr);
        if (!EquippedElsewhere())
            MakeText(INV_SALVAGE_EXPLANATION, TextEncode(1));
        const bool component = m_components[0] || m_components[1] || m_components[2];
        // A stack takes precedence: its heading is used even if the record names components.
        const uint32_t heading = m_stack     ? TEXT_HEADING_STACK
                                 : component ? TEXT_HEADING_COMPONENT
                                             : TEXT_HEADING_PLAIN;
        MakeText(INV_SALVAGE_HEADING,
                 TextEncodeParams(heading, TEXT_PARAM_CODED1,
                                  NameOf(params.salvaged, SALVAGE_NAME_DETAIL), 0));
        const uint32_t warning =
            FrameCreate(m_frameId, STYLE_TEXT, INV_SALVAGE_WARNING, CtlImageProc, 0, nullptr);
        // Hidden until Choose finds that the materials are selected.
        FrameShow(warning, 0);
        const uint32_t list = FrameCreate(m_frameId, STYLE_CHOICES, INV_SALVAGE_CHOICES,
                                          CtlFrameListSelectProc, 0, nullptr);
        bool chosen = false;
        for (uint32_t i = 0; i < 3; ++i) {
            if (!m_components[i])
                continue;
            // The component's index serves as the choice's code, gaps included. With components 0,
            // 7, 0 the list has a single choice with code 1, and OK sends index 1.
            CtlFrameListAddItem(list, STYLE_CHOICE, i, InvSalvageChoiceProc,
                                reinterpret_cast<uintptr_t>(&m_components[i]));
            if (!chosen)
                Choose(i);
            chosen = true;
        }
        const ItemCliData* salvaged = ItemCliGetData(params.salvaged);
        // Materials are offered if the item is known, carries neither of the two excluding flags,
        // has a formula other than ITEM_FORMULAS, and the tool is not of the plain kind.
        if (salvaged && !(salvaged->flags & DATA_NO_MATERIALS) &&
            ItemCliGetFormula(params.salvaged) != ITEM_FORMULAS &&
            ItemCliGetItemTool(m_toolId) != TOOL_PLAIN_KIT) {
            const ItemCliData* used = ItemCliGetData(m_item);
            // If the item is itself a material, the choice shows its image; otherwise the id stays
            // 0 and the choice is text only.
            m_materialItem = used && (used->flags & DATA_MATERIAL_ITEM) ? m_item : 0;
            CtlFrameListAddItem(list, STYLE_CHOICE, INV_SALVAGE_MATERIALS, InvSalvageChoiceProc,
                                reinterpret_cast<uintptr_t>(&m_materialItem));
            // The materials become the first selection only when no component was there to take
            // it.
            if (!chosen)
                Choose(INV_SALVAGE_MATERIALS);
            chosen = true;
        }
        FrameEnable(Child(INV_SALVAGE_OK), chosen); // nothing to take
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_CLOSE_QUERY:
            // The query is answered and then consumed: Cancel sends the signal and destroys the
            // window itself, so no default closing is needed.
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            Cancel();
            *result = 1;
            return true;
        case ITEM_EVENT_UNPLACED: {
            // A kit of 0 from the server never matches: the window waits for a choice instead.
            const auto* words = static_cast<const uint32_t*>(arg);
            // The second word of the event is the item that left its place. Once that is the kit,
            // no further salvage is possible from this window.
            if (words && m_toolId && words[1] == m_toolId)
                FrameDestroy(m_frameId);
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

    uint32_t Chosen() const { return m_chosen; }

private:
    void MakeText(uint32_t code, const char16_t* coded) {
        const char16_t* text[1] = {coded};
        FrameCreate(m_frameId, STYLE_TEXT, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(text),
                    nullptr);
    }

    // An armour piece worn by someone else (a hero) gets no explanation.
    bool EquippedElsewhere() const {
        // Both conditions are needed: the item sits in an armour slot, and that slot belongs to an
        // inventory other than the player's. A worn weapon still gets its explanation.
        const uint32_t slot = ItemCliGetEquipSlot(m_item);
        return slot >= ARMOUR_SLOT_FIRST && slot < ITEM_EQUIP_SLOTS &&
               ItemCliGetItemInventoryId(m_item) != ItemCliGetPlayerInventoryId();
    }

    void Choose(uint32_t index) {
        // The range is tested before the array is read, because the index may come from a list
        // notification. An empty component leaves the previous choice standing.
        if (index != INV_SALVAGE_MATERIALS && (index > 2 || !m_components[index]))
            return;
        m_chosen = index;
        if (const uint32_t warning = Child(INV_SALVAGE_WARNING))
            FrameShow(warning, index == INV_SALVAGE_MATERIALS);
        if (index == INV_SALVAGE_MATERIALS) {
            SetText(Child(INV_SALVAGE_EXPLANATION), TextEncode(TEXT_MATERIALS_WARNING));
        } else {
            // Worked out anew on each selection, so a title rank gained while the window is open
            // counts from the next choice on.
            const uint32_t percent = InvSalvagePercent(TitleRank(TITLE_A), TitleRank(TITLE_B),
                                                       ItemCliGetItemTool(m_toolId));
            SetText(Child(INV_SALVAGE_EXPLANATION),
                    TextEncodeParams(TEXT_COMPONENT_CHANCE, TEXT_PARAM_NUM1, percent,
                                     TEXT_PARAM_CODED1, NameOf(m_item, SHORT_NAME), 0));
        }
        // The new explanation may take a different number of lines, which moves the controls
        // around it.
        FrameInvalidateLayout(m_frameId);
    }

    void Cancel() {
        ItemCliSendSignal118();
        FrameDestroy(m_frameId);
    }

    // Asks before materials are taken from an item that also has components to offer. The answer
    // arrives in OnChild as a notification from the box.
    void Confirm() {
        const char16_t* body = TextEncode(TEXT_CONFIRM);
        const uint32_t box =
            FrameCreate(m_frameId, STYLE_CONFIRM, INV_SALVAGE_CONFIRM, UiCtlMsgDlgProc,
                        reinterpret_cast<uintptr_t>(&body), nullptr);
        if (!box || !FrameIsValid(box))
            return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_CONFIRM_YES), nullptr);
        // Checked again because the message before it may have brought the box down.
        if (FrameIsValid(box))
            FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_CONFIRM_NO), nullptr);
    }

    void Materials() {
        ItemCliSendSignal120();
        if (!m_stack)
            FrameDestroy(m_frameId); // a stack keeps the window until the kit is used up
    }

    void OnChild(const FrameNotifyMsg& note) {
        switch (note.childCode) {
        case INV_SALVAGE_CHOICES:
            // The first parameter is the code the choice was added with: 0-2 for a component or
            // INV_SALVAGE_MATERIALS.
            if (note.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
                Choose(uint32_t(note.param1));
            return;
        case INV_SALVAGE_OK:
            if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
                return;
            // Disabled before anything is sent, so a second click cannot send a second request. It
            // also keeps the window still while the question is open.
            FrameEnable(m_frameId, 0);
            // A component is sent without a question and closes the window at once, for a stack as
            // well.
            if (m_chosen != INV_SALVAGE_MATERIALS) {
                ItemCliSendSignal121(m_chosen);
                FrameDestroy(m_frameId);
            } else if (m_components[0] || m_components[1] || m_components[2]) {
                Confirm();
            } else {
                Materials();
            }
            return;
        case INV_SALVAGE_CONFIRM:
            if (note.notifyId == DLG_MSG_NOTIFY_BTN6) {
                ItemCliSendSignal120();
                FrameDestroy(m_frameId);
            } else if (note.notifyId == DLG_MSG_NOTIFY_BTN4) {
                // The question was declined: the window that OK disabled becomes usable again,
                // with the same choice.
                FrameEnable(m_frameId, 1);
            }
            return;
        case INV_SALVAGE_CANCEL:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                Cancel();
            return;
        default:
            return;
        }
    }

    uint32_t m_item = 0;
    uint32_t m_components[3] = {};
    // Holds this value even when the list is empty; OK is disabled then, so it is not sent.
    uint32_t m_chosen = INV_SALVAGE_MATERIALS;
    bool m_stack = false;
    uint32_t m_toolId = 0;
    // A member and not a local because the materials choice is created from its address.
    uint32_t m_materialItem = 0;
};

// ---- The upgrade window.

class Upgrade : public CtlInstance {
public:
    // The question names the items in words 3 and 0. The image, the name and the description
    // belong to the item in word 2. Without a record the ids are all 0, so the texts fall back and
    // the window can still be closed.
    void OnCreate(uintptr_t createParam) {
        static const uint32_t NONE[4] = {};
        if (!createParam)
            LogMsgA(2, "Upgrade window without a record: empty");
        const auto* words = createParam ? reinterpret_cast<const uint32_t*>(createParam) : NONE;
        const char16_t* question[1] = {TextEncodeParams(TEXT_UPGRADE_QUESTION, TEXT_PARAM_CODED1,
                                                        NameOf(words[3], 1), TEXT_PARAM_CODED1 + 1,
                                                        NameOf(words[0], 65), 0)};
        FrameCreate(m_frameId, 0, INV_UPGRADE_QUESTION, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(question), nullptr);
        const GmCtlItemImageCreate image = {0, 0, words[2], GM_CTL_ITEM_KIND_ITEM};
        FrameCreate(m_frameId, 0, INV_UPGRADE_IMAGE, GmCtlItemImageProc,
                    reinterpret_cast<uintptr_t>(&image), nullptr);
        const char16_t* name[1] = {NameOf(words[2], 65)};
        const uint32_t label = FrameCreate(m_frameId, 0, INV_UPGRADE_NAME, CtlTextMlProc,
                                           reinterpret_cast<uintptr_t>(name), nullptr);
        FrameSetTextStyle(label, 7);
        // Item 0 is not looked up; it and an item without a description both get text 1.
        const char16_t* description =
            words[2] ? ItemCliGetItemDescription(words[2], 69, 0) : nullptr;
        const char16_t* text[1] = {description ? description : TextEncode(1)};
        FrameCreate(m_frameId, 0, INV_UPGRADE_DESCRIPTION, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(text), nullptr);
        FrameCreate(m_frameId, STYLE_BUTTON, INV_UPGRADE_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), nullptr);
        FrameCreate(m_frameId, STYLE_BUTTON, INV_UPGRADE_ACCEPT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_UPGRADE)), nullptr);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_CLOSE_QUERY:
            // Every way out but Accept passes here: exactly one answer reaches the server.
            if (!m_answered) {
                // Marked before the message goes out, so a further close query cannot send a
                // second one.
                m_answered = true;
                ItemCliSendUpgradeClose();
            }
            return false;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->notifyId != CTL_BTN_NOTIFY_CLICK)
                return false;
            if (note->childCode == INV_UPGRADE_CANCEL) {
                // Cancel only asks the frame to close. The close query above sends the answer, so
                // the button and the other ways of closing share one path.
                FrameClose(m_frameId);
            } else if (note->childCode == INV_UPGRADE_ACCEPT && !m_answered) {
                // The mark keeps a later close query from sending a close after the accept.
                m_answered = true;
                ItemCliSendUpgradeAccept();
                FrameDestroy(m_frameId);
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    bool m_answered = false;
};

} // namespace

// The percentage starts at 50 and loses three points for each rank of the two titles together.
// Ranks 0 and 0 give 50; ranks that add up to 17 give 0.5 - 0.51, which is below zero and becomes
// 0.
uint32_t InvSalvagePercent(uint32_t rankA, uint32_t rankB, uint32_t toolKind) {
    if (toolKind == TOOL_PLAIN_KIT)
        return 0;
    const float share = (0.5f - 0.03f * float(rankA + rankB)) * 100.0f;
    // The sign is tested before the conversion, because turning a negative float into an unsigned
    // number is undefined.
    return share > 0 ? uint32_t(share) : 0;
}

uint32_t InvSalvageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Salvage>(hdr, arg, out);
}

uint32_t InvSalvageChoiceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SalvageChoice>(hdr, arg, out);
}

uint32_t InvUpgradeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Upgrade>(hdr, arg, out);
}
