// The guild request manager: which client request each kind sends with the id as its
// context, the outcome texts, local refusals, the pending array and ids across windows.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/textapi.h"
#include "hv/ui/game/guild/guildtest.h"
#include "hv/ui/uimarkup.h"

namespace {

// Runs the real manager against the guild client without a window. A test begins a request, then
// either inspects what the client sent or feeds a result in by hand, and finally checks the
// pending array, the chat lines or the decoded dialog texts.
class GuildTransactionTest : public guildtest::GuildTest {
protected:
    void SetUp() override {
        GuildTest::SetUp();
        // The guild window hands the results over; here the client's events come straight.
        GuildCliSetBroadcastForTest(Route);
        GuildTransactionMgrCreate();
    }
    // Plays the window's part: the record is pointer-wide words, id first and code second,
    // narrowed to 32 bits. Refusals raised while a request is being sent also come through here,
    // which lets GuildTransactionBegin return 0 in these tests.
    static void Route(uint32_t msg, const void* record, void*) {
        const uintptr_t* words = static_cast<const uintptr_t*>(record);
        if (msg == UI_MSG_GUILD_RESULT)
            GuildTransactionOnResult({uint32_t(words[0]), uint32_t(words[1])});
    }
    // Copies the text into a string, so that comparisons go by content and the value outlives the
    // next use of the scratch buffer.
    static std::u16string Coded(const char16_t* text) { return text; }
};

// Takes ints because message ids such as 177 do not fit a signed char without narrowing, and
// builds the string byte by byte so that embedded zeros are kept.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(char(b));
    return out;
}

TEST_F(GuildTransactionTest, EachKindSendsItsRequestWithTheIdAsContext) {
    Join(GUILD_RANK_LEADER);
    // An invitation of each kind the answers name: slots 1 (kind 1) and 2 (kind 2).
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, 9);
    // The accept kinds below name slot 1; an empty slot would be refused, and
    // GuildTransactionBegin would return 0.
    GuildCliInvitationAdd(1, key);
    const struct {
        uint32_t kind;
        uintptr_t operand;
        // The first word expected in the sent record; 0 means that nothing is sent although the
        // request stays pending.
        uint32_t message;
    } cases[] = {
        {TRANSACTION_DEMOTE, uintptr_t(u"Bo"), GUILD_CLI_TRANSACT_0},
        {TRANSACTION_MAKE_LEADER, uintptr_t(u"Bo"), GUILD_CLI_TRANSACT_1},
        {TRANSACTION_LEADER_LEAVE, 0, GUILD_CLI_TRANSACT_2},
        {TRANSACTION_ACCEPT_INVITE, 1, GUILD_CLI_ACCEPT_INVITATION},
        {TRANSACTION_ACCEPT_GUILD_INVITE, 1, GUILD_CLI_ACCEPT_INVITATION},
        {TRANSACTION_INVITE_ALLIANCE, uintptr_t(u"G"), GUILD_CLI_INVITE_GUILD},
        {TRANSACTION_DECLINE_INVITE, 1, GUILD_CLI_DECLINE_INVITATION},
        {TRANSACTION_DECLINE_GUILD_INVITE, 1, GUILD_CLI_DECLINE_INVITATION},
        {TRANSACTION_INVITE_GUEST, uintptr_t(u"G"), GUILD_CLI_INVITE_GUILD},
        {TRANSACTION_INVITE_MEMBER, uintptr_t(u"G"), GUILD_CLI_INVITE_GUILD},
        {TRANSACTION_REMOVE_GUEST, uintptr_t(u"Bo"), GUILD_CLI_TRANSACT_10},
        {TRANSACTION_ALLIANCE_KICK, 5, GUILD_CLI_TRANSACT_11},
        {TRANSACTION_KICK_MEMBER, uintptr_t(u"Bo"), GUILD_CLI_TRANSACT_12},
        {TRANSACTION_LEAVE_ALLIANCE, 0, 0}, // the own guild leads its alliance: not sent
        {TRANSACTION_LEAVE_GUILD, 0, GUILD_CLI_TRANSACT_2},
        {TRANSACTION_PROMOTE, uintptr_t(u"Bo"), GUILD_CLI_TRANSACT_15},
        {TRANSACTION_CANCEL_ALLIANCE_INVITE, uintptr_t(u"G"), GUILD_CLI_CANCEL_INVITE},
        {TRANSACTION_CANCEL_MEMBER_INVITE, uintptr_t(u"Bo"), GUILD_CLI_CANCEL_INVITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        const uint32_t id = GuildTransactionBegin(c.kind, c.operand, u"Name");
        ASSERT_NE(id, 0u) << "not refused, so pending";
        // Has to yield just what was sent since the previous pass, as one record per kind is
        // expected.
        const auto records = Sent();
        if (!c.message) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        // The record starts with the message in bytes 0 to 3 and the context in bytes 4 to 7.
        EXPECT_EQ(LoadU32(records[0].data()), c.message);
        EXPECT_EQ(LoadU32(records[0].data() + 4), id) << "the context is the id";
    }
    // No result was fed in, so the 17 sent requests and the unsent alliance leave are still
    // waiting.
    EXPECT_EQ(GuildTransactionPendingCount(), 18u);
}

