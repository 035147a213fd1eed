// The autocomplete edit: an edit that keeps candidate strings and, while the user types,
// hangs a list of the candidates that begin with the typed text under itself, completes the
// text with the first of them (the completion selected, so typing on replaces it) and lets
// Up and Down walk the list. Everything else is the edit below it.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// AutoList looks the list up by this child code whenever it is needed. No frame id is stored that
// could outlive the list.
constexpr uint32_t CHILD_CANDIDATE_LIST = 0;
constexpr uint32_t COMPLETION_LIST_STYLES = 0x20128;
constexpr uint32_t ITEM_STYLES = 0xE001;

// One candidate. The text keeps the spelling it first came with, the generation tells which
// SetCandidates call last named it, and the code identifies its item in the list for as long as
// the entry lives.
struct Entry {
    std::u16string text;
    uint32_t generation;
    uint32_t code;
};

struct AutoEdit {
    uint32_t frameId = 0;
    std::u16string typed; // as the user last typed it, never the completion
    // Only counts up, so a candidate that arrives later doesn't take over the code of a removed
    // one.
    uint32_t nextCode = 0;
    uint32_t generation = 0;
    std::unordered_map<std::u16string, Entry> entries; // by the ASCII-folded text

    bool OpensOnFocus() const { return FrameTestStyles(frameId, CTL_EDITAC_STYLE_OPEN_ON_FOCUS); }
};

// Folds A to Z only, so "ANNA" and "Anna" share one key while accented letters keep their case.
// The length doesn't change, which BeginsWith relies on when it cuts the text to the size of the
// prefix.
std::u16string Fold(const std::u16string& text) {
    std::u16string folded = text;
    for (char16_t& c : folded)
        c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return folded;
}

// An empty prefix matches every text, which is how a list opened on focus shows all candidates.
// The size test comes first, so a text shorter than the prefix never matches.
bool BeginsWith(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && Fold(text.substr(0, prefix.size())) == Fold(prefix);
}

std::u16string EditText(uint32_t frameId) {
    const uint32_t length = CtlEditGetTextLength(frameId);
    // One unit more than the length gives CtlEditGetText room for its terminator. The resize takes
    // it off again, since a 0 kept inside the string would make comparisons with candidates fail.
    std::u16string text(length + 1, u'\0');
    CtlEditGetText(frameId, length + 1, text.data());
    text.resize(StrLen(text.c_str()));
    return text;
}

std::u16string ItemText(uint32_t item) {
    std::u16string text;
    CtlTextSelectableGetText(item, &text);
    return text;
}

CtlEditAcListSettings Settings(uint32_t frameId) {
    // The defaults are filled in first and then offered by message, so a class above this one can
    // change single fields. If nobody answers, they stand.
    CtlEditAcListSettings settings = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100};
    FrameSendMsg(frameId, CTL_EDITAC_MSG_LIST_SETTINGS, nullptr, &settings);
    return settings;
}

uint32_t AutoList(const AutoEdit& a) {
    return FrameGetChild(a.frameId, CHILD_CANDIDATE_LIST);
}

// The item gets a pointer into the entry's own text. An unordered_map leaves its elements in place
// while others are added or removed, so the pointer holds until this entry is erased.
void AddItem(uint32_t list, const CtlEditAcListSettings& settings, const Entry& entry) {
    CtlFrameListAddItem(list, ITEM_STYLES, entry.code, settings.itemProc,
                        reinterpret_cast<uintptr_t>(entry.text.c_str()));
}

