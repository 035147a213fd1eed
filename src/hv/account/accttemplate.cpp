/*
 * Turns skill and equipment templates into short texts and back. Encoding writes the fields to a
 * bit stream, flushes it and maps the bytes to characters six bits at a time; decoding rebuilds
 * the bytes, then reads the header and the body and checks the values as they come. The id widths
 * travel inside the code, but the field order does not, so a change to a writer needs the same
 * change in its reader. Nothing is kept between calls: the position of the CBitReader carries the
 * state, so header, body and end check must run in that order.
 */
#include "hv/account/accttemplate.h"

#include <algorithm>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "base/services/bitio.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"

namespace {

// A character's position here must equal what AlphabetIndex gives for it, or text from
// TemplateCodeFromBits would read back as other bits: 'a' stands at 26, '0' at 52.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned BITS_PER_CHAR = 6;
constexpr unsigned HEADER_BITS = 4;
constexpr unsigned PROF_CODE_BITS = 2;
constexpr unsigned COUNT_BITS = 4;
constexpr unsigned WIDTH_BITS = 4;
constexpr unsigned RANK_BITS = 4;
constexpr unsigned ATTRIB_MIN_BITS = 4;
constexpr unsigned SKILL_MIN_BITS = 8;
// Three bits hold 0 to 7, no more than the item array takes; the two unlock count bits hold 0 to 3
// and match their array likewise. Widening either field would call for a clamp in ReadEquipBody.
constexpr unsigned EQUIP_COUNT_BITS = 3;
constexpr unsigned EQUIP_SLOT_BITS = 3;
constexpr unsigned UNLOCK_COUNT_BITS = 2;
constexpr unsigned EQUIP_VALUE_BITS = 4;
constexpr uint32_t ATTRIB_ID_MAX = CONST_ATTRIBS - 1;
constexpr uint32_t ATTRIB_PROFESSION_NONE = 11;
constexpr uint32_t ATTRIB_KIND_PRIMARY = 1;
constexpr uint32_t EQUIP_VALUE_NEVER = 1;
// Skill-row bytes the reader checks: a player skill, and the profession it belongs to.
constexpr uint8_t SKILL_IS_PLAYER = 1;

int8_t AlphabetIndex(uint32_t c) {
    if (c >= 'A' && c <= 'Z')
        return int8_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return int8_t(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return int8_t(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Bits needed for the largest value, at least 1.
unsigned WidthOf(uint32_t largest) {
    // Zero has no high bit, so it is raised to 1 before the lookup. 16 has its high bit at
    // position 4 and gives width 5.
    return MathHighBitPos(std::max(largest, 1u)) + 1;
}

void WriteHeader(CBitWriter* writer, uint32_t type) {
    writer->Write(type, HEADER_BITS);
    writer->Write(TEMPLATE_CODE_VERSION, HEADER_BITS);
}

// Reads what follows the header and goes on after a bad value, gathering the verdict in valid. A
// false return can leave data partly filled; Decode clears it for its callers.
bool ReadSkillBody(CBitReader* reader, AccountTemplateDataSkill* data) {
    *data = {};
    // A stored 0 gives 4 bits and a stored 1 gives 6, up to 10 bits for a stored 3.
    const unsigned profBits = 2 * reader->Read(PROF_CODE_BITS) + 4;
    data->profPrimary = reader->Read(profBits);
    data->profSecondary = reader->Read(profBits);
    bool valid = data->profPrimary >= 1 && data->profPrimary < CHAR_PROFESSIONS &&
                 data->profSecondary < CHAR_PROFESSIONS;
    data->attribCount = reader->Read(COUNT_BITS);
    valid = valid && data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS;
    const unsigned attribBits = reader->Read(WIDTH_BITS) + ATTRIB_MIN_BITS;
    // The 4-bit count can say 15 while the arrays hold 12, so the loop is clamped. Such a count
    // has already made valid false, so it does not matter that the later fields are then read from
    // the wrong place.
    const uint32_t pairs = std::min(data->attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t id = reader->Read(attribBits);
        const uint32_t rank = reader->Read(RANK_BITS);
        data->attrib[i] = id;
        data->attribValue[i] = rank;
        valid = valid && rank <= ACCOUNT_TEMPLATE_RANK_MAX && id <= ATTRIB_ID_MAX;
        // Stops before the table lookup: an id past ATTRIB_ID_MAX must not reach
        // ConstAttribGetProfession.
        if (!valid)
            continue;
        const uint32_t profession = ConstAttribGetProfession(id);
        // A plain assignment is enough because valid is true here. An attribute must belong to one
        // of the two professions, and one of primary kind must belong to the primary profession.
        valid = profession != ATTRIB_PROFESSION_NONE &&
                (profession == data->profPrimary || profession == data->profSecondary) &&
                (ConstAttribGetKind(id) != ATTRIB_KIND_PRIMARY || profession == data->profPrimary);
    }
    const unsigned skillBits = reader->Read(WIDTH_BITS) + SKILL_MIN_BITS;
    for (uint32_t& skill : data->skill) {
        skill = reader->Read(skillBits);
        if (!skill)
            continue;
        // This test must come before ConstSkillGet, whose result is dereferenced at once.
        if (skill >= SKILLS) {
            valid = false;
            continue;
        }
        const ConstSkillRow& row = *ConstSkillGet(skill);
        const uint32_t profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
        valid = valid && ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == SKILL_IS_PLAYER &&
                (profession == CHAR_PROFESSION_NONE || profession == data->profPrimary ||
                 profession == data->profSecondary);
    }
    // A code cut short can still give values in range, so the end check is needed as well. Unread
    // padding bits after the last field do not make a code invalid.
    return valid && !reader->Eof();
}

bool ReadEquipBody(CBitReader* reader, AccountTemplateDataEquip* data) {
    *data = {};
    const unsigned itemBits = reader->Read(WIDTH_BITS);
    const unsigned unlockBits = reader->Read(WIDTH_BITS);
    data->itemCount = reader->Read(EQUIP_COUNT_BITS);
    bool valid = true;
    for (uint32_t i = 0; i < data->itemCount; ++i) {
        AccountTemplateEquipItem& item = data->item[i];
        item.slot = reader->Read(EQUIP_SLOT_BITS);
        item.pvpItem = reader->Read(itemBits);
        item.unlockCount = reader->Read(UNLOCK_COUNT_BITS);
        item.value = reader->Read(EQUIP_VALUE_BITS);
        valid = valid && item.pvpItem < ITEM_PVP_ITEM_COUNT &&
                item.unlockCount <= ACCOUNT_TEMPLATE_UNLOCKS &&
                item.value <= ACCOUNT_TEMPLATE_EQUIP_VALUE_MAX && item.value != EQUIP_VALUE_NEVER;
        for (uint32_t u = 0; u < item.unlockCount; ++u) {
            item.unlock[u] = reader->Read(unlockBits);
            valid = valid && item.unlock[u] < ITEM_PVP_UNLOCK_COUNT;
        }
    }
    return valid && !reader->Eof();
}

// The attributes (last first) and then the skills (slot 7 first) for one of the secondary.
bool UsesProfession(const AccountTemplateDataSkill& data, uint32_t profession) {
    // The data may come straight from a caller and not from the reader, so the count is clamped
    // and each id is checked before its table lookup.
    const uint32_t count = std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (uint32_t i = count; i-- > 0;) {
        if (data.attrib[i] <= ATTRIB_ID_MAX &&
            ConstAttribGetProfession(data.attrib[i]) == profession)
            return true;
    }
    for (uint32_t i = ACCOUNT_TEMPLATE_SKILLS; i-- > 0;) {
        const uint32_t skill = data.skill[i];
        if (skill < SKILLS &&
            ConstSkillByte(*ConstSkillGet(skill), CONST_SKILL_BYTE_PROFESSION) == profession)
            return true;
    }
    return false;
}

void SetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

// The text's bits, read by one of the readers.
template <class Data>
int Decode(const char16_t* code, Data* data, uint32_t* error, bool (*read)(CBitReader*, Data*)) {
    // NONE is 3 and CODE is 0, so a zero error does not mean success; the return value tells the
    // two apart.
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    TArray<uint8_t> bytes;
    TemplateCodeToBits(code, &bytes);
    CBitReader reader;
    reader.SetSource(bytes);
    if (read(&reader, data))
        return 1;
    *data = {};
    SetError(error, ACCOUNT_TEMPLATE_ERROR_CODE);
    return 0;
}

template <class Data>
void Encode(const Data& data, char16_t* code, void (*write)(CBitWriter*, const Data&)) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    write(&writer, data);
    // Must come before the conversion to text, as the last bits may fill only part of a byte: 94
    // bits leave 6 in the twelfth.
    writer.Flush();
    TemplateCodeFromBits(bytes, code);
}

} // namespace

void TemplateCodeWriteSkill(CBitWriter* writer, const AccountTemplateDataSkill& data) {
    ASSERTMSG(data.profPrimary < CHAR_PROFESSIONS, "data.profPrimary < CHAR_PROFESSIONS");
    ASSERTMSG(data.profSecondary < CHAR_PROFESSIONS, "data.profSecondary < CHAR_PROFESSIONS");
    // The count must stay below 12 although the arrays hold 12, because the reader refuses 12.
    ASSERTMSG(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS,
              "data.attribCount < arrsize(data.attrib)");
    WriteHeader(writer, TEMPLATE_CODE_SKILL);
    // One width serves both professions, so the larger decides. The field grows in steps of two
    // bits: widths up to 4 store 0, while 5 and 6 both store 1 and take 6 bits.
    const unsigned profWidth = WidthOf(std::max(data.profPrimary, data.profSecondary));
    const unsigned profCode = profWidth < 5 ? 0 : (profWidth - 3) >> 1;
    ASSERTMSG(profCode < 4, "bitCountEncoding < 4");
    writer->Write(profCode, PROF_CODE_BITS);
    writer->Write(data.profPrimary, 2 * profCode + 4);
    writer->Write(data.profSecondary, 2 * profCode + 4);

    writer->Write(data.attribCount, COUNT_BITS);
    uint32_t largestAttrib = 0;
    for (uint32_t i = 0; i < data.attribCount; ++i)
        largestAttrib = std::max(largestAttrib, data.attrib[i]);
    // The largest id sets the width for all: 50 needs 6 bits and stores 2, 15 fits in 4 and stores
    // 0. With no attributes the width is 1 and the stored code 0.
    const unsigned attribWidth = WidthOf(largestAttrib);
    const unsigned attribCode = attribWidth >= 5 ? attribWidth - 4 : 0;
    writer->Write(attribCode, WIDTH_BITS);
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        ASSERTMSG(data.attrib[i] < CONST_ATTRIBS, "data.attrib[index] < CONST_ATTRIBS");
        ASSERTMSG(data.attribValue[i] <= ACCOUNT_TEMPLATE_RANK_MAX,
                  "data.attribValue[index] <= 12");
        writer->Write(data.attrib[i], attribCode + ATTRIB_MIN_BITS);
        writer->Write(data.attribValue[i], RANK_BITS);
    }

    const uint32_t largestSkill =
        *std::max_element(data.skill, data.skill + ACCOUNT_TEMPLATE_SKILLS);
    // 3432 needs 12 bits and stores 4; eight empty slots give width 1 and store 0, leaving 8 bits
    // a slot.
    const unsigned skillWidth = WidthOf(largestSkill);
    const unsigned skillCode = skillWidth >= 9 ? skillWidth - 8 : 0;
    ASSERTMSG(skillCode < 16, "bitCountEncoding < 16");
    writer->Write(skillCode, WIDTH_BITS);
    for (uint32_t skill : data.skill) {
        ASSERTMSG(skill < SKILLS, "data.skill[index] < SKILLS");
        writer->Write(skill, skillCode + SKILL_MIN_BITS);
    }
}

void TemplateCodeWriteEquip(CBitWriter* writer, const AccountTemplateDataEquip& data) {
    ASSERT(data.itemCount <= ACCOUNT_TEMPLATE_EQUIP_ITEMS);
    WriteHeader(writer, TEMPLATE_CODE_EQUIP);
    // Widths of one past the largest index, as the stored codes have them.
    const unsigned itemBits = WidthOf(ITEM_PVP_ITEM_COUNT + 1);
    // Both widths come from the table sizes and not from the data, unlike those of a skill code,
    // so they do not vary from one template to the next.
    const unsigned unlockBits = WidthOf(ITEM_PVP_UNLOCK_COUNT + 1);
    ASSERTMSG(itemBits < 16, "bitCountPvpItemIndex < 16");
    ASSERTMSG(unlockBits < 16, "bitCountUnlockId < 16");
    writer->Write(itemBits, WIDTH_BITS);
    writer->Write(unlockBits, WIDTH_BITS);
    writer->Write(data.itemCount, EQUIP_COUNT_BITS);
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateEquipItem& item = data.item[i];
        ASSERT(item.unlockCount <= ACCOUNT_TEMPLATE_UNLOCKS);
        writer->Write(item.slot, EQUIP_SLOT_BITS);
        writer->Write(item.pvpItem, itemBits);
        writer->Write(item.unlockCount, UNLOCK_COUNT_BITS);
        writer->Write(item.value, EQUIP_VALUE_BITS);
        for (uint32_t u = 0; u < item.unlockCount; ++u)
            writer->Write(item.unlock[u], unlockBits);
    }
}

