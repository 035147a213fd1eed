// Template storage: the player's skill and equipment templates as code files under the user
// data folder ("Templates/Skills", "Templates/Equipment"), in sub-folders of their own. Every
// folder and template gets an id for the interface; a template's data is read from its file
// on first use.
//
// The rule a reader must know: names come from the player and from the disk, so every name
// is cleaned before it becomes a path and can never leave its type's folder; file and name
// problems come back as error codes, never as assertions.
#pragma once

#include <cstdint>

#include "hv/account/accttemplate.h"

constexpr uint32_t ACCOUNT_TEMPLATE_STORES = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_NAME_CHARS = 260; // cleaned names hold at most 259
constexpr uint32_t ACCOUNT_TEMPLATE_STATE_NONE = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_STATE_LOADING = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_STATE_READY = 2;
constexpr uint32_t UI_MSG_TEMPLATE_ADDED = 0x10000002;   // the data is the template id
constexpr uint32_t UI_MSG_TEMPLATE_REMOVED = 0x10000003; // the data is the template id
constexpr uint32_t UI_MSG_TEMPLATES_READY = 0x10000004;  // the data is the template type
constexpr uint32_t UI_MSG_TEMPLATE_CHANGED = 0x10000005; // the data is the template id

// clang-format off
void     AccountCliTemplateLoadAll(uint32_t type);       // scans the type's folder once
bool     AccountCliTemplateIsReady(uint32_t type);
void     AccountCliTemplateUnload(uint32_t type);        // forgets the type's folders and templates
// The next folder (or template) of the type after the id (0: start) whose path contains the
// filter with no backslash after it: 1 with the id, 0 with id 0 at the end.
int      AccountCliTemplateDirEnum(uint32_t type, const char16_t* filter, uint32_t* dirId);
int      AccountCliTemplateEnum(uint32_t type, const char16_t* filter, uint32_t* templateId);
const char16_t* AccountCliTemplateDirGetPath(uint32_t dirId);
const char16_t* AccountCliTemplateGetName(uint32_t templateId); // after the last backslash
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
void     AccountCliTemplateGetFolder(uint32_t type, char16_t* path, unsigned chars);
// Loads and saves give 1, or 0 with the error code (ACCOUNT_TEMPLATE_ERROR_*); error may be null.
int      AccountCliTemplateSkillLoad(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error);
int      AccountCliTemplateEquipLoad(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error);
int      AccountCliTemplateSkillSave(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataSkill& data, uint32_t* error);
int      AccountCliTemplateEquipSave(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataEquip& data, uint32_t* error);
int      AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, uint32_t* error);
int      AccountCliTemplateDelete(uint32_t templateId, uint32_t* error);
// The cleaned form of a name (see the rule above); false when nothing is left.
bool     AccountCliTemplateCleanName(const char16_t* name, char16_t* dst, unsigned dstChars);
// clang-format on

// Other callers' names for the same operations.
inline void AccountCliTemplateRefresh(uint32_t type) {
    AccountCliTemplateLoadAll(type);
}
inline int AccountCliTemplateGetSkill(uint32_t id, AccountTemplateDataSkill* data,
                                      uint32_t* error) {
    return AccountCliTemplateSkillLoad(id, data, error);
}
inline int AccountCliTemplateGetEquip(uint32_t id, AccountTemplateDataEquip* data,
                                      uint32_t* error) {
    return AccountCliTemplateEquipLoad(id, data, error);
}
inline void AccountCliTemplateGetFolderPath(uint32_t type, char16_t* path, unsigned chars) {
    AccountCliTemplateGetFolder(type, path, chars);
}