TEST_F(GuildTransactionTest, WireRecordsAsWrittenFromTheFieldLists) {
    Join(GUILD_RANK_LEADER);
    // Throws away what joining the guild may have sent, so that the first comparison starts from
    // nothing.
    SentPlain();
    std::string sent;
    // Begins a request, stores the bytes it produced in sent and returns the id for the expected
    // string. The null name affects only the stored record; the bytes come from the operand.
    auto next = [&](uint32_t kind, uintptr_t operand) {
        const int id = int(GuildTransactionBegin(kind, operand, nullptr));
        sent = SentPlain();
        return id;
    };
    // u16 message id, u32 context, then the request's own fields.
    int id = next(TRANSACTION_DEMOTE, uintptr_t(u"Bo"));
    // Ids run on through the whole test program, so their size here depends on how many requests
    // came earlier. The expected strings write the id as one byte followed by three zeros.
    ASSERT_LT(id, 200) << "the fixtures hold one-byte ids";
    // Little-endian throughout: 177, 0 is the message, the next four bytes are the id, 2, 0 is the
    // length in characters, and each letter takes two bytes.
    EXPECT_EQ(sent, Bytes({177, 0, id, 0, 0, 0, 2, 0, 'B', 0, 'o', 0}));
    id = next(TRANSACTION_INVITE_MEMBER, uintptr_t(u"Nova"));
    // The four letters are followed by one more byte, 2, after the name.
    EXPECT_EQ(sent, Bytes({179, 0, id, 0, 0, 0, 4, 0, 'N', 0, 'o', 0, 'v', 0, 'a', 0, 2}));
    id = next(TRANSACTION_ALLIANCE_KICK, 5);
    // The guild id 5 travels as two bytes, with no length in front.
    EXPECT_EQ(sent, Bytes({183, 0, id, 0, 0, 0, 5, 0}));
    id = next(TRANSACTION_LEAVE_GUILD, 0);
    // Six bytes in all: a leave request has no fields after the context.
    EXPECT_EQ(sent, Bytes({185, 0, id, 0, 0, 0}));
    id = next(TRANSACTION_CANCEL_MEMBER_INVITE, uintptr_t(u"Bo"));
    // Here the extra byte 2 stands before the name; the 2, 0 after it is the length of "Bo".
    EXPECT_EQ(sent, Bytes({189, 0, id, 0, 0, 0, 2, 2, 0, 'B', 0, 'o', 0}));
}

TEST_F(GuildTransactionTest, SuccessPostsTheKindsTextOnChannel10) {
    Join(GUILD_RANK_LEADER);
    const uint32_t named = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"Kai"), u"Kai");
    // The own guild leads its alliance, so nothing is sent for this one, but the record is pending
    // and can be finished by hand.
    const uint32_t unnamed = GuildTransactionBegin(TRANSACTION_LEAVE_ALLIANCE, 0, nullptr);
    const uint32_t marked =
        GuildTransactionBegin(TRANSACTION_KICK_MEMBER, uintptr_t(u"<b>"), u"<b>");
    // Code 0 is success; the three results arrive in the order in which the requests were begun,
    // and the chat lines are expected in that order.
    GuildTransactionOnResult({named, 0});
    GuildTransactionOnResult({unnamed, 0});
    GuildTransactionOnResult({marked, 0});
    ASSERT_EQ(guildtest::Lines().size(), 3u);
    EXPECT_EQ(guildtest::Lines()[0].channel, 10u);
    EXPECT_EQ(guildtest::Lines()[0].coded,
              Coded(TextEncodeParams(1851, TEXT_PARAM_STR1, u"Kai", 0)));
    EXPECT_EQ(guildtest::Lines()[1].coded, Coded(TextEncode(27936))) << "no name, no parameter";
    const std::u16string literal = UiMarkupLiteral(u"<b>");
    EXPECT_EQ(guildtest::Lines()[2].coded,
              Coded(TextEncodeParams(1849, TEXT_PARAM_STR1, literal.c_str(), 0)))
        << "a player's name is quoted, never read as markup";
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
}

