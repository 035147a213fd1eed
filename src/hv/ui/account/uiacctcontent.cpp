// The account content page: the campaigns and the extras the account holds, a link to the
// store (or to billing), and for accounts that pay by the time the remaining play time. The
// lists are built once from the login client's content sets and products; the play-time
// answer is read no further than its byte count.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/const/consttime.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

// Stands in the last column of rows whose alternative mask is 0. AddRow cannot pick it there,
// since contentB & 0 is always 0.
constexpr uint32_t TEXT_NONE = 100298;
// Tested in contentA only. It takes part in no campaign text: its row is skipped by AddRow, and
// UiContentBuild turns the bit into payByTime.
constexpr uint64_t BIT_PAY_BY_TIME = 1ull << 62;

// The rows this client knows of each group; the rest of the server's catalogue is not known
// here, so an account holding only such content shows the empty texts.
constexpr UiContentRow GROUP_MAJOR[] = {
    {0, 0, 1ull << 0, 0, 0, 1, 91, TEXT_NONE},       {0, 0, 1ull << 1, 0, 0, 2, 91, TEXT_NONE},
    {0, 0, 1ull << 2, 0, 0, 3, 91, TEXT_NONE},       {0, 0, 0, 0x20000, 0, 4, 91, TEXT_NONE},
    {0, 0, BIT_PAY_BY_TIME, 0, 0, 0, 86, TEXT_NONE},
};
constexpr UiContentRow GROUP_TRIAL[] = {
    {0, 0, 0x8, 0, 0, 1, 91, TEXT_NONE},
    {0, 0, 0x10, 0, 0, 2, 91, TEXT_NONE},
    {0, 0, 0x20, 0, 0, 3, 91, TEXT_NONE},
};
// Bit 28 of contentB grants the row; bit 60 only switches its text from 43667 to 43668. An account
// with bit 60 alone gets nothing, because the contentB mask is tested first.
constexpr UiContentRow GROUP_BONUS[] = {
    {0, 0, 0, 1ull << 28, 1ull << 60, 1, 43667, 43668},
};

struct Group {
    const UiContentRow* rows;
    uint32_t count;
};
// The index is the group number callers pass to UiContentEnum, so the order must stay:
// UiContentBuild asks for 1 as the campaigns, and for 0 and 3 as the extras.
constexpr Group GROUPS[UI_CONTENT_GROUPS] = {
    {nullptr, 0}, // the extras: none known here
    {GROUP_MAJOR, std::size(GROUP_MAJOR)},
    {GROUP_TRIAL, std::size(GROUP_TRIAL)},
    {GROUP_BONUS, std::size(GROUP_BONUS)},
};

// Products that show their count; the others show their text alone. No product's text is
// known here yet: none is listed.
constexpr uint32_t COUNTED_PRODUCTS[] = {1, 2, 89, 90, 91, 92, 118, 119, 134};

// A mask of 0 sets no condition. Otherwise one shared bit is enough: mask 0x6 applies to held 0x2
// as well as to 0x6.
bool Applies(uint64_t mask, uint64_t held) {
    return !mask || (mask & held);
}

// Each bit of the mask admits one value, and a mask of 0 admits all: 0x6 admits 1 and 2. The range
// is tested before the shift, since shifting by a negative count or by 32 and more is undefined;
// such values pass only a mask of 0.
bool InMask(uint32_t mask, int32_t value) {
    return !mask || (value >= 0 && value < 32 && ((mask >> value) & 1));
}

// What AddRow finds behind its user argument. Both pointers lead to objects of UiContentBuild's
// caller, and UiContentEnum runs its callbacks before it returns, so a Fill on the stack lives
// long enough.
struct Fill {
    const UiContentAccount* account;
    std::vector<std::u16string>* list;
};

