/*
 * Turns error records from the network into coded texts ready to show. The kind of the failed
 * request selects which codes get a text of their own, often with a name, a reason or a ban length
 * filled in; other codes fall back to shared tables and at last to one text for unknown codes.
 * Server addresses are then wrapped around the result, unless the text already holds them. Coded
 * texts nest, so a finished one can be a parameter of the next. The ids used are also collected
 * into one list, so an id added to a branch by hand belongs there too.
 */
#include "hv/ui/uierror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uimarkup.h"

namespace {

constexpr uint32_t TEXT_UNKNOWN = 1272;
constexpr uint32_t TEXT_GENERIC = 1262;
constexpr uint32_t TEXT_SHOWN = 1240;
constexpr uint32_t TEXT_ADDRESS = 8;
constexpr uint32_t TEXT_WITH_ADDRESS = 1241;
constexpr uint32_t TEXT_WITH_TWO_ADDRESSES = 38864;
constexpr uint32_t TEXT_SUPPORT = 17;
// Bans are timed up to and including this many hours; from 8760, which is 365 days, the permanent
// texts apply.
constexpr uint32_t BAN_PERMANENT_HOURS = 8759;
constexpr uint32_t CODE_RECONNECT = 7;

// The callers encode into a local buffer, so the text is copied into a string of its own before
// that buffer goes away.
std::u16string Copy(const char16_t* coded) {
    return std::u16string(coded);
}

std::u16string Plain(uint32_t id) {
    TextBuffer buffer;
    return Copy(TextEncodeToBuffer(&buffer, id));
}

// One parameter: a nested coded text (types 10-12) or a literal text (7-9).
std::u16string With(uint32_t id, unsigned type, const std::u16string& value) {
    TextBuffer buffer;
    // The trailing 0u closes the list of type and value pairs.
    return Copy(TextEncodeParamsToBuffer(&buffer, id, type, value.c_str(), 0u));
}

// The type also names the slot: TEXT_PARAM_CODED1 fills the first, TEXT_PARAM_CODED1 + 1 the
// second.
std::u16string With2(uint32_t id, unsigned type1, const std::u16string& value1, unsigned type2,
                     const std::u16string& value2) {
    TextBuffer buffer;
    return Copy(
        TextEncodeParamsToBuffer(&buffer, id, type1, value1.c_str(), type2, value2.c_str(), 0u));
}

std::u16string WithNumber(uint32_t id, uint32_t number) {
    TextBuffer buffer;
    return Copy(TextEncodeParamsToBuffer(&buffer, id, TEXT_PARAM_NUM1, number, 0u));
}

// A text from the server goes in as plain text.
std::u16string WithLiteral(uint32_t id, const char16_t* text) {
    // A null text is replaced here, so callers can pass a record's field unchecked.
    return With(id, TEXT_PARAM_STR1, UiMarkupLiteral(text ? text : u""));
}

// A null pointer counts as a zero address, so callers can pass null for "nothing to show".
bool IsZero(const ExeAddr* address) {
    if (!address)
        return true;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(address);
    return std::all_of(bytes, bytes + sizeof(ExeAddr), [](uint8_t b) { return b == 0; });
}

// The address must not be null; the callers test it with IsZero first.
std::u16string AddressText(const ExeAddr* address) {
    char16_t text[64] = {};
    ExeAddrToString(address, text, 64, EXE_ADDR_FORMAT_HOST_PORT);
    return WithLiteral(TEXT_ADDRESS, text);
}

struct CodeText {
    uint32_t code;
    uint32_t text;
};

// Pairs of error code and text id. No code here is also in GENERIC_CODES, which is searched first
// and would hide it.
constexpr CodeText CODE_TEXTS[] = {
    {5, 1258},   {6, 1255},   {7, 1257},    {9, 1283},    {11, 1265},   {12, 1256},   {17, 1279},
    {26, 1264},  {34, 1302},  {35, 1282},   {41, 1266},   {43, 1267},   {44, 1268},   {45, 1271},
    {47, 1281},  {49, 1263},  {58, 1253},   {93, 1284},   {94, 1299},   {95, 1300},   {102, 1244},
    {103, 1243}, {104, 1246}, {105, 1247},  {107, 1254},  {116, 1288},  {119, 1250},  {120, 1248},
    {121, 1249}, {122, 1251}, {125, 1297},  {126, 1298},  {133, 1245},  {140, 1306},  {141, 1305},
    {164, 1259}, {165, 1260}, {180, 61773}, {181, 41983}, {186, 47358}, {207, 59815}, {223, 81475},
    {247, 99707}};
// Codes that share the one text TEXT_GENERIC.
constexpr uint32_t GENERIC_CODES[] = {3,  4,  10, 13, 15, 16, 19, 20,  24,  40,
                                      42, 46, 48, 50, 56, 57, 72, 109, 127, 241};

struct BanText {
    uint32_t type;
    uint32_t text;
};
// Used without a number, while the timed texts below take the hours as a parameter. A type can be
// in both tables with different texts: type 4 gives 1315 here and 1322 there.
constexpr BanText PERMANENT_BANS[] = {
    {4, 1315},  {5, 1309},   {6, 1308},   {7, 1307},   {16, 1311},  {17, 1312}, {18, 1313},
    {19, 1314}, {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053}, {30, 88053}};
constexpr BanText TIMED_BANS[] = {{1, 1319},  {2, 1321},  {4, 1322},   {5, 1318},   {6, 1317},
                                  {7, 1316},  {10, 1320}, {12, 1324},  {13, 1325},  {14, 1326},
                                  {15, 1327}, {16, 1328}, {17, 1329},  {18, 1330},  {19, 1331},
                                  {21, 1333}, {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053}};

// The table is taken by reference so that its length is deduced, and otherwise is the text for a
// type without a row.
template <size_t N>
uint32_t ErrorFind(const BanText (&table)[N], uint32_t type, uint32_t otherwise) {
    for (const BanText& row : table) {
        if (row.type == type)
            return row.text;
    }
    return otherwise;
}

// Sub-code ranges of the portal's errors: first, last, first text.
struct SubCodeRange {
    uint32_t first;
    uint32_t last;
    uint32_t text;
};
// Text ids run on in step with the sub-codes inside a range. The ranges do not overlap, and gaps
// such as 1033 to 1035 have no text.
constexpr SubCodeRange SUB_CODES[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401},
    {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446},
    {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454},
    {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378}, {1094, 1110, 39458},
    {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466}};

