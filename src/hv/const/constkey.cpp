/*
 * Turns key and control numbers into coded text and holds the default binding of each physical
 * key. Numbers below 117 resolve through s_keyRuns and numbers from 128 to 297 through
 * s_controlRuns; 117 to 127 belong to neither and are refused. A run gives only a string id, so
 * members of a run that share one id are told apart by numbers added while encoding. The tables
 * are constant, so the functions can be called in any order.
 */
#include "hv/const/constkey.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oskeys.h"
#include "engine/text/textapi.h"

#include <iterator>

namespace {

constexpr uint32_t TEXT_KEY_CHARACTER = 8; // one literal character
constexpr unsigned CONTROLS = CONST_KEY_TERM - CONST_KEY_FIRST;

// Both ends are inclusive. A byte holds them because keys stop at 116.
struct KeyRun {
    uint8_t first, last;
    uint32_t text;
};
// Key names by runs; keys 32-43, 95-104 and 107-111 are numbered.
const KeyRun s_keyRuns[] = {
    {0, 0, 1521},     {1, 1, 1522},     {2, 2, 1523},     {3, 3, 1524},     {4, 4, 1525},
    {5, 5, 1526},     {6, 6, 1527},     {7, 7, 1528},     {8, 8, 1529},     {9, 9, 1530},
    {10, 10, 1531},   {11, 11, 1532},   {12, 12, 1533},   {13, 13, 1534},   {14, 14, 1535},
    {15, 15, 1536},   {16, 16, 1537},   {17, 17, 1538},   {18, 18, 1539},   {19, 19, 1540},
    {20, 20, 1541},   {21, 21, 1542},   {22, 22, 1543},   {23, 23, 1544},   {24, 24, 1545},
    {25, 25, 1546},   {26, 26, 1547},   {27, 27, 1548},   {28, 28, 1549},   {29, 29, 1550},
    {30, 30, 1551},   {31, 31, 1552},   {32, 43, 1553},   {44, 47, 1},      {48, 57, 4},
    {58, 64, 1},      {95, 104, 1584},  {105, 105, 1585}, {106, 106, 1586}, {107, 111, 1587},
    {112, 112, 1588}, {113, 113, 1589}, {114, 114, 1590}, {115, 115, 1591}, {116, 116, 1},
};
constexpr uint32_t KEYS_65_TO_94_FIRST = 1554; // keys 65-94 run on consecutively

// Both ends are inclusive; sixteen bits are needed because controls go past 255.
struct ControlRun {
    uint16_t first, last;
    uint32_t name, description;
};
// The runs must cover 128-297 without a gap, since ControlRow treats a miss as fatal. Ids may
// repeat: 150-157 and 198-201 share one pair, and so do 229-252 and 262-293.
const ControlRun s_controlRuns[] = {
    {128, 128, 1417, 1418},     {129, 132, 1421, 1422},     {133, 133, 1435, 1436},
    {134, 134, 1437, 1438},     {135, 135, 1439, 1440},     {136, 136, 1441, 1442},
    {137, 137, 1475, 1476},     {138, 138, 1449, 1450},     {139, 139, 1451, 1452},
    {140, 140, 1453, 1454},     {141, 141, 1459, 1460},     {142, 142, 1463, 1464},
    {143, 143, 50552, 50553},   {144, 144, 1471, 1472},     {145, 145, 1479, 1480},
    {146, 146, 1481, 1482},     {147, 147, 1483, 1484},     {148, 148, 1477, 1478},
    {149, 149, 1493, 1494},     {150, 157, 1495, 1496},     {158, 158, 1497, 1498},
    {159, 159, 1499, 1500},     {160, 160, 1501, 1502},     {161, 161, 1505, 1506},
    {162, 162, 1509, 1510},     {163, 163, 1511, 1512},     {164, 171, 1513, 1514},
    {172, 172, 1515, 1516},     {173, 173, 1519, 1520},     {174, 174, 1473, 1474},
    {175, 175, 1419, 1420},     {176, 176, 1431, 1432},     {177, 177, 1517, 1518},
    {178, 178, 1425, 1426},     {179, 179, 1427, 1428},     {180, 181, 1429, 1430},
    {182, 182, 1455, 1456},     {183, 183, 1423, 1424},     {184, 184, 1503, 1504},
    {185, 185, 1445, 1446},     {186, 186, 1447, 1448},     {187, 187, 1507, 1508},
    {188, 188, 1485, 1486},     {189, 189, 1465, 1466},     {190, 190, 1469, 1470},
    {191, 191, 1461, 1462},     {192, 192, 1433, 1434},     {193, 193, 1443, 1444},
    {194, 194, 1457, 1458},     {195, 195, 1487, 1488},     {196, 196, 1489, 1490},
    {197, 197, 1491, 1492},     {198, 201, 1495, 1496},     {202, 202, 31096, 31424},
    {203, 203, 31425, 31426},   {204, 204, 36702, 36703},   {205, 205, 36634, 36635},
    {206, 206, 36636, 36637},   {207, 207, 36638, 36639},   {208, 208, 31094, 31095},
    {209, 209, 50556, 50557},   {210, 210, 50558, 50559},   {211, 211, 50560, 50561},
    {212, 212, 50562, 50563},   {213, 213, 50564, 50565},   {214, 214, 50544, 50545},
    {215, 215, 50546, 50547},   {216, 216, 50548, 50549},   {217, 217, 50550, 50551},
    {218, 218, 50554, 50555},   {219, 219, 52274, 52275},   {220, 220, 56225, 56226},
    {221, 221, 56227, 56228},   {222, 222, 56229, 56230},   {223, 223, 58777, 58778},
    {224, 224, 61669, 61670},   {225, 225, 61671, 61672},   {226, 226, 61673, 61674},
    {227, 227, 59881, 59882},   {228, 228, 69100, 69101},   {229, 252, 80955, 80956},
    {253, 253, 88055, 88056},   {254, 254, 93721, 93722},   {255, 255, 93723, 93724},
    {256, 256, 93725, 93726},   {257, 257, 93727, 93728},   {258, 258, 100288, 100289},
    {259, 259, 100290, 100291}, {260, 260, 100292, 100293}, {261, 261, 100294, 100295},
    {262, 293, 80955, 80956},   {294, 294, 93713, 93714},   {295, 295, 93715, 93716},
    {296, 296, 93717, 93718},   {297, 297, 93719, 93720},
};

// Controls numbered by their place in a run: {first, last, what %num1% adds to the control}.
struct NumberedRun {
    uint16_t first, last;
    int32_t offset;
};
// Controls 198-201 take -189 so that they carry on from 150-157 under the same text: 157 becomes 8
// and 198 becomes 9.
const NumberedRun s_numbered[] = {
    {129, 132, -128}, {150, 157, -149}, {198, 201, -189}, {164, 171, -163}, {180, 181, -179},
};
// Seven runs of eight controls numbered 1-8 (%num1%) and by run 1-7 (%num2%).
const uint16_t s_pagedRuns[] = {229, 237, 245, 262, 270, 278, 286};
// Only the first control of each run is listed above, so this length sets where a run ends.
// Controls 253-261 lie between the third and fourth runs and get no numbers.
constexpr unsigned PAGED_RUN_LENGTH = 8;

// Indexed by key. An entry is either a control or a number below 117, and in that case it is the
// key's own number or 116, so check the range before asking for a command text. Several keys may
// share a control: 29 and 65 both hold 162.
const uint32_t s_defaultBindings[CONST_KEYS] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174,
    161, 190, 19,  136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130,
    131, 132, 178, 179, 180, 181, 184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165,
    166, 167, 168, 169, 170, 171, 57,  116, 116, 116, 116, 116, 116, 116, 162, 194, 147,
    163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159,
    182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101,
    102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
};