// Copies the coded text into a string the lists own, and turns null into an empty string, because
// building a u16string from a null pointer is undefined.
std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Callback for UiContentEnum that appends one coded text. The result is not "row added": it is 1
// only for a row shown with its normal text, and UiContentBuild relies on that to tell whether a
// campaign was listed.
uint32_t AddRow(const UiContentRow& row, uintptr_t user) {
    const Fill* fill = reinterpret_cast<const Fill*>(user);
    // The row matches when the account holds the bit, but its text depends on the server's answer,
    // so nothing is added here and the 0 keeps it from counting as a campaign.
    if (row.contentA == BIT_PAY_BY_TIME)
        return 0;
    const bool alternative = (fill->account->contentB & row.alternative) != 0;
    const uint32_t textId = alternative ? row.alternativeText : row.text;
    fill->list->push_back(Coded(TextEncodeParams(
        textId, TEXT_PARAM_CODED1, TextEncode(ConstChapterGetNameText(row.chapter)), 0u)));
    return alternative ? 0 : 1;
}

// The first match wins: the account kind goes before product 68, and 68 before product 70. Without
// a productCount function both products count as not owned and the answer is 123.
uint32_t EmptyMajorText(const UiContentAccount& account) {
    if (account.kind == 10 || account.kind == 12)
        return 59770;
    if (account.productCount && account.productCount(68))
        return 82857;
    if (account.productCount && account.productCount(70))
        return 91381;
    return 123;
}

} // namespace

// Calls back for each row of the group that passes all four tests, in table order. The result is 1
// if at least one callback returned nonzero; a 0 from a callback does not end the walk. A group
// past the table yields 0 without any call.
uint32_t UiContentEnum(uint32_t group, int32_t territory, uint64_t contentA, uint64_t contentB,
                       uint32_t kind, UiContentCallback callback, uintptr_t user) {
    if (group >= UI_CONTENT_GROUPS)
        return 0;
    uint32_t any = 0;
    for (uint32_t i = 0; i < GROUPS[group].count; ++i) {
        const UiContentRow& row = GROUPS[group].rows[i];
        if (!InMask(row.territoryMask, territory) || !InMask(row.kindMask, int32_t(kind)) ||
            !Applies(row.contentA, contentA) || !Applies(row.contentB, contentB))
            continue;
        if (callback(row, user))
            any = 1;
    }
    return any;
}

// The table is built on the first call and kept, so the returned pointers stay usable afterwards.
// Ids start at 1 and sit at index id - 1; 0 and ids above UI_PRODUCTS give null.
const UiProductRow* UiProductGet(uint32_t product) {
    static const auto s_rows = [] {
        std::vector<UiProductRow> rows(UI_PRODUCTS);
        for (uint32_t id = 1; id <= UI_PRODUCTS; ++id)
            rows[id - 1] = {id, 0, 0};
        // The index is not checked here, so each id in COUNTED_PRODUCTS must lie between 1 and
        // UI_PRODUCTS.
        for (uint32_t id : COUNTED_PRODUCTS)
            rows[id - 1].counted = 1;
        return rows;
    }();
    return product >= 1 && product <= UI_PRODUCTS ? &s_rows[product - 1] : nullptr;
}

// Starts from empty lists, so a second call replaces the first result. With contentA 0x3 and
// nothing else, major gets two campaign texts and minor gets the single empty text 124.
void UiContentBuild(const UiContentAccount& account, UiContentLists* lists) {
    *lists = {};
    lists->payByTime = (account.contentA & BIT_PAY_BY_TIME) != 0;
    Fill major = {&account, &lists->major};
    Fill minor = {&account, &lists->minor};
    const uint32_t majorAdded =
        UiContentEnum(1, account.territory, account.contentA, account.contentB, account.kind,
                      AddRow, reinterpret_cast<uintptr_t>(&major));
    UiContentEnum(0, account.territory, account.contentA, account.contentB, account.kind, AddRow,
                  reinterpret_cast<uintptr_t>(&minor));
    // Growth of the list is measured because AddRow returns 0 for a bonus shown with its
    // alternative text, so the result of UiContentEnum would miss it.
    const size_t beforeBonus = lists->minor.size();
    UiContentEnum(3, account.territory, account.contentA, account.contentB, account.kind, AddRow,
                  reinterpret_cast<uintptr_t>(&minor));
    const bool bonus = lists->minor.size() > beforeBonus;
    // A null productCount ends the loop before its first step. A product is listed only if it has
    // a text and the account owns at least one.
    for (uint32_t id = 1; id <= UI_PRODUCTS && account.productCount; ++id) {
        const UiProductRow* row = UiProductGet(id);
        const uint32_t owned = account.productCount(id);
        if (!row->text || !owned)
            continue;
        lists->minor.push_back(
            row->counted ? Coded(TextEncodeParams(120, TEXT_PARAM_NUM1, owned, TEXT_PARAM_CODED1,
                                                  TextEncode(row->text), 0u))
                         : Coded(TextEncode(row->text)));
    }
    // Must come before the test for an empty list: an account with a bonus but no campaign gets
    // text 125, which then keeps EmptyMajorText from adding a second line.
    if (bonus && !majorAdded)
        lists->major.push_back(Coded(TextEncode(125)));
    // With play time the list may stay empty for now. UiContentAddPlayTime puts in the empty text
    // if the answer brings nothing either.
    if (lists->major.empty() && !lists->payByTime)
        lists->major.push_back(Coded(TextEncode(EmptyMajorText(account))));
    if (lists->minor.empty())
        lists->minor.push_back(Coded(TextEncode(124)));
}