uint32_t SubCodeText(uint32_t subCode) {
    for (const SubCodeRange& range : SUB_CODES) {
        // Sub-code 1012 lies in 1009 to 1021, so its text is 39388 + 3 = 39391.
        if (subCode >= range.first && subCode <= range.last)
            return range.text + (subCode - range.first);
    }
    // Zero tells the portal's caller that there is no text for this sub-code.
    return 0;
}

std::u16string Diagnostics(const UiErrorRecord& record) {
    char text[64];
    // At their longest the four numbers and the punctuation take 49 characters, which fits the
    // buffer. The output is plain ASCII, so widening it character by character below is enough.
    std::snprintf(text, sizeof(text), "\n\n[%d:%u:%u:%d]", int(record.diag0),
                  unsigned(record.diag1), unsigned(record.diag2), int(record.diag3));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A literal run after a coded text: characters from 0x000A up, the coder's escapes kept.
std::u16string AppendLiteral(const std::u16string& coded, const std::u16string& literal) {
    // 0x0003 opens the literal run and 0x0001 closes it.
    std::u16string text = coded + char16_t(0x0003);
    for (char16_t c : literal) {
        // The diagnostics bring their own brackets, so [5:0:0:2] goes in as \[5:0:0:2\].
        if (c == u'[' || c == u']' || c == u'\\')
            text += u'\\';
        text += c;
    }
    return text + char16_t(0x0001);
}

// Kinds 37 and 203: codes whose parameter is a name.
std::u16string CodeWithParam(uint32_t kind, const UiErrorRecord& record) {
    const std::pair<uint32_t, uint32_t> texts[] = {
        {25, 1273}, {29, 1274}, {31, 1275}, {232, 88054}, {235, 87738}};
    for (const auto& [code, text] : texts) {
        // Codes 232 and 235 have a text with a name for kind 203 alone. Under kind 37 they drop
        // through to the code tables, which do not list them, and end as the unknown text.
        if (code == record.code && (kind == 203 || code < 232))
            return WithLiteral(text, record.paramText);
    }
    return UiErrorCodeText(record.code);
}

// Kind 14: the login's failures.
std::u16string LoginText(const UiErrorRecord& record, bool* contained) {
    switch (record.code) {
    case 8:
        // The one login text that can hold the server address itself; it reports this through
        // contained so that the address is not added again.
        return UiErrorRegionText(record.territory, &record.serverAddress, contained);
    case 18:
        return Plain(1280);
    case 21:
        return WithLiteral(1277, record.paramText);
    case 32:
        return Plain(1261);
    case 224:
        return Plain(81871);
    case 225:
        return With(81873, TEXT_PARAM_CODED1, Plain(81864));
    case 226:
        return Plain(82873);
    case 227:
        return Plain(89055);
    case 45:
        // Uses the record's ban length and type, where the code table has just the fixed text 1271
        // for code 45.
        return UiErrorBanText(record.banMinutes, record.banType);
    case 244:
        return WithLiteral(99708, record.paramText);
    case 249:
        return Plain(1272);
    default:
        return UiErrorCodeText(record.code);
    }
}

} // namespace

