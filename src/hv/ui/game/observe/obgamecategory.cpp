// A category of the observer list: a group header with the category's label over the games of
// the category, fewer minutes played first. Collapsing is remembered for the categories that
// have a preference.
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

constexpr uint32_t CATEGORY_HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t LIST_STYLE = 0x4000;

// Fewer minutes first; each entry keeps its minutes as its user data.
int FewerMinutesFirst(uint32_t itemA, uint32_t itemB) {
    // Answers 1 when A belongs after B, else 0: minutes 12 against 5 give 1, while 5 against 12
    // and equal minutes give 0.
    return FrameGetUserData(itemB) < FrameGetUserData(itemA);
}

// Holds one header and one list of game entries, whose item codes are the game keys. The observer
// list talks to it by messages, and it reports selection, activation, toggling and label changes
// upward as notifications.
class CObGameCategory : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* params = reinterpret_cast<const ObCategoryParams*>(createParam);
        ASSERTMSG(params, "msg.createParam");
        m_code = params->code;
        // Copied because the observer list passes a pointer into a string that lives only while
        // the category is being added. A null label becomes an empty one.
        m_label = params->label ? params->label : u"";
        // The header is given a pointer into m_label, so the label has to be set before this call.
        const uint32_t header =
            FrameCreate(m_frameId, CATEGORY_HEADER_STYLE, OB_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                        reinterpret_cast<uintptr_t>(m_label.c_str()), nullptr);
        const uint32_t list = FrameCreate(m_frameId, LIST_STYLE, OB_CATEGORY_ENTRIES,
                                          CtlFrameListSelectProc, 0, nullptr);
        CtlFrameListSetSortFunc(list, FewerMinutesFirst);
        FrameSetMouseFlags(list, 0, FRAME_MOUSE_FLAGS_DEFAULT);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_FLAGS_DEFAULT);
        const uint32_t pref = ObCategoryPref(m_code);
        // The preference stores the collapsed state, so it is read inverted. A category without a
        // preference starts expanded.
        m_expanded = pref == OB_PREF_NONE || !PrefGetFlag(pref);
        // The header's open mark and the list's visibility are both set from m_expanded, so they
        // agree from the start.
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN,
                     reinterpret_cast<const void*>(uintptr_t(m_expanded)), nullptr);
        FrameShow(list, m_expanded ? 1 : 0);
    }
    // Heights count from the bottom, so the header sits at the upper end. With a client height of
    // 200 and a header of 20, the header starts at 180 and the list fills 0 to 180.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t header = FrameGetChild(m_frameId, OB_CATEGORY_HEADER);
        const FramePoint head = FrameMeasure(header, {msg->clientWidth, 0});
        FrameSetRect(header, {0, msg->clientHeight - head.y}, {msg->clientWidth, head.y});
        // Stops the list from getting a negative height when the header alone is taller than the
        // space.
        const float rest = msg->clientHeight > head.y ? msg->clientHeight - head.y : 0;
        FrameSetRect(List(), {0, 0}, {msg->clientWidth, rest});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint size =
            FrameMeasure(FrameGetChild(m_frameId, OB_CATEGORY_HEADER), {msg->availWidth, 0});
        // A hidden list adds nothing, so a collapsed category is as tall as its header.
        if (FrameIsShown(List()))
            size.y += FrameMeasure(List(), {msg->availWidth, 0}).y;
        *msg->desired = {msg->availWidth, size.y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        // Means something only for messages that carry a number in the pointer, such as the key
        // query and the key to remove. For the others arg is a real pointer or unused.
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case OB_CATEGORY_MSG_CLEAR:
            CtlFrameListClearSelection(List());
            return true;
        case OB_CATEGORY_MSG_ADD:
            // A null record is ignored, and a game already listed under its key is not added a
            // second time.
            if (const auto* game = static_cast<const MissionObserveGame*>(arg);
                game && !CtlFrameListGetItemFrameId(List(), game->gameKey))
                CtlFrameListAddItem(List(), 0, game->gameKey, ObGameEntryProc,
                                    reinterpret_cast<uintptr_t>(game));
            return true;
        case OB_CATEGORY_MSG_KEYS: {
            // Keys are appended and the vector is not cleared, because the observer list passes
            // the same one through its categories in turn.
            auto* keys = static_cast<std::vector<uint32_t>*>(out);
            ASSERTMSG(keys, "gameKeys");
            // A query for the other state adds no keys. OB_KEYS_ALL matches neither test, so it
            // reaches the walk whether the category is open or not.
            if ((value == OB_KEYS_COLLAPSED && m_expanded) ||
                (value == OB_KEYS_EXPANDED && !m_expanded))
                return true;
            uint32_t item = 0, code = 0;
            CtlFrameListFindItem(List(), CTL_FRAMELIST_FIRST, 0, &item, &code);
            while (item) {
                keys->push_back(code);
                const uint32_t at = code;
                // Cleared before each search, so a search that finds nothing and writes nothing
                // ends the loop.
                item = 0;
                CtlFrameListFindItem(List(), CTL_FRAMELIST_AFTER, at, &item, &code);
            }
            return true;
        }
        case OB_CATEGORY_MSG_IS_EMPTY:
            ASSERTMSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = CtlFrameListIsEmpty(List());
            return true;
        case OB_CATEGORY_MSG_LABEL:
            ASSERTMSG(out, "name");
            *static_cast<std::u16string*>(out) = m_label;
            return true;
        case OB_CATEGORY_MSG_SELECTED: {
            ASSERTMSG(out, "selectedGameKey");
            // Key 0 stands for no selection in the answer.
            uint32_t code = 0;
            *static_cast<uint32_t*>(out) = CtlFrameListGetSelection(List(), &code) ? code : 0;
            return true;
        }
        case OB_CATEGORY_MSG_REMOVE:
            // The observer list sends a removal to all its categories without knowing which one
            // holds the game, so a key that is not here is normal.
            if (CtlFrameListGetItemFrameId(List(), value))
                CtlFrameListRemoveItem(List(), value);
            return true;
        case OB_CATEGORY_MSG_SELECT_FIRST: {
            uint32_t item = 0, code = 0;
            // Asks for the first shown entry, not simply the first. Without one the selection is
            // left alone and the answer is 0.
            CtlFrameListFindShownItem(List(), CTL_FRAMELIST_FIRST, 0, &item, &code);
            if (item)
                CtlFrameListSetSelection(List(), code);
            // The key is optional for the sender; the selection is made either way.
            if (out)
                *static_cast<uint32_t*>(out) = item ? code : 0;
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        default:
            return false;
        }
    }