// The answer holds four 32-bit words or more: result, minutes, entry count, then 8 bytes per entry
// with hours and a number. On false the lists are unchanged. Texts are appended, so taking the
// same answer twice would list it twice.
bool UiContentAddPlayTime(const UiContentAccount& account, uint32_t bytes, const uint8_t* data,
                          UiContentLists* lists) {
    // The test for 12 bytes also guards the subtraction below: with fewer, bytes - 12 would wrap
    // to a huge number of entries.
    if (!data || bytes < 12 || LoadU32(data) != 0)
        return false;
    const uint32_t minutes = LoadU32(data + 4);
    if (minutes)
        lists->major.push_back(Coded(
            TextEncodeParams(87, TEXT_PARAM_CODED1, ConstTimeEncodeElapsed(minutes * 60), 0u)));
    // The count is the server's: the entries are read no further than the bytes that came.
    const uint32_t count = std::min<uint32_t>(LoadU32(data + 8), (bytes - 12) / 8);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hours = LoadU32(data + 12 + 8 * i);
        const uint32_t entries = LoadU32(data + 16 + 8 * i);
        // One piece takes text 89, other numbers take 88. An entry {5, 1} becomes text 89 with the
        // number 1 and a time of 5 * 3600 = 18000 seconds.
        lists->major.push_back(
            Coded(TextEncodeParams(entries == 1 ? 89 : 88, TEXT_PARAM_NUM1, entries,
                                   TEXT_PARAM_CODED1, ConstTimeEncodeElapsed(hours * 3600), 0u)));
    }
    if (lists->major.empty())
        lists->major.push_back(Coded(TextEncode(EmptyMajorText(account))));
    return true;
}