// Looks in the generic list, then the table, then the two codes whose text nests another. Any
// other code gets TEXT_UNKNOWN, so there is a text for every code.
std::u16string UiErrorCodeText(uint32_t code) {
    if (std::find(std::begin(GENERIC_CODES), std::end(GENERIC_CODES), code) !=
        std::end(GENERIC_CODES))
        return Plain(TEXT_GENERIC);
    for (const CodeText& row : CODE_TEXTS) {
        if (row.code == code)
            return Plain(row.text);
    }
    switch (code) {
    case 128:
        return With(81872, TEXT_PARAM_CODED1, Plain(81862));
    case 167:
        return With(31413, TEXT_PARAM_CODED1, Plain(31412));
    default:
        return Plain(TEXT_UNKNOWN);
    }
}

// Zero minutes means that no length is known to show, so the text without hours is used whatever
// the type.
std::u16string UiErrorBanText(uint32_t minutes, uint32_t type) {
    if (!minutes)
        return Plain(1271);
    // Rounds up to whole hours, so 61 minutes show as 2. The sum is done in 64 bits because adding
    // 59 to a value near the 32-bit limit would wrap.
    const uint32_t hours = std::max<uint32_t>(1, uint32_t((uint64_t(minutes) + 59) / 60));
    // 525540 minutes are 8759 hours and still timed; one minute more rounds up to 8760 and is
    // permanent.
    if (hours > BAN_PERMANENT_HOURS)
        return Plain(ErrorFind(PERMANENT_BANS, type, 1310));
    // This type's text takes a nested reason as well as the hours, so it cannot be a row of
    // TIMED_BANS. A permanent ban of type 25 has returned above with the default 1310.
    if (type == 25) {
        TextBuffer buffer;
        const std::u16string reason = Plain(81877);
        return Copy(TextEncodeParamsToBuffer(&buffer, 79423, TEXT_PARAM_CODED1, reason.c_str(),
                                             TEXT_PARAM_NUM1, hours, 0u));
    }
    return WithNumber(ErrorFind(TIMED_BANS, type, 1323), hours);
}

std::u16string UiErrorRegionText(int32_t territory, const ExeAddr* address, bool* contained) {
    const std::u16string name = Plain(UiTerritoryGetNameText(territory));
    const std::u16string support = Plain(TEXT_SUPPORT);
    TextBuffer buffer;
    if (!IsZero(address)) {
        // Set to true here but not reset otherwise, so the caller must start it at false. It may
        // be null.
        if (contained)
            *contained = true;
        const std::u16string where = AddressText(address);
        return Copy(TextEncodeParamsToBuffer(&buffer, 1296, TEXT_PARAM_CODED1, name.c_str(),
                                             TEXT_PARAM_CODED1 + 1, where.c_str(),
                                             TEXT_PARAM_CODED1 + 2, support.c_str(), 0u));
    }
    // Without an address a different text is used, with slots for the name and the support text
    // alone.
    return With2(1295, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1, support);
}