void CreateList(AutoEdit& a) {
    ASSERTMSG(!AutoList(a), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const CtlEditAcListSettings settings = Settings(a.frameId);
    CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
    const uint32_t list =
        FrameCreate(a.frameId, COMPLETION_LIST_STYLES, CHILD_CANDIDATE_LIST, settings.listProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
    if (!FrameIsValid(list))
        return;
    FrameSetDepth(list, -1);
    // Adds all candidates, not just the matching ones. An item may have no text until it is
    // decoded, and ItemNotice then decides whether it is shown.
    for (const auto& [key, entry] : a.entries)
        AddItem(list, settings, entry);
    CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
}

void DestroyList(const AutoEdit& a) {
    if (uint32_t list = AutoList(a))
        FrameDestroy(list);
}

void ShowMatching(uint32_t list, const std::u16string& prefix) {
    const uint32_t page = CtlViewGetPage(list);
    for (uint32_t item = page ? FrameGetRelation(page, 1, 0) : 0; item;
         item = FrameGetRelation(page, 5, item)) {
        const std::u16string text = ItemText(item);
        // An empty text means there is nothing to compare yet. Such an item is left as it is until
        // its decoded notice arrives.
        if (!text.empty())
            CtlFrameListShowItem(list, FrameGetChildCode(item), BeginsWith(text, prefix));
    }
}

// Runs when the user changed the text: shows the matching candidates and, when the text
// grew, completes it with the first of them.
void Filter(AutoEdit& a) {
    const uint32_t frameId = a.frameId;
    const std::u16string text = EditText(frameId);
    const bool open = a.OpensOnFocus();
    if ((!text.empty() || open) && FrameHasFocus(frameId)) {
        if (uint32_t list = AutoList(a))
            ShowMatching(list, text);
        else
            CreateList(a);
        const uint32_t list = AutoList(a);
        // Completes only when the text is longer than at the user's last change. After "An" was
        // completed to "Anna", Backspace removes the selected "na" and leaves "An": two characters
        // are not more than two, so the deleted part isn't put back at once.
        if (list && text.size() > a.typed.size()) {
            uint32_t item = 0;
            CtlFrameListFindShownItem(list, CTL_FRAMELIST_FIRST, 0, &item, nullptr);
            const std::u16string completion = item ? ItemText(item) : u"";
            // An item whose text is still empty fails the size test, so it can't wipe out what was
            // typed.
            if (item && completion.size() >= text.size()) {
                // A set text sends no CHANGED notification, so this doesn't lead back into Filter.
                // For a typed "a" and the candidate "Anna" the cursor goes to 4 and the selection
                // starts at 1, which leaves "nna" selected.
                CtlEditSetText(frameId, completion.c_str());
                CtlEditSetSelection(frameId, uint32_t(completion.size()), uint32_t(text.size()));
            }
        } else if (list) {
            CtlFrameListClearSelection(list);
        }
    }
    if (text.empty() && !open)
        DestroyList(a);
    // Stores the text read at the start, before any completion. The length test above and the way
    // back in Walk both depend on that.
    a.typed = text;
}

void SetCandidates(AutoEdit& a, const CtlEditAcCandidates* msg) {
    ASSERTMSG(msg, "candidates");
    // Flipping one bit is enough to tell old from new: the loop at the end erases whatever wasn't
    // named in this call, so all the entries that remain carry the same generation. If Anna, Anne
    // and Bob are followed by Anna, Anne and Carl, the first two are only stamped anew, Carl gets
    // the next code and Bob goes.
    a.generation ^= 1;
    const uint32_t list = AutoList(a);
    const CtlEditAcListSettings settings = list ? Settings(a.frameId) : CtlEditAcListSettings{};
    // The block is read only up to its length: a last string without its 0 ends there.
    const char16_t* p = msg->block;
    const char16_t* end = p ? p + msg->length : p;
    while (p < end) {
        const char16_t* start = p;
        while (p < end && *p)
            ++p;
        std::u16string text(start, p);
        ++p;
        // Two zeros in a row don't end the block; the strings behind them are still read.
        if (text.empty())
            continue;
        auto found = a.entries.find(Fold(text));
        // A known candidate, or one named twice in the block, keeps its spelling, code and item,
        // so an open list doesn't lose its selection to an unchanged set.
        if (found != a.entries.end()) {
            found->second.generation = a.generation;
            continue;
        }
        Entry& entry = a.entries[Fold(text)] = {text, a.generation, a.nextCode++};
        if (list && FrameIsValid(list))
            AddItem(list, settings, entry);
    }
    for (auto it = a.entries.begin(); it != a.entries.end();) {
        if (it->second.generation == a.generation) {
            ++it;
            continue;
        }
        // The item goes before its entry, because its code is read from the entry and it was made
        // from a pointer to the entry's text.
        if (list && FrameIsValid(list))
            CtlFrameListRemoveItem(list, it->second.code);
        it = a.entries.erase(it);
    }
}

void PlaceList(const AutoEdit& a, const FrameLayoutMsg* msg) {
    const uint32_t list = AutoList(a);
    if (!list)
        return;
    const CtlEditAcListSettings s = Settings(a.frameId);
    const FrameRectF insets = FrameGetNonClientInsets(a.frameId);
    // The layout message gives the client size, so the insets are added back to line the list up
    // with the edit's outer border.
    const float outerWidth = msg->clientWidth + insets.x1 + insets.x2;
    const float width = std::max(0.0f, outerWidth - s.xOffset + s.extraWidth);
    const float height = std::min(FrameMeasure(list, {width, s.maxHeight}).y, s.maxHeight);
    const float x = -insets.x1 + s.xOffset;
    // y grows upward from the bottom of the client area, so the list lies at negative values. With
    // a bottom inset of 2, no gap and a height of 60 it spans -62 to -2, and its top touches the
    // outer border.
    float y = -insets.y1 - s.gapBelow - height;
    // Hanging below the screen's bottom it stands above the edit instead.
    if (FrameGetScreenRect(a.frameId).y1 - s.gapBelow - height < 0)
        y = msg->clientHeight + insets.y2 + s.gapAbove;
    FrameSetRect(list, {x, y}, {width, height});
}

void Activated(AutoEdit& a, uint32_t item) {
    const std::u16string text = ItemText(item);
    CtlEditSetText(a.frameId, text.c_str());
    // Leaves the taken text selected with the cursor at its end, so the next typed character
    // replaces it. The list is destroyed last because the item lives in it.
    CtlEditSetSelection(a.frameId, uint32_t(text.size()), 0);
    DestroyList(a);
}

void ItemNotice(AutoEdit& a, const FrameNotifyMsg* msg) {
    if (msg->childCode != CHILD_CANDIDATE_LIST || msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    // The list passes on what its item sent: the outer message comes from the list, and its first
    // parameter points to the item's own message.
    const FrameNotifyMsg* item = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
    const uint32_t list = AutoList(a);
    if (!item || !list)
        return;
    // The text is known only now, so the item is placed again and matched against what the edit
    // holds at this moment.
    if (item->notifyId == CTL_TEXTSEL_NOTIFY_DECODED && item->param1 == 0) {
        FrameSendMsg(list, CTL_FRAMELIST_MSG_PLACE, CtlValueArg(item->childCode), nullptr);
        CtlFrameListShowItem(list, item->childCode,
                             BeginsWith(ItemText(item->frameId), EditText(a.frameId)));
    } else if (item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
        Activated(a, item->frameId);
    }
}

// Up and Down walk the shown items; past either end the typed text comes back.
void Walk(AutoEdit& a, uint32_t list, bool down) {
    uint32_t code = 0;
    uint32_t item = 0;
    uint32_t found = 0;
    // With "An" typed and Anna and Anne shown, Down gives Anna, then Anne, then "An" again with
    // nothing selected. The next Down begins with Anna once more.
    if (CtlFrameListGetSelection(list, &code)) {
        CtlFrameListFindShownItem(list, down ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE, code,
                                  &item, &found);
        if (!item) {
            CtlFrameListClearSelection(list);
            CtlEditSetText(a.frameId, a.typed.c_str());
        }
    } else {
        CtlFrameListFindShownItem(list, down ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, &item,
                                  &found);
    }
    if (item) {
        CtlFrameListSetSelection(list, found);
        CtlEditSetText(a.frameId, ItemText(item).c_str());
    }
    // Past an end nothing is selected, and the calls above may have taken the list away. In both
    // cases there is no item to scroll to.
    if (!FrameIsValid(list) || !CtlFrameListGetSelection(list, &code))
        return;
    const uint32_t selected = CtlFrameListGetItemFrameId(list, code);
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetRect(selected, &pos, &size, nullptr, nullptr);
    CtlViewEnsureVisible(list, {pos.x, pos.y, pos.x + size.x, pos.y + size.y});
}

// True when the message stops here.
bool Handle(AutoEdit& a, const FrameMsgHdr* hdr, const void* arg) {
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameKeyMsg*>(arg)->key;
        const uint32_t list = AutoList(a);
        // Without an open list Up and Down belong to the edit below.
        if (!list || (key != CTL_KEY_DOWN && key != CTL_KEY_UP))
            return false;
        Walk(a, list, key == CTL_KEY_DOWN);
        return true;
    }
    case FRAME_MSG_FOCUS:
        // Returning false from here and from the notices below lets the edit or the parent see the
        // message too.
        if (!CtlArg(arg))
            DestroyList(a);
        else if (a.OpensOnFocus() && !AutoList(a))
            CreateList(a);
        return false;
    case FRAME_MSG_CHILD_NOTIFY:
        ItemNotice(a, static_cast<const FrameNotifyMsg*>(arg));
        return false;
    case FRAME_MSG_NOTIFY:
        if (static_cast<const FrameNotifyMsg*>(arg)->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Filter(a);
        return false;
    case FRAME_MSG_LAYOUT:
        PlaceList(a, static_cast<const FrameLayoutMsg*>(arg));
        return false;
    case CTL_EDITAC_MSG_SET_CANDIDATES:
        SetCandidates(a, static_cast<const CtlEditAcCandidates*>(arg));
        return true;
    }
    return false;
}

} // namespace

uint32_t CtlEditAutocompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlEditProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        CtlSlotCreate<AutoEdit>(hdr)->frameId = hdr->frameId;
        return 0;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<AutoEdit>(hdr);
        return 0;
    default:
        // Messages can arrive while no AutoEdit is attached to the frame, and these go straight to
        // the edit below.
        if (AutoEdit* a = CtlSlotGet<AutoEdit>(hdr)) {
            if (Handle(*a, hdr, arg))
                return 0;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The length counts UTF-16 units, including the zeros between the strings. The strings are copied
// while the message is handled, so the caller may release the block afterwards.
void CtlEditAutocompleteSetCandidates(uint32_t frameId, const char16_t* block, uint32_t length) {
    ASSERTMSG(frameId, "frameId");
    CtlEditAcCandidates msg = {block, 0, length};
    FrameSendMsg(frameId, CTL_EDITAC_MSG_SET_CANDIDATES, &msg, nullptr);
}