TEST_F(GuildTransactionTest, ErrorTextsByKindAndCode) {
    // Besides table rows, the list pins the fallbacks: {3, 5} and {3, 11} end at 641, {6, 11} at
    // 71292, and {6, 8} and {14, 3} at the generic 617.
    const struct {
        uint32_t kind;
        uint32_t code;
        uint32_t text; // 617: the generic text
    } cases[] = {
        {1, 25, 619},    {1, 29, 621},   {2, 26, 623},   {3, 10, 1852},   {3, 5, 641},
        {3, 11, 641},    {4, 3, 34372},  {7, 17, 642},   {5, 17, 1835},   {8, 17, 1835},
        {6, 25, 632},    {6, 22, 31698}, {6, 8, 617},    {6, 11, 71292},  {9, 12, 629},
        {10, 26, 633},   {11, 19, 643},  {13, 26, 635},  {12, 13, 28239}, {14, 20, 28240},
        {15, 20, 28241}, {16, 29, 639},  {17, 25, 1839}, {18, 17, 27928}, {14, 3, 617},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
        // Kept as a string because more texts are encoded before the comparison.
        const std::u16string shown = GuildTransactionErrorText(c.kind, c.code, u"Guildy");
        // The generic text takes three parameters, so its expected value is built from the kind
        // name, the name and the code.
        if (c.text == 617) {
            const std::u16string kindName = TextEncode(GuildTransactionKindNameText(c.kind));
            EXPECT_EQ(shown, Coded(TextEncodeParams(617, TEXT_PARAM_CODED1, kindName.c_str(),
                                                    TEXT_PARAM_STR1 + 1, u"Guildy", TEXT_PARAM_NUM1,
                                                    c.code, 0)));
        } else {
            EXPECT_EQ(shown, Coded(TextEncodeParams(c.text, TEXT_PARAM_STR1, u"Guildy", 0)));
        }
    }
    // Guards the alignment of the kind table: a row inserted or lost before kind 6 would shift
    // this id.
    EXPECT_EQ(GuildTransactionKindNameText(6), 599u);
}

TEST_F(GuildTransactionTest, FailureShowsTheErrorDialogUnderTheRoot) {
    Join(GUILD_RANK_LEADER);
    const uint32_t id =
        GuildTransactionBegin(TRANSACTION_INVITE_ALLIANCE, uintptr_t(u"Foes"), u"Foes");
    // Drops the texts decoded so far, so that the check below sees those of the dialog.
    TakeDecodes();
    // Kind 6 has no row for code 8, so the dialog shows the generic text.
    GuildTransactionOnResult({id, 8});
    EXPECT_TRUE(FrameGetChild(0, 0)) << "the error dialog";
    EXPECT_TRUE(Decoded(TakeDecodes(), GuildTransactionErrorText(6, 8, u"Foes")));
    EXPECT_TRUE(guildtest::Lines().empty());
    GuildTransactionOnResult({id, 0});
    EXPECT_TRUE(guildtest::Lines().empty()) << "a second result for a finished id is ignored";
}

TEST_F(GuildTransactionTest, LocalRefusalsReturnNoIdWithTheDialogShown) {
    Join(3); // a member: officer requests are refused by the client itself
    TakeDecodes();
    // The refusal arrives with code 25 while the request is still being sent: the record is
    // removed, row {13, 25, 634} supplies the dialog text and 0 comes back.
    EXPECT_EQ(GuildTransactionBegin(TRANSACTION_KICK_MEMBER, uintptr_t(u"Bo"), u"Bo"), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    EXPECT_TRUE(Decoded(TakeDecodes(), GuildTransactionErrorText(13, 25, u"Bo"))) << "text 634";
    // An empty slot is refused with code 17, which leads to row {4, 17, 642}.
    EXPECT_EQ(GuildTransactionBegin(TRANSACTION_ACCEPT_INVITE, 7, u"Nobody"), 0u)
        << "no invitation in slot 7";
    EXPECT_TRUE(Decoded(TakeDecodes(), GuildTransactionErrorText(4, 17, u"Nobody"))) << "642";
}

TEST_F(GuildTransactionTest, RemovingFromTheMiddleMovesTheLastRecordIn) {
    Join(GUILD_RANK_LEADER);
    const uint32_t a = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"A"), u"A");
    const uint32_t b = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"B"), u"B");
    const uint32_t c = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"C"), u"C");
    // The array goes from [a, b, c] to [a, c]. The checks cover the id and the name of the moved
    // record, so a partial copy would show.
    GuildTransactionOnResult({b, 0});
    ASSERT_EQ(GuildTransactionPendingCount(), 2u);
    EXPECT_EQ(GuildTransactionPending(0)->id, a);
    EXPECT_EQ(GuildTransactionPending(1)->id, c);
    EXPECT_EQ(std::u16string(GuildTransactionPending(1)->name), u"C");
}

