// The item client's texts and the values its windows read from an item's codes. Names and
// descriptions come from the builder; the stored ones were composed with every part when the
// item's details arrived, so the common requests need no composition.
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliint.h"

namespace {

// Answers questions about an item given by its id: values held in its codes, checks for equipping
// and for applying components, and its name and description. The value getters go through ModValue
// and ModArg, which return a fallback when the item or the code is missing. Text requests use the
// strings stored on the item where flags and quantity allow it; otherwise Compose runs the shared
// builder and copies its output to scratch buffers. DescriptionExtras then adds its lines on
// either path. PvP table rows, which have no item, go through ComposeRow.
constexpr uint32_t T_LINE_BREAK = 2;
constexpr uint32_t T_CUSTOM_TEXT = 2503;
constexpr uint32_t T_MARKED = 77462;
// Every part but the choice of name: with these the stored texts answer.
constexpr uint32_t STORED_TEXT_FLAGS = 0xFD;
// Differs from the mask above by the bits 0x08 and 0x10, which a request for the description alone
// need not set to get the stored text.
constexpr uint32_t STORED_DESCRIPTION_FLAGS = 0xE5;

const uint32_t* FindCode(const ItemCliItem* item, uint32_t modifier) {
    return ItemCliFindCode(item, modifier);
}

// The fallback covers three cases alike: no such item, an item without details, and details
// without this modifier. Callers pick a fallback that cannot be mistaken for a real value where
// the difference matters.
uint32_t ModValue(uint32_t id, uint32_t modifier, uint32_t fallback) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    const uint32_t* code = item ? FindCode(item, modifier) : nullptr;
    return code ? ItemCodeValue(*code) : fallback;
}

uint32_t ModArg(uint32_t id, uint32_t modifier, uint32_t fallback) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    const uint32_t* code = item ? FindCode(item, modifier) : nullptr;
    return code ? ItemCodeArg(*code) : fallback;
}

// The pointer belongs to the item's own string, so it is good only until the text is composed
// again or the item is deleted.
const char16_t* Stored(const std::u16string& text) {
    return text.empty() ? nullptr : text.c_str();
}

const char16_t* Scratch(const TextBuffer& buffer) {
    // The count includes the terminating zero, so 1 is an empty text; it becomes null, just as in
    // Stored.
    if (buffer.Count() <= 1)
        return nullptr;
    // The caller's buffer dies when the caller returns, hence the copy. Compose holds three such
    // results at once and so depends on successive calls giving different scratch buffers.
    TextBuffer* scratch = TextGetScratchBuffer();
    scratch->Shrink(0);
    scratch->Append(buffer.Ptr(), buffer.Count());
    return scratch->Ptr();
}

struct Composed {
    const char16_t* name;
    const char16_t* single;
    const char16_t* description;
};

Composed Compose(const ItemCliItem* item, uint32_t flags, uint32_t quantity, uint32_t extra) {
    const ItemNameRequest request = ItemCliNameRequest(item, flags, quantity, extra);
    TextBuffer name, single, description;
    ItemCliCtx().builder.Compose(request, &name, &single, &description);
    return {Scratch(name), Scratch(single), Scratch(description)};
}

// A text after the description, or the description when there is none.
const char16_t* AppendToDescription(const char16_t* description, const char16_t* text) {
    // Without a description the text stands alone, so no leading line break appears.
    if (!description)
        return text;
    return TextConcatCoded(TextAppend(description, T_LINE_BREAK), text);
}

// Adds the parts that the stored description does not contain, each only if the flags ask for it
// and the item has it. The custom text comes before the marked line, and a null description is
// fine.
const char16_t* DescriptionExtras(const ItemCliItem* item, uint32_t flags,
                                  const char16_t* description) {
    if ((flags & ITEM_TEXT_CUSTOM) && item->hasCustomText)
        description =
            AppendToDescription(description, TextEncodeParams(T_CUSTOM_TEXT, TEXT_PARAM_STR1,
                                                              item->customText.c_str(), 0u));
    if ((flags & ITEM_TEXT_MARKED) && (item->data.flags & ITEM_FLAG_MARKED))
        description = AppendToDescription(description, TextEncode(T_MARKED));
    return description;
}

