// Template codes: the short text form of a skill template (professions, attribute ranks,
// eight skills) or an equipment template (PvP items and their unlocks). A code is a bit
// stream, least significant bit first, shown six bits per character of the Base64 alphabet;
// the template files hold exactly this text.
//
// The rule a reader must know: writing asserts its ranges (the data is the program's own);
// reading is of pasted or stored text, so any range error, missing profession or a stream
// cut short makes the code invalid and never asserts.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBitReader;
class CBitWriter;

constexpr uint32_t ACCOUNT_TEMPLATE_TYPES = 2;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_INVALID = 2; // what a code that is neither classifies as
constexpr uint32_t ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr uint32_t ACCOUNT_TEMPLATE_SKILLS = 8;
constexpr uint32_t ACCOUNT_TEMPLATE_EQUIP_ITEMS = 7;
constexpr uint32_t ACCOUNT_TEMPLATE_UNLOCKS = 3;
constexpr uint32_t ACCOUNT_TEMPLATE_RANK_MAX = 12;
constexpr uint32_t ACCOUNT_TEMPLATE_EQUIP_VALUE_MAX = 13; // and never 1
constexpr uint32_t ACCOUNT_TEMPLATE_CODE_CHARS = 128;     // the longest code and its terminator

// Codes in the header's first four bits.
constexpr uint32_t TEMPLATE_CODE_SKILL = 14;
constexpr uint32_t TEMPLATE_CODE_EQUIP = 15;
constexpr uint32_t TEMPLATE_CODE_LEGACY_EQUIP = 1; // an equipment body without a version
constexpr uint32_t TEMPLATE_CODE_VERSION = 0;

// Error codes of the template operations.
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_CODE = 0; // invalid template code
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_NAME = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_FILE = 2;
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_NONE = 3;

struct AccountTemplateDataSkill {
    uint32_t profPrimary;   // 1-10
    uint32_t profSecondary; // 0-10; 0 none
    uint32_t attribCount;   // 0-11
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS]; // ranks 0-12
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];        // 0: empty slot
};

struct AccountTemplateEquipItem {
    uint32_t slot;        // 0-7
    uint32_t pvpItem;     // below ITEM_PVP_ITEM_COUNT
    uint32_t unlockCount; // 0-3
    uint32_t unlock[ACCOUNT_TEMPLATE_UNLOCKS];
    uint32_t value; // 0-13, never 1
};

struct AccountTemplateDataEquip {
    uint32_t itemCount; // 0-7
    AccountTemplateEquipItem item[ACCOUNT_TEMPLATE_EQUIP_ITEMS];
};

// clang-format off
// Codes as text; the out text holds ACCOUNT_TEMPLATE_CODE_CHARS units and ends with a zero.
void     AccountCliTemplateSkillEncode(const AccountTemplateDataSkill& data, char16_t* code);
void     AccountCliTemplateEquipEncode(const AccountTemplateDataEquip& data, char16_t* code);
// 1 with the data; 0 with zeroed data and error ACCOUNT_TEMPLATE_ERROR_CODE. Error may be null.
int      AccountCliTemplateSkillDecode(const char16_t* code, AccountTemplateDataSkill* data, uint32_t* error);
int      AccountCliTemplateEquipDecode(const char16_t* code, AccountTemplateDataEquip* data, uint32_t* error);
uint32_t AccountCliTemplateCodeGetType(const char16_t* code); // ACCOUNT_TEMPLATE_TYPE_*
bool     AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);
void     AccountCliTemplateSkillDropSecondary(AccountTemplateDataSkill* data); // unless used

// The bits behind the text.
void     TemplateCodeWriteSkill(CBitWriter* writer, const AccountTemplateDataSkill& data);
void     TemplateCodeWriteEquip(CBitWriter* writer, const AccountTemplateDataEquip& data);
bool     TemplateCodeReadSkill(CBitReader* reader, AccountTemplateDataSkill* data);
bool     TemplateCodeReadEquip(CBitReader* reader, AccountTemplateDataEquip* data);
uint32_t TemplateCodeClassify(CBitReader* reader);
// Text to bytes: stops at the first character outside the alphabet (or a zero).
void     TemplateCodeToBits(const char16_t* text, TArray<uint8_t>* bytes);
void     TemplateCodeToBitsA(const char* text, unsigned chars, TArray<uint8_t>* bytes);
// Bytes to text of ceil(8 x count / 6) characters and a zero; code holds ACCOUNT_TEMPLATE_CODE_CHARS.
void     TemplateCodeFromBits(const TArray<uint8_t>& bytes, char16_t* code);
// clang-format on

// Other callers' names for the same operations.
inline void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, char16_t* code) {
    AccountCliTemplateSkillEncode(data, code);
}
inline void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, char16_t* code) {
    AccountCliTemplateEquipEncode(data, code);
}
inline int AccountCliTemplateCodeToSkill(const char16_t* code, AccountTemplateDataSkill* data,
                                         uint32_t* error) {
    return AccountCliTemplateSkillDecode(code, data, error);
}
inline int AccountCliTemplateCodeToEquip(const char16_t* code, AccountTemplateDataEquip* data,
                                         uint32_t* error) {
    return AccountCliTemplateEquipDecode(code, data, error);
}
inline uint32_t AccountCliTemplateGetCodeKind(const char16_t* code) {
    return AccountCliTemplateCodeGetType(code);
}
inline void AccountCliTemplateSkillNormalize(AccountTemplateDataSkill* data) {
    AccountCliTemplateSkillDropSecondary(data);
}