TEST_F(GuildTransactionTest, NamesAreCutTo31Characters) {
    Join(GUILD_RANK_LEADER);
    // Longer than the 31 characters a record can hold. The request itself goes to "G", which shows
    // that the stored name is independent of the operand.
    const std::u16string longName(40, u'x');
    GuildTransactionBegin(TRANSACTION_INVITE_ALLIANCE, uintptr_t(u"G"), longName.c_str());
    EXPECT_EQ(std::u16string(GuildTransactionPending(0)->name), std::u16string(31, u'x'));
}

// A refused request of a closed window answers late; the reopened window's first request
// must not take that answer for its own.
TEST_F(GuildTransactionTest, IdsRunOnAcrossWindows) {
    Join(GUILD_RANK_LEADER);
    const uint32_t old = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"A"), u"A");
    // The first request is still pending here and is dropped without an outcome.
    GuildTransactionMgrDestroy();
    GuildTransactionMgrCreate();
    const uint32_t fresh = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"B"), u"B");
    EXPECT_NE(fresh, old);
    // Had the id counter restarted, this failure would have removed the new request and shown its
    // error dialog.
    GuildTransactionOnResult({old, 26});
    EXPECT_EQ(GuildTransactionPendingCount(), 1u) << "the old answer found nothing";
    GuildTransactionOnResult({fresh, 0});
    // The one line belongs to the second request, which the stale answer left pending.
    ASSERT_EQ(guildtest::Lines().size(), 1u);
    EXPECT_EQ(guildtest::Lines()[0].coded, Coded(TextEncodeParams(1851, TEXT_PARAM_STR1, u"B", 0)));
}

// Uses no fixture, so it makes and destroys the manager itself. The third case needs one, because
// its assertion sits in the sending step, after the record is stored.
TEST(GuildTransactionDeath, KindsOutsideTheTableAreProgrammingErrors) {
    GuildTransactionMgrCreate();
    // The pattern is matched against the text of the failed assertion. Each death happens in a
    // child process, so the manager in this process stays unchanged.
    EXPECT_DEATH(GuildTransactionBegin(TRANSACTION_NONE, 0, nullptr), "TRANSACTION_NONE");
    EXPECT_DEATH(GuildTransactionBegin(TRANSACTIONS, 0, nullptr), "TRANSACTIONS");
    EXPECT_DEATH(GuildTransactionBegin(TRANSACTION_LEAVE_GUILD, 1, nullptr), "!operand");
    GuildTransactionMgrDestroy();
}

TEST_F(GuildTransactionTest, ContextCreateClearDestroy) {
    GuildContext* context = GuildContextGet();
    // Gives the three fields nonzero values, so that the clearing below has something to undo.
    context->page = 3;
    context->collapsedMemberCategories = 1u << 4;
    context->collapsedAllianceCategories = 1u << 2;
    // Clears the fields in place: the pointer taken before the call is still used to read them.
    GuildContextClear();
    EXPECT_EQ(context->page, 0u);
    EXPECT_EQ(context->collapsedMemberCategories, 0u);
    EXPECT_EQ(context->collapsedAllianceCategories, 0u);
    // From here on the pointer taken at the start must not be used.
    GuildContextDestroy();
    EXPECT_FALSE(GuildContextExists());
    EXPECT_DEATH(GuildContextGet(), "s_context");
    // Makes a context again, which the next line needs in order to show that a second create
    // asserts.
    GuildContextCreate();
    EXPECT_DEATH(GuildContextCreate(), "!s_context");
}

} // namespace