void ComposeRow(uint32_t nameText, uint32_t type, uint32_t rowFlags, uint32_t flags,
                unsigned codeCount, const uint32_t codes[], const char16_t** name,
                const char16_t** description) {
    ItemNameRequest request;
    // A row without a name text passes null as its base name, not an encoding of the "none" id.
    request.baseName = nameText == TEXT_STRING_NONE ? nullptr : TextEncode(nameText);
    request.quantity = 1;
    request.type = type;
    request.flags = flags;
    request.itemFlags = rowFlags & ~1u;
    request.codeCount = codeCount;
    request.codes = codes;
    TextBuffer composed, single, described;
    ItemCliCtx().builder.Compose(request, &composed, &single, &described);
    // Either output may be null when the caller does not want it; the builder still composes all
    // three texts.
    if (name)
        *name = Scratch(flags & ITEM_NAME_REQ_QUANTITY_NAME ? composed : single);
    if (description)
        *description = Scratch(described);
}

} // namespace

uint32_t ItemCliGetDamageType(uint32_t item) {
    return ModArg(item, ITEM_MOD_DAMAGE_TYPE, ITEM_DAMAGE_NONE);
}

// The fallback is one past the last element, and ItemCliGetElementName answers it with null, so
// the two calls can be chained without a check between them.
uint32_t ItemCliGetItemElement(uint32_t item) {
    return ModArg(item, ITEM_MOD_ELEMENT, ITEM_ELEMENTS);
}

const char16_t* ItemCliGetElementName(uint32_t element) {
    return element < ITEM_ELEMENTS ? TextEncode(ConstItemGetElement(element)->name) : nullptr;
}

uint32_t ItemCliGetItemTool(uint32_t item) {
    return ModArg(item, ITEM_MOD_TOOL, ITEM_TOOLS);
}

// The modifier counts only on components; any other item gives ITEM_TYPES, the same answer as a
// component without a target type.
uint32_t ItemCliGetComponentTargetType(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    if (!item || item->data.type != ITEM_TYPE_COMPONENT)
        return ITEM_TYPES;
    return ModArg(id, ITEM_MOD_TARGET_TYPE, ITEM_TYPES);
}

uint32_t ItemCliGetItemComponents(uint32_t item, uint32_t* components) {
    // A missing code is reported in two ways: the return value is ITEM_COLORS, while the output
    // becomes 0 so that it can be used as a number directly.
    const uint32_t value = ModValue(item, ITEM_MOD_COMPONENTS, ITEM_COLORS);
    *components = value == ITEM_COLORS ? 0 : value;
    return value;
}

uint32_t ItemCliGetMod598(uint32_t item) {
    return ModValue(item, ITEM_MOD_598, 0);
}

uint32_t ItemCliGetUnlockValue(uint32_t item) {
    return ModValue(item, ITEM_MOD_UNLOCK_VALUE, 0);
}

// Zero means "not a PvP item". It is returned without the PvP flag, without the code, for an index
// out of range and for a table row that has no file.
uint32_t ItemCliGetPvpItemIndex(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    if (!item || !(item->data.flags & ITEM_FLAG_PVP))
        return 0;
    const uint32_t index = ModValue(id, ITEM_MOD_PVP_ITEM, 0);
    if (index >= ITEM_PVP_ITEM_COUNT)
        return 0;
    return ConstItemPvpGetItem(index)->file ? index : 0;
}

int ItemCliGetPvpItemRequirement(uint32_t pvpItem, uint32_t* attribute, uint32_t* value) {
    *attribute = CONST_ATTRIBUTES;
    *value = 0;
    if (pvpItem >= ITEM_PVP_ITEM_COUNT)
        return 0;
    const ConstPvpItemRow* row = ConstItemPvpGetItem(pvpItem);
    // A requirement ends the search with 1, whereas an attribute code only fills the outputs and
    // the search goes on. Attribute 5 with 1 followed by requirement 5 with 9 gives 5, 9 and 1;
    // the attribute alone gives 5, 1 and 0.
    for (unsigned i = 0; i < row->codeCount && row->codes[i] < ITEM_CODE_TERMINATOR; ++i) {
        const uint32_t code = row->codes[i];
        const uint32_t modifier = ItemCodeModifier(code);
        if (modifier != ITEM_MOD_REQUIREMENT && modifier != ITEM_MOD_ATTRIBUTE)
            continue;
        *attribute = ItemCodeArg(code);
        *value = ItemCodeLow(code);
        if (modifier == ITEM_MOD_REQUIREMENT)
            return 1;
    }
    return 0;
}

uint32_t ItemCliGetBookValue(uint32_t item) {
    return ModValue(item, ITEM_MOD_BOOK_VALUE, 0);
}

int ItemCliCanEquip(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    if (!item || !item->data.type || !ItemNameGetTypeEquipMask(item->data.type))
        return 0;
    // An item in no bag can be equipped; only one lying in the auxiliary bag slot is turned down.
    return !(item->holding && item->holding->bagSlot == ITEM_BAG_SLOT_AUX);
}

uint32_t ItemCliGetEquipMask(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    return item ? ItemNameGetTypeEquipMask(item->data.type) : 0;
}