namespace {

// C_STORE and C_BILLING are alternatives: OnCreate makes one of them, chosen by the account kind.
enum ContentChild : uint32_t {
    C_TEXT_MAJOR = 0,
    C_LIST_MAJOR = 1,
    C_TEXT_MINOR = 2,
    C_LIST_MINOR = 3,
    C_STORE = 5,
    C_BILLING = 6,
};
constexpr uint32_t LIST_STYLE = 0x20000;
constexpr uint32_t URL_BILLING = 31;

uint32_t NetProducts(uint32_t product) {
    return NetCliGetProductCount(product);
}

// The braces follow the field order of UiContentAccount. Kind, territory and content are a
// snapshot, while productCount is a function that asks the login client at each call.
UiContentAccount CurrentAccount() {
    return {NetCliGetAccountKind(), NetCliGetAccountTerritory(), NetCliGetAccountContent(false),
            NetCliGetAccountContentEx(false), NetProducts};
}

// Fills its lists in two steps: at creation from the account, and once more when the play-time
// answer arrives. Show runs after each and adds only what is new.
class UiAccountContent : public UiCtlInstance {
public:
    // Both list frames have to exist before Show, which looks them up by child code. The account
    // is read once here and reused for the later answer.
    void OnCreate(const FrameCreateMsg*) override {
        m_account = CurrentAccount();
        Heading(C_TEXT_MAJOR, 126, u"TextMajor");
        List(C_LIST_MAJOR, u"ListMajor");
        Heading(C_TEXT_MINOR, 127, u"TextMinor");
        List(C_LIST_MINOR, u"ListMinor");
        UiContentBuild(m_account, &m_lists);
        Show();
        const bool billing = m_account.kind == 10 || m_account.kind == 12;
        const char16_t* link[1] = {TextEncode(billing ? 59769 : 53716)};
        FrameCreate(m_frameId, 768, billing ? C_BILLING : C_STORE, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(link), billing ? u"ChinaBilling" : u"TextStore");
        FrameApplyForm(m_frameId, u"ActEdContent");
        // Registering comes before the request, so the page is already listening when the answer
        // is posted.
        if (m_lists.payByTime) {
            FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
            NetCliRequestPlayTime();
        }
    }
    // Posted events of other kinds pass by. The first play-time answer ends the registration even
    // when it is refused, so a later one cannot append its entries a second time.
    void OnEventNotice(const void* msg) override {
        const FramePostedMsg* event = static_cast<const FramePostedMsg*>(msg);
        if (event->code != NETCLI_EVENT_PLAY_TIME)
            return;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED);
        ASSERTMSG(FrameGetChild(m_frameId, C_LIST_MAJOR), "listFrame");
        if (UiContentAddPlayTime(m_account, event->bytes, static_cast<const uint8_t*>(event->data),
                                 &m_lists))
            Show();
    }
    // The store link is passed up to the parent as notification 6, while the billing link is
    // handled here and does nothing unless the openUrlById service is set.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != 7)
            return;
        if (msg->childCode == C_STORE) {
            FrameNotify(m_frameId, 6, 0, 0);
        } else if (msg->childCode == C_BILLING) {
            const UiAcctServices* services = UiAcctGetServices();
            if (services && services->openUrlById)
                services->openUrlById(URL_BILLING);
        }
    }

private:
    void Heading(uint32_t code, uint32_t textId, const char16_t* name) {
        const char16_t* coded[1] = {TextEncode(textId)};
        const uint32_t text =
            FrameCreate(m_frameId, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded), name);
        FrameSetTextStyle(text, 8);
    }
    void List(uint32_t code, const char16_t* name) {
        const uint32_t view = FrameCreate(m_frameId, LIST_STYLE, code, UiCtlViewProc, 0, name);
        FrameAddClass(view, UiCtlPanelProc, 4);
        CtlViewSetPage(view, 0, CtlFrameListProc, 0);
    }
    // The lists as built so far: items already shown stay, new ones follow.
    void Show() {
        Append(C_LIST_MAJOR, m_lists.major, &m_shownMajor);
        Append(C_LIST_MINOR, m_lists.minor, &m_shownMinor);
    }
    // The counter is both the next text to show and the id of its item. If 2 texts are shown and 3
    // more are appended, this adds items 2 to 4. Texts below the counter must therefore not be
    // removed or reordered. Without a list frame the counter stays, so a later call can still show
    // them.
    void Append(uint32_t code, const std::vector<std::u16string>& texts, size_t* shown) {
        const uint32_t list = CtlViewGetPage(FrameGetChild(m_frameId, code));
        for (; list && *shown < texts.size(); ++*shown) {
            const char16_t* coded[1] = {texts[*shown].c_str()};
            CtlFrameListAddItem(list, 0x300, uint32_t(*shown), CtlTextProc,
                                reinterpret_cast<uintptr_t>(coded));
        }
    }

    UiContentAccount m_account = {};
    UiContentLists m_lists;
    size_t m_shownMajor = 0;
    size_t m_shownMinor = 0;
};

} // namespace

uint32_t UiAccountContentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    const bool created = hdr->msgId == FRAME_MSG_CREATED;
    const uint32_t result = UiCtlInstanceProc<UiAccountContent>(hdr, arg, out);
    // Adding a class moves the frame's class slots: only once the template is done with them.
    if (created)
        FrameAddClass(frameId, UiAccountPageDecorProc, UI_PAGEDECOR_CONTENT);
    return result;
}