bool TemplateCodeReadSkill(CBitReader* reader, AccountTemplateDataSkill* data) {
    const uint32_t type = reader->Read(HEADER_BITS);
    if (type == TEMPLATE_CODE_EQUIP) {
        *data = {};
        return false;
    }
    // The second Read runs only when the type is TEMPLATE_CODE_SKILL. Other types have no version
    // field here, and reading one would shift the whole body by four bits.
    if (type == TEMPLATE_CODE_SKILL && reader->Read(HEADER_BITS) != TEMPLATE_CODE_VERSION) {
        *data = {};
        return false;
    }
    return ReadSkillBody(reader, data);
}

bool TemplateCodeReadEquip(CBitReader* reader, AccountTemplateDataEquip* data) {
    const uint32_t type = reader->Read(HEADER_BITS);
    if (type == TEMPLATE_CODE_SKILL) {
        *data = {};
        return false;
    }
    if (type == TEMPLATE_CODE_EQUIP && reader->Read(HEADER_BITS) != TEMPLATE_CODE_VERSION) {
        *data = {};
        return false;
    }
    return ReadEquipBody(reader, data);
}

// Reads the whole body to classify, so a code with a good header and a bad value is INVALID. Types
// other than 1, 14 and 15 are tried as skill bodies. The reader has moved on afterwards and must
// be set to its source again before a decode.
uint32_t TemplateCodeClassify(CBitReader* reader) {
    const uint32_t type = reader->Read(HEADER_BITS);
    if ((type == TEMPLATE_CODE_EQUIP || type == TEMPLATE_CODE_SKILL) &&
        reader->Read(HEADER_BITS) != TEMPLATE_CODE_VERSION)
        return ACCOUNT_TEMPLATE_TYPE_INVALID;
    if (type == TEMPLATE_CODE_EQUIP || type == TEMPLATE_CODE_LEGACY_EQUIP) {
        AccountTemplateDataEquip equip;
        return ReadEquipBody(reader, &equip) ? ACCOUNT_TEMPLATE_TYPE_EQUIP
                                             : ACCOUNT_TEMPLATE_TYPE_INVALID;
    }
    AccountTemplateDataSkill skill;
    return ReadSkillBody(reader, &skill) ? ACCOUNT_TEMPLATE_TYPE_SKILL
                                         : ACCOUNT_TEMPLATE_TYPE_INVALID;
}