// Codes 175 and 179 are refined by their sub-code, and the code to show then joins both: 175 with
// 1012 gives 175 * 10000 + 1012 = 1751012. A sub-code without a text leaves the plain code and its
// usual text.
std::u16string UiErrorPortalText(const UiErrorRecord& record, uint32_t* shownCode) {
    ASSERTMSG(shownCode, "errorCode");
    *shownCode = record.code;
    std::u16string text;
    if (record.code == 173) {
        text = Plain(40825);
    } else if (record.code == 174) {
        text = Plain(41252);
    } else if ((record.code == 175 || record.code == 179) && SubCodeText(record.subCode)) {
        text = Plain(SubCodeText(record.subCode));
        *shownCode = record.code * 10000 + record.subCode;
    } else {
        text = UiErrorCodeText(record.code);
    }
    // No server address is passed, yet code 7 can still bring in the reconnect address.
    return UiErrorAddAddress(*shownCode, nullptr, text);
}

// Wraps the text with no, one or two addresses, in the order server, then reconnect. With none to
// show the text comes back unchanged.
std::u16string UiErrorAddAddress(uint32_t code, const ExeAddr* address,
                                 const std::u16string& text) {
    std::u16string first;
    std::u16string second;
    if (!IsZero(address))
        first = AddressText(address);
    if (code == CODE_RECONNECT) {
        ExeAddr reconnect;
        MissionCliGetReconnectAddress(&reconnect);
        // The reconnect address is left out when it equals the one already shown. It takes the
        // first free slot, so without a server address it stands alone in the one-address text.
        if (!IsZero(&reconnect) &&
            (IsZero(address) || std::memcmp(address, &reconnect, sizeof(ExeAddr)) != 0))
            (first.empty() ? first : second) = AddressText(&reconnect);
    }
    if (!first.empty() && !second.empty()) {
        TextBuffer buffer;
        return Copy(TextEncodeParamsToBuffer(&buffer, TEXT_WITH_TWO_ADDRESSES, TEXT_PARAM_CODED1,
                                             text.c_str(), TEXT_PARAM_CODED1 + 1, first.c_str(),
                                             TEXT_PARAM_CODED1 + 2, second.c_str(), 0u));
    }
    if (!first.empty())
        return With2(TEXT_WITH_ADDRESS, TEXT_PARAM_CODED1, text, TEXT_PARAM_CODED1 + 1, first);
    return text;
}

// Each kind picks a text and, where one applies, the server address; both meet in the last line.
// The code to show is the record's own, except that the portal kinds may replace it.
std::u16string UiErrorRecordText(uint32_t kind, const UiErrorRecord& record, uint32_t* shownCode) {
    ASSERTMSG(shownCode, "errorCode");
    *shownCode = record.code;
    const uint32_t code = record.code;
    const ExeAddr* server = &record.serverAddress;
    // Stays null for the kinds that show no server address, such as 16 and 18.
    const ExeAddr* address = nullptr;
    bool contained = false;
    std::u16string text;
    switch (kind) {
    case 13:
        text = code == 22 ? WithLiteral(1270, record.reasonText) : UiErrorCodeText(code);
        address = server;
        break;
    case 14:
        text = LoginText(record, &contained);
        // A zero diag0 means no diagnostics. They are appended before the address is added, so
        // they stay part of the inner text.
        if (record.diag0)
            text = AppendLiteral(text, Diagnostics(record));
        address = server;
        break;
    case 16:
        text = code == 22   ? WithLiteral(1270, record.reasonText)
               : code == 70 ? Plain(1252)
                            : UiErrorCodeText(code);
        break;
    case 18:
        text = code == 21   ? WithLiteral(1277, record.paramText)
               : code == 67 ? WithLiteral(1278, record.paramText)
               : code == 68 ? Plain(1269)
                            : UiErrorCodeText(code);
        break;
    case 22:
    case 30:
        text = UiErrorCodeText(code);
        address = server;
        break;
    case 29:
        text = code == 19   ? Plain(record.flag ? 1290 : 1289)
               : code == 33 ? Plain(1291)
                            : UiErrorCodeText(code);
        address = server;
        break;
    case 35:
        // The territory comes from the logged-in account here, where the login's version of code 8
        // takes it from the record.
        text = code == 8 ? UiErrorRegionText(NetCliGetAccountTerritory(), server, &contained)
                         : UiErrorCodeText(code);
        address = server;
        break;
    case 37:
    case 203:
        text = CodeWithParam(kind, record);
        break;
    case 55:
    case 59:
    case 60:
        // Returns at once because the portal text has already been through UiErrorAddAddress;
        // going on would add a reconnect address twice.
        return UiErrorPortalText(record, shownCode);
    default:
        text = UiErrorCodeText(code);
        break;
    }
    // A region text that already holds the address passes null, or the address would be shown
    // twice.
    return UiErrorAddAddress(code, contained ? nullptr : address, text);
}