private:
    uint32_t List() const { return FrameGetChild(m_frameId, OB_CATEGORY_ENTRIES); }
    bool ChildNotify(const FrameNotifyMsg& note) {
        if (note.childCode == OB_CATEGORY_HEADER) {
            if (note.notifyId == UI_GROUP_NOTIFY_OPEN) {
                // Order of a toggle: take the new state, store it inverted as the collapsed
                // preference, show or hide the list, then tell the parent that the height changed
                // and which state holds now.
                m_expanded = note.param1 != 0;
                const uint32_t pref = ObCategoryPref(m_code);
                if (pref != OB_PREF_NONE)
                    PrefSetFlag(pref, m_expanded ? 0 : 1);
                FrameShow(List(), m_expanded ? 1 : 0);
                FrameNotifySizeChanged(m_frameId);
                FrameNotify(m_frameId, OB_CATEGORY_NOTIFY_TOGGLED, m_expanded ? 1 : 0, 0);
            } else if (note.notifyId == UI_GROUP_NOTIFY_NAME) {
                // The observer list orders categories with equal codes by label, so a change of
                // the header's name may move this one.
                FrameNotify(m_frameId, OB_CATEGORY_NOTIFY_RESORT, 0, 0);
            }
            return true;
        }
        if (note.childCode != OB_CATEGORY_ENTRIES)
            return false;
        if (note.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The take comes first: the observer list makes this category its selected one before
            // it stores the key and fills the card for the second notification.
            FrameNotify(m_frameId, OB_CATEGORY_NOTIFY_TAKE, 0, 0);
            FrameNotify(m_frameId, OB_CATEGORY_NOTIFY_SELECTED, note.param1, 0);
        } else if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps the entry's own notification and hands it over as a pointer in
            // param1.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note.param1);
            // ObGameEntry sends 8 for a double click with button 0, which here becomes the request
            // to observe the selected game.
            if (item && item->notifyId == 8)
                FrameNotify(m_frameId, OB_CATEGORY_NOTIFY_ACTIVATE, 0, 0);
        }
        return true;
    }

    // Set from the create parameters; it also decides which preference, if there is one, keeps the
    // collapsed state.
    uint32_t m_code = OB_CATEGORY_CODES;
    // Owned here, since the header was created with a pointer into it and the label message copies
    // from it.
    std::u16string m_label;
    bool m_expanded = true;
};

} // namespace

uint32_t ObGameCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObGameCategory>(hdr, arg, out);
}