// Keys 65-94 are missing from s_keyRuns and are computed instead: key 70 gives 1554 + 5 = 1559.
// Without this branch they would drop to the final 1, the id that the table also gives to keys
// such as 44-47 and 116.
uint32_t KeyNameText(uint32_t key) {
    if (key >= 65 && key <= 94)
        return KEYS_65_TO_94_FIRST + (key - 65);
    for (const KeyRun& run : s_keyRuns)
        if (key >= run.first && key <= run.last)
            return run.text;
    return 1;
}

// Callers check the range first. Since the runs join up from 128 to 297, a checked control always
// finds its row and the fatal line is reached only if an edit to the table opens a gap.
const ControlRun& ControlRow(uint32_t control) {
    for (const ControlRun& run : s_controlRuns)
        if (control >= run.first && control <= run.last)
            return run;
    FATAL("every control lies in a run");
}

// The control's text with its numbers, if its run has them.
const char16_t* EncodeControl(uint32_t control, uint32_t text) {
    // The sum is done signed because the offsets are negative: control 181 gives 181 - 179 = 2.
    for (const NumberedRun& run : s_numbered)
        if (control >= run.first && control <= run.last)
            return TextEncodeParams(text, TEXT_PARAM_NUM1, uint32_t(int32_t(control) + run.offset),
                                    0);
    // Control 290 falls in the run that starts at 286, the seventh, so it gets 290 - 286 + 1 = 5
    // and 7.
    for (unsigned page = 0; page < std::size(s_pagedRuns); ++page) {
        const uint32_t first = s_pagedRuns[page];
        if (control >= first && control < first + PAGED_RUN_LENGTH)
            return TextEncodeParams(text, TEXT_PARAM_NUM1, control - first + 1, TEXT_PARAM_NUM1 + 1,
                                    page + 1, 0);
    }
    return TextEncode(text);
}