// Lists the text ids these functions can use, sorted and without duplicates. The tables are
// walked, but the ids written straight into the branches are repeated by hand and must be kept in
// step with them.
std::vector<uint32_t> UiErrorTextIds() {
    std::vector<uint32_t> ids = {TEXT_UNKNOWN, TEXT_GENERIC, TEXT_SHOWN, TEXT_ADDRESS,
                                 TEXT_WITH_ADDRESS, TEXT_WITH_TWO_ADDRESSES, TEXT_SUPPORT,
                                 // Codes with a nested text, the bans' own and the portal's.
                                 81872, 81862, 31413, 31412, 1271, 1310, 1323, 79423, 81877, 40825,
                                 41252,
                                 // Per kind: login, account, character and name failures.
                                 1280, 1277, 1261, 81871, 81873, 81864, 82873, 89055, 99708, 1270,
                                 1252, 1278, 1269, 1289, 1290, 1291, 1273, 1274, 1275, 88054, 87738,
                                 // Regions: the texts and the territories' names.
                                 1295, 1296};
    for (const CodeText& row : CODE_TEXTS)
        ids.push_back(row.text);
    for (const BanText& row : PERMANENT_BANS)
        ids.push_back(row.text);
    for (const BanText& row : TIMED_BANS)
        ids.push_back(row.text);
    for (const SubCodeRange& range : SUB_CODES) {
        // Expands a range into its ids: 1001 to 1008 gives 39379 to 39386.
        for (uint32_t subCode = range.first; subCode <= range.last; ++subCode)
            ids.push_back(range.text + (subCode - range.first));
    }
    for (int32_t territory = -2; territory <= 6; ++territory) {
        const uint32_t name = UiTerritoryGetNameText(territory);
        // Territories without a name text add nothing.
        if (name != TEXT_STRING_NONE)
            ids.push_back(name);
    }
    // unique drops equal neighbours only, so the sort must come first. Duplicates do occur: 88053
    // is in both ban tables.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::u16string UiErrorCodeShownText(uint32_t code, const std::u16string& text) {
    char digits[16];
    // Pads to three digits, so 7 shows as 007, while a longer code such as 1751012 is printed in
    // full.
    std::snprintf(digits, sizeof(digits), "%03u", code);
    const std::u16string number(digits, digits + std::char_traits<char>::length(digits));
    // The message is nested as coded text in the first slot; the digits go into the second as a
    // literal.
    return With2(TEXT_SHOWN, TEXT_PARAM_CODED1, text, TEXT_PARAM_STR1 + 1, number);
}

// For callers that have a code and a name but no record. The three codes use the same texts as
// kind 37, and for other codes the name is dropped.
std::u16string UiErrorCodeParamText(uint32_t code, const char16_t* param) {
    switch (code) {
    case 25:
        return WithLiteral(1273, param);
    case 29:
        return WithLiteral(1274, param);
    case 31:
        return WithLiteral(1275, param);
    default:
        return UiErrorCodeText(code);
    }
}
