// The guild request manager. Each kind's sender may refuse at once (the own rank, a missing
// invitation): the refusal arrives as an ordinary result event before the sender returns, and
// the window hands it back here, so Begin finds its record already gone and answers 0.
#include "hv/ui/game/guild/guildtransaction.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/text/textapi.h"
#include "hv/comm/commapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uimarkup.h"

namespace {

constexpr uint32_t ERROR_CHILD_CODE = 0;
constexpr uint32_t TEXT_UNLISTED_CODE = 617; // {10: kind name, 8: name, 1: code}
constexpr uint32_t TEXT_CODE_11 = 71292;     // {7: name}
constexpr uint32_t CODE_11 = 11;
constexpr uint32_t TEXT_LEADER_LEAVE_ANY = 641; // kind 3 has no generic text

// Text ids of one kind: name fills the kind slot of the generic error text, success is the chat
// line for result code 0.
struct KindTexts {
    uint32_t name;
    uint32_t success;
};

// Indexed by the kind itself, so the order must follow the TRANSACTION_ constants; row 0 is a
// filler for TRANSACTION_NONE. Kind 16 reads {606, 1851}: 606 names it in an error, 1851 reports
// its success. A kind added at the end without a row here would compile and silently get {0, 0}.
constexpr KindTexts s_kindTexts[TRANSACTIONS] = {
    {0, 0},       {595, 1836},  {596, 1837},    {605, 27934},  {593, 1846},
    {592, 1845},  {599, 27935}, {594, 27932},   {607, 27933},  {598, 1840},
    {600, 1841},  {602, 1847},  {603, 1848},    {604, 1849},   {610, 27936},
    {624, 27937}, {606, 1851},  {27532, 27938}, {27533, 27939}};

struct ErrorRow {
    uint32_t kind;
    uint32_t code;
    uint32_t text;
};

// Searched from the front by the pair of kind and code, so the order of the rows carries no
// meaning as long as no pair occurs twice. The text of a row gets the record's name as its string
// parameter. A pair missing here falls through to the general texts in GuildTransactionErrorText.
constexpr ErrorRow s_errors[] = {
    {1, 25, 619},   {1, 26, 620},    {1, 29, 621},    {2, 25, 622},    {2, 26, 623},
    {3, 10, 1852},  {3, 19, 643},    {4, 3, 34372},   {4, 17, 642},    {7, 3, 34372},
    {7, 17, 642},   {5, 17, 1835},   {8, 17, 1835},   {6, 3, 1842},    {6, 4, 32230},
    {6, 5, 1843},   {6, 6, 32926},   {6, 7, 28236},   {6, 13, 28234},  {6, 15, 28235},
    {6, 22, 31698}, {6, 23, 28237},  {6, 25, 632},    {9, 12, 629},    {9, 14, 625},
    {9, 15, 626},   {9, 16, 628},    {9, 18, 627},    {9, 21, 630},    {9, 23, 631},
    {9, 25, 632},   {9, 26, 633},    {10, 12, 629},   {10, 14, 625},   {10, 15, 626},
    {10, 16, 628},  {10, 18, 627},   {10, 21, 630},   {10, 23, 631},   {10, 25, 632},
    {10, 26, 633},  {11, 19, 643},   {11, 25, 634},   {11, 26, 635},   {13, 19, 643},
    {13, 25, 634},  {13, 26, 635},   {12, 13, 28239}, {12, 25, 28238}, {14, 20, 28240},
    {15, 19, 643},  {15, 20, 28241}, {16, 25, 637},   {16, 26, 638},   {16, 29, 639},
    {17, 17, 1838}, {17, 25, 1839},  {18, 17, 27928}, {18, 25, 27929}};

struct Manager {
    std::vector<GuildTransaction> pending;
};

// Null while no manager exists. Find and the pending queries then report nothing, whereas
// GuildTransactionBegin asserts.
Manager* s_manager = nullptr;
// Ids run on across windows: a result of a closed window's request must never meet a new
// request that happens to have restarted at the same number.
uint32_t s_nextId = 1;

// Hands out the next id and steps over 0 on wrap-around, because GuildTransactionBegin answers 0
// for a refused request. After 0xFFFFFFFF the counter overflows to 0 and is set to 1.
uint32_t TakeId() {
    const uint32_t id = s_nextId++;
    if (!s_nextId)
        s_nextId = 1;
    return id;
}

// Tells whether the operand is a string pointer. The listed kinds carry an invitation slot, a
// guild id or nothing; a kind not listed counts as taking a name.
bool IsNameOperand(uint32_t kind) {
    switch (kind) {
    case TRANSACTION_LEADER_LEAVE:
    case TRANSACTION_LEAVE_ALLIANCE:
    case TRANSACTION_LEAVE_GUILD:
    case TRANSACTION_ACCEPT_INVITE:
    case TRANSACTION_ACCEPT_GUILD_INVITE:
    case TRANSACTION_DECLINE_INVITE:
    case TRANSACTION_DECLINE_GUILD_INVITE:
    case TRANSACTION_ALLIANCE_KICK:
        return false;
    default:
        return true;
    }
}

// Turns a kind into its client call and passes the id along as the context, which is how the later
// result finds its record. Several kinds share one call and differ only in their texts: 3 and 15
// both leave, 4 and 5 both accept, 7 and 8 both decline.
void Send(uint32_t kind, uintptr_t operand, uint32_t id) {
    const char16_t* name = reinterpret_cast<const char16_t*>(operand);
    // A null name goes out as an empty string, so the calls that take a name get a valid pointer
    // from here.
    if (IsNameOperand(kind) && !name)
        name = u"";
    switch (kind) {
    case TRANSACTION_DEMOTE:
        return GuildCliDemote(name, id);
    case TRANSACTION_MAKE_LEADER:
        return GuildCliMakeLeader(name, id);
    case TRANSACTION_LEADER_LEAVE:
    case TRANSACTION_LEAVE_GUILD:
        // Leaving takes no operand; a value here means the caller paired the kind with the wrong
        // argument.
        ASSERTMSG(!operand, "!operand");
        return GuildCliLeave(id);
    case TRANSACTION_ACCEPT_INVITE:
    case TRANSACTION_ACCEPT_GUILD_INVITE:
        return GuildCliAcceptInvite(uint32_t(operand), id);
    case TRANSACTION_INVITE_ALLIANCE:
        return GuildCliInviteAlliance(name, id);
    case TRANSACTION_DECLINE_INVITE:
    case TRANSACTION_DECLINE_GUILD_INVITE:
        return GuildCliDeclineInvite(uint32_t(operand), id);
    case TRANSACTION_INVITE_GUEST:
        return GuildCliInviteGuest(name, id);
    case TRANSACTION_INVITE_MEMBER:
        return GuildCliInviteMember(name, id);
    case TRANSACTION_REMOVE_GUEST:
        return GuildCliRemoveGuest(name, id);
    case TRANSACTION_ALLIANCE_KICK:
        return GuildCliAllianceKick(uint32_t(operand), id);
    case TRANSACTION_KICK_MEMBER:
        return GuildCliKickMember(name, id);
    case TRANSACTION_LEAVE_ALLIANCE:
        ASSERTMSG(!operand, "!operand");
        return GuildCliLeaveAlliance(id);
    case TRANSACTION_PROMOTE:
        return GuildCliPromote(name, id);
    case TRANSACTION_CANCEL_ALLIANCE_INVITE:
        return GuildCliCancelAllianceInvite(name, id);
    case TRANSACTION_CANCEL_MEMBER_INVITE:
        return GuildCliCancelMemberInvite(name, id);
    default:
        // Kinds 1 to 18 each have a case above and GuildTransactionBegin has checked the range, so
        // this is reached only if a new kind was added without a sender.
        ASSERTMSG(false, "No valid case for switch variable 'type'");
    }
}

// The pointer leads into the vector and holds only until the next record is added or removed.
GuildTransaction* Find(uint32_t id) {
    if (!s_manager)
        return nullptr;
    for (GuildTransaction& t : s_manager->pending) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

} // namespace

void GuildTransactionMgrCreate() {
    ASSERTMSG(!s_manager, "!s_transactionMgr");
    // Built in place on MemNew storage, so the destroy function has to run the destructor by hand
    // and give the memory back with MemDelete.
    s_manager = new (MemNew(sizeof(Manager))) Manager();
}

void GuildTransactionMgrDestroy() {
    if (!s_manager)
        return;
    Manager* manager = s_manager;
    // Cleared first, so that a lookup made during the teardown sees no manager instead of a
    // half-destroyed one.
    s_manager = nullptr;
    manager->~Manager();
    MemDelete(manager);
}

bool GuildTransactionMgrExists() {
    return s_manager != nullptr;
}

uint32_t GuildTransactionBegin(uint32_t kind, uintptr_t operand, const char16_t* name) {
    ASSERTMSG(kind > TRANSACTION_NONE && kind < TRANSACTIONS,
              "type > TRANSACTION_NONE && type < TRANSACTIONS");
    ASSERTMSG(s_manager, "s_transactionMgr");
    // The empty braces zero the whole name array; the cut copy below relies on that for its
    // terminator.
    GuildTransaction record = {kind, TakeId(), {}};
    if (name) {
        std::u16string_view view(name);
        // At most 31 characters are copied, which leaves the last of the 32 slots as zero: a name
        // of 40 characters keeps its first 31.
        const size_t count = std::min<size_t>(view.size(), GUILD_TRANSACTION_NAME_CHARS - 1);
        std::copy_n(view.data(), count, record.name);
    }
    // Must come before Send, since a refusal delivered inside Send looks for this record.
    s_manager->pending.push_back(record);
    Send(kind, operand, record.id);
    // Looked up afresh by id, because a result handled during Send can have changed the array.
    return Find(record.id) ? record.id : 0;
}

void GuildTransactionOnResult(const GuildTransactionResult& result) {
    GuildTransaction* found = Find(result.id);
    // An id that is not pending is ignored: a second answer, or one meant for a window that has
    // closed.
    if (!found)
        return;
    // Copied out because the slot is overwritten next, while the texts below still need the kind
    // and the name.
    const GuildTransaction record = *found;
    // The last record takes the slot: the array keeps no order.
    *found = s_manager->pending.back();
    // If the record was itself the last one, the assignment above copies it onto itself and this
    // removes it.
    s_manager->pending.pop_back();
    if (result.code) {
        UiErrorShowText(0, ERROR_CHILD_CODE,
                        GuildTransactionErrorText(record.kind, result.code, record.name), false,
                        false);
        return;
    }
    CommCliPostCodedText(GUILD_CHAT_CHANNEL, GuildTransactionSuccessText(record.kind, record.name));
    // Kind 4 sends the same request but gets no sound; the kind decides, not the call.
    if (record.kind == TRANSACTION_ACCEPT_GUILD_INVITE)
        UiSoundPlayFile(GUILD_SOUND_JOINED);
}

uint32_t GuildTransactionPendingCount() {
    return s_manager ? uint32_t(s_manager->pending.size()) : 0;
}

// The pointer is good until the next GuildTransactionBegin or result, either of which may move the
// records.
const GuildTransaction* GuildTransactionPending(uint32_t index) {
    if (!s_manager || index >= s_manager->pending.size())
        return nullptr;
    return &s_manager->pending[index];
}

uint32_t GuildTransactionKindNameText(uint32_t kind) {
    ASSERTMSG(kind < TRANSACTIONS, "type < TRANSACTIONS");
    return s_kindTexts[kind].name;
}

const char16_t* GuildTransactionSuccessText(uint32_t kind, const char16_t* name) {
    ASSERTMSG(kind > TRANSACTION_NONE && kind < TRANSACTIONS,
              "type > TRANSACTION_NONE && type < TRANSACTIONS");
    const uint32_t text = s_kindTexts[kind].success;
    // Without a name the text is encoded with no parameter at all, as for leaving an alliance.
    if (!name || !*name)
        return TextEncode(text);
    const std::u16string literal = UiMarkupLiteral(name);
    return TextEncodeParams(text, TEXT_PARAM_STR1, literal.c_str(), 0);
}

// Goes from the special to the general: a table row, then the catch-all of kind 3, then the text
// of code 11, then the generic text. Kind 6 with code 25 gives 632, with code 11 gives 71292, and
// with code 8 gives 617 filled with kind name 599, the name and the number 8.
const char16_t* GuildTransactionErrorText(uint32_t kind, uint32_t code, const char16_t* name) {
    const std::u16string literal = UiMarkupLiteral(name ? name : u"");
    for (const ErrorRow& row : s_errors) {
        if (row.kind == kind && row.code == code)
            return TextEncodeParams(row.text, TEXT_PARAM_STR1, literal.c_str(), 0);
    }
    // Tested before code 11, so kind 3 with code 11 gives 641 and not 71292.
    if (kind == TRANSACTION_LEADER_LEAVE)
        return TextEncodeParams(TEXT_LEADER_LEAVE_ANY, TEXT_PARAM_STR1, literal.c_str(), 0);
    if (code == CODE_11)
        return TextEncodeParams(TEXT_CODE_11, TEXT_PARAM_STR1, literal.c_str(), 0);
    const char16_t* kindName = TextEncode(GuildTransactionKindNameText(kind));
    return TextEncodeParams(TEXT_UNLISTED_CODE, TEXT_PARAM_CODED1, kindName, TEXT_PARAM_STR1 + 1,
                            literal.c_str(), TEXT_PARAM_NUM1, code, 0);
}
