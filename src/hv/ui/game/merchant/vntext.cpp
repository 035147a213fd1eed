// The texts every merchant page shares: what a refused transaction says, and a cost line that
// marks what the player cannot pay.
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/merchant/vnconst.h"

namespace {

constexpr uint32_t TEXT_STAT_SKILL_POINTS = 13; // unspent skill points
constexpr uint32_t TEXT_SEPARATOR = 9;
constexpr uint32_t TEXT_TEXT_SKILL_POINTS = 2507;
constexpr const char16_t* WARNING_OPEN = u"<c=@Warning>";
constexpr const char16_t* WARNING_CLOSE = u"</c>";

enum : uint32_t {
    TEXT_FAILED = 1084,
    TEXT_ACCOUNT_NAME_TAKEN = 58770,
    TEXT_GUILD_NAME_TAKEN = 1033,
};

struct ErrorRow {
    uint32_t code;
    uint32_t text;
};
// Codes whose text is the same for each service. Code 2 is absent because its text depends on the
// service, and gaps such as 4, 13 and 16 end in TEXT_FAILED.
constexpr ErrorRow ERROR_TEXTS[] = {
    {1, 58771}, {3, 1083},  {5, 1085},  {6, 1086},  {7, 1088},  {8, 1089},  {9, 1087},  {10, 1055},
    {11, 1064}, {12, 1035}, {14, 1034}, {15, 1091}, {17, 1090}, {18, 1092}, {19, 1093},
};

// Appends the tag as literal text, or nothing when off. Opening and closing calls must pass the
// same condition, or a tag is left unpaired.
void Mark(TextBuffer* buffer, bool on, const char16_t* tag) {
    if (on)
        TextAppendParamsToBuffer(buffer, TEXT_LITERAL, TEXT_PARAM_STR1, tag, 0);
}

} // namespace

uint32_t VnTransactionErrorText(uint32_t service, uint32_t errorCode) {
    if (errorCode == 2) {
        if (service == CHAR_TRANSACTION_ACCOUNT_NAME_SET)
            return TEXT_ACCOUNT_NAME_TAKEN;
        if (service == CHAR_TRANSACTION_GUILD_REGISTER)
            return TEXT_GUILD_NAME_TAKEN;
        return TEXT_FAILED;
    }
    for (const ErrorRow& row : ERROR_TEXTS)
        if (row.code == errorCode)
            return row.text;
    return TEXT_FAILED;
}

// The result says whether both parts can be paid, whatever mark is, since mark changes only the
// text. With 500 gold and 2 points held, a cost of 100 gold and 3 points marks the points alone
// and returns false.
bool VnFormatCostText(TextBuffer* buffer, uint32_t gold, uint32_t skillPoints, bool mark) {
    bool pointsPaid = true;
    // A cost without points leaves out the separator as well; the gold is written even when it is
    // 0.
    if (skillPoints) {
        pointsPaid = CharCliGetStat(TEXT_STAT_SKILL_POINTS) >= skillPoints;
        Mark(buffer, mark && !pointsPaid, WARNING_OPEN);
        TextAppendParamsToBuffer(buffer, TEXT_TEXT_SKILL_POINTS, TEXT_PARAM_NUM1, skillPoints, 0);
        Mark(buffer, mark && !pointsPaid, WARNING_CLOSE);
        TextAppendToBuffer(buffer, TEXT_SEPARATOR);
    }
    const bool goldPaid = ItemCliGetGold() >= gold;
    Mark(buffer, mark && !goldPaid, WARNING_OPEN);
    TextAppendCodedToBuffer(buffer, ItemCliFormatGold(gold, 1));
    Mark(buffer, mark && !goldPaid, WARNING_CLOSE);
    return goldPaid && pointsPaid;
}