// Leaves out the control characters, the space and delete, so that keys typing them are shown by
// name. Characters above 127 pass, which keeps accented letters.
bool Printable(char16_t ch) {
    return ch > 32 && ch != 127;
}

} // namespace

const uint32_t* ConstKeyGetDefaultBindings() {
    return s_defaultBindings;
}

const char16_t* ConstKeyEncodeName(uint32_t key) {
    if (key < CONST_KEYS) {
        // The numeric keypad keeps its names: its keys type digits too.
        if (key < 91 || key > 106) {
            // The typed character wins over the table, so the result follows what OsKeyToChar
            // reports for the key; the table name is the fallback.
            const char16_t ch = OsKeyToChar(key);
            if (Printable(ch)) {
                const char16_t text[2] = {ch, 0};
                return TextEncodeParams(TEXT_KEY_CHARACTER, TEXT_PARAM_STR1, text, 0);
            }
        }
        const uint32_t name = KeyNameText(key);
        // Keys 32-43 count from 1 to 12.
        if (key >= 32 && key <= 43)
            return TextEncodeParams(name, TEXT_PARAM_NUM1, key - 31, 0);
        // Keys 95-104 count from 0 to 9, unlike the other two numbered runs, which start at 1.
        if (key >= 95 && key <= 104)
            return TextEncodeParams(name, TEXT_PARAM_NUM1, key - 95, 0);
        if (key >= 107 && key <= 111)
            return TextEncodeParams(name, TEXT_PARAM_NUM1, key - 106, 0);
        return TextEncode(name);
    }
    // One unsigned comparison checks both ends: key 117 minus 128 wraps to a huge value and fails
    // just as 298 does. The tests match this message text.
    ASSERTMSG(key - CONST_KEY_FIRST < CONTROLS, "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    return EncodeControl(key, ControlRow(key).name);
}

const char16_t* ConstKeyEncodeCommandText(uint32_t key) {
    ASSERTMSG(key >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERTMSG(key < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    return EncodeControl(key, ControlRow(key).description);
}

const char16_t* ConstKeyGetActionText(uint32_t key) {
    return ConstKeyEncodeCommandText(key);
}

// Gives the bare table id, without the typed character or the number that ConstKeyEncodeName would
// use: keys 32-43 all return 1553.
uint32_t ConstKeyNameTextId(uint32_t key) {
    ASSERTMSG(key < CONST_KEYS, "key < CONST_KEYS");
    return KeyNameText(key);
}

// The ids come without their numbers, so controls 229 and 293 give the same pair. Both pointers
// are written unconditionally and must be valid.
void ConstKeyActionTextIds(uint32_t key, uint32_t* name, uint32_t* description) {
    ASSERTMSG(key - CONST_KEY_FIRST < CONTROLS, "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    const ControlRun& row = ControlRow(key);
    *name = row.name;
    *description = row.description;
}