void TemplateCodeToBits(const char16_t* text, TArray<uint8_t>* bytes) {
    ASSERT(text);
    CBitWriter writer;
    writer.SetTarget(bytes);
    for (; *text; ++text) {
        const int8_t value = AlphabetIndex(*text);
        if (value < 0)
            break;
        writer.Write(uint32_t(value), BITS_PER_CHAR);
    }
    writer.Flush();
}

void TemplateCodeToBitsA(const char* text, unsigned chars, TArray<uint8_t>* bytes) {
    CBitWriter writer;
    writer.SetTarget(bytes);
    for (unsigned i = 0; i < chars; ++i) {
        const int8_t value = AlphabetIndex(uint8_t(text[i]));
        if (value < 0)
            break;
        writer.Write(uint32_t(value), BITS_PER_CHAR);
    }
    writer.Flush();
}

void TemplateCodeFromBits(const TArray<uint8_t>& bytes, char16_t* code) {
    // Rounds up: 12 bytes make 16 characters, 1 byte makes 2. The last read can then ask for up to
    // 4 bits past the final byte.
    const unsigned chars = (bytes.Count() * 8 + BITS_PER_CHAR - 1) / BITS_PER_CHAR;
    ASSERT(chars < ACCOUNT_TEMPLATE_CODE_CHARS);
    CBitReader reader;
    reader.SetSource(bytes);
    for (unsigned i = 0; i < chars; ++i)
        code[i] = char16_t(ALPHABET[reader.Read(BITS_PER_CHAR)]);
    code[chars] = 0;
}