int ItemCliCanApplyComponent(uint32_t baseId, uint32_t componentId) {
    const ItemCliItem* base = ItemCliFindDetailed(baseId);
    const ItemCliItem* component = ItemCliFindDetailed(componentId);
    if (!base || !component || component->data.type != ITEM_TYPE_COMPONENT)
        return 0;
    // A component without a profession fits any base; otherwise the two must be the same.
    if (component->profession != ITEM_PROFESSION_NONE && component->profession != base->profession)
        return 0;
    if (!ItemNameTypeAccepts(component->data.flags, base->data.type, base->data.flags, true))
        return 0;
    // At least one target type code must match the base item, so a component carrying none can
    // never be applied. Codes from the terminator on are not looked at.
    for (uint32_t code : component->codes) {
        if (code >= ITEM_CODE_TERMINATOR)
            break;
        if (ItemCodeModifier(code) == ITEM_MOD_TARGET_TYPE &&
            ItemNameTypeMatches(ItemCodeArg(code), base->data.type))
            return 1;
    }
    return 0;
}

const char16_t* ItemCliGetItemName(uint32_t id, uint32_t flags, uint32_t quantity) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    if (!item)
        return nullptr;
    const uint32_t stored = ITEM_NAME_REQ_COLOR | ITEM_NAME_REQ_QUANTITY_NAME;
    // The stored name has both of these parts in it, so a request lacking either, or giving its
    // own quantity, has to be composed.
    if ((flags & stored) == stored && !quantity)
        return Stored(item->composedName);
    const Composed composed = Compose(item, flags, quantity, 0);
    return flags & ITEM_NAME_REQ_QUANTITY_NAME ? composed.name : composed.single;
}

void ItemCliFormatItemText(uint32_t id, uint32_t flags, uint32_t quantity, uint32_t extra,
                           const char16_t** name, const char16_t** description) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    const char16_t* outName = nullptr;
    const char16_t* outDescription = nullptr;
    // The mask leaves the choice of name open, which is why either stored name can answer here.
    if (item && (flags & STORED_TEXT_FLAGS) == STORED_TEXT_FLAGS && !quantity) {
        outName =
            Stored(flags & ITEM_NAME_REQ_QUANTITY_NAME ? item->composedName : item->singleName);
        outDescription = Stored(item->description);
    } else if (item) {
        const Composed composed = Compose(item, flags, quantity, extra);
        outName = flags & ITEM_NAME_REQ_QUANTITY_NAME ? composed.name : composed.single;
        outDescription = composed.description;
    }
    if (name)
        *name = outName;
    // The extras go onto stored and composed descriptions alike. An unknown item gives null in
    // both outputs.
    if (description)
        *description = item ? DescriptionExtras(item, flags, outDescription) : nullptr;
}

void ItemCliFormatItemTextQty(uint32_t item, uint32_t flags, uint32_t quantity,
                              const char16_t** name, const char16_t** description) {
    ItemCliFormatItemText(item, flags, quantity, 0, name, description);
}

const char16_t* ItemCliGetItemDescription(uint32_t id, uint32_t flags, uint32_t extra) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    if (!item)
        return nullptr;
    // The stored text was composed with no extra value, so a nonzero extra always means composing
    // again.
    const char16_t* description =
        !extra && (flags & STORED_DESCRIPTION_FLAGS) == STORED_DESCRIPTION_FLAGS
            ? Stored(item->description)
            : Compose(item, flags, 0, extra).description;
    return DescriptionExtras(item, flags, description);
}

const char16_t* ItemCliFormatGold(uint32_t amount, int longForm) {
    return ItemNameFormatGold(amount, longForm != 0);
}

void ItemCliFormatPvpItemName(uint32_t pvpItem, uint32_t flags, const char16_t** name,
                              const char16_t** description) {
    // The caller must pass a valid index; ItemCliGetPvpItemRequirement, in contrast, accepts any
    // number and returns 0.
    ASSERTMSG(pvpItem < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    const ConstPvpItemRow* row = ConstItemPvpGetItem(pvpItem);
    ComposeRow(row->name, row->type, row->flags, flags, row->codeCount, row->codes, name,
               description);
}

void ItemCliFormatPvpUnlockName(uint32_t unlock, uint32_t flags, unsigned codeCount,
                                const uint32_t codes[], const char16_t** name,
                                const char16_t** description) {
    ASSERTMSG(unlock < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(unlock);
    // The caller supplies the codes, the row gives only the name and flags, and the type is always
    // that of a component.
    ComposeRow(row->name, ITEM_TYPE_COMPONENT, row->flags, flags, codeCount, codes, name,
               description);
}