void AccountCliTemplateSkillEncode(const AccountTemplateDataSkill& data, char16_t* code) {
    Encode(data, code, TemplateCodeWriteSkill);
}

void AccountCliTemplateEquipEncode(const AccountTemplateDataEquip& data, char16_t* code) {
    Encode(data, code, TemplateCodeWriteEquip);
}

int AccountCliTemplateSkillDecode(const char16_t* code, AccountTemplateDataSkill* data,
                                  uint32_t* error) {
    ASSERTMSG(code, "code");
    ASSERTMSG(data, "skillData");
    return Decode(code, data, error, TemplateCodeReadSkill);
}

int AccountCliTemplateEquipDecode(const char16_t* code, AccountTemplateDataEquip* data,
                                  uint32_t* error) {
    ASSERTMSG(code, "code");
    ASSERTMSG(data, "equipData");
    return Decode(code, data, error, TemplateCodeReadEquip);
}

uint32_t AccountCliTemplateCodeGetType(const char16_t* code) {
    ASSERTMSG(code, "templateCode");
    TArray<uint8_t> bytes;
    TemplateCodeToBits(code, &bytes);
    CBitReader reader;
    reader.SetSource(bytes);
    return TemplateCodeClassify(&reader);
}

bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    // Without the first test, a template with no secondary would count skills that belong to no
    // profession as uses of it.
    return data.profSecondary != CHAR_PROFESSION_NONE && UsesProfession(data, data.profSecondary);
}

void AccountCliTemplateSkillDropSecondary(AccountTemplateDataSkill* data) {
    ASSERTMSG(data, "data");
    if (!AccountCliTemplateSkillUsesSecondary(*data))
        data->profSecondary = CHAR_PROFESSION_NONE;
}
