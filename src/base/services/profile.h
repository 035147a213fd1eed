// Profiles: the program's settings files. UTF-16 text with a byte-order mark, in [sections]
// of key=value,value lines; section and key names compare with A-Z folded. Files added to a
// profile are parsed on its next use, in the order added; later files add to and override
// what earlier ones set. Numbers are parsed on each read, with a logged warning for
// malformed text. Returned names and values belong to the profile and stay valid until it
// changes or dies. Values are saved unquoted, so a value with a separator, a line break or
// blanks at either end does not come back the same.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

using HProfile = HandleRec*;         // kind "HProfile", access key 0
using HProfSectionEnum = HandleRec*; // kind "HProfSectionEnum", access key 0
using HProfKeyEnum = HandleRec*;     // kind "HProfKeyEnum", access key 0

// clang-format off

// A null profile, section or key is a contract violation. Paths take archive ids as well.
HProfile ProfileCreate();                                                // new and empty
bool ProfileAddFile(HProfile profile, const char16_t path[]);            // false: cannot be opened
const char16_t* ProfileGetString(HProfile profile, const char16_t section[], const char16_t key[],
                                 const char16_t* defaultValue, unsigned valueNum); // default when absent or empty
int32_t ProfileGetInt(HProfile profile, const char16_t section[], const char16_t key[],
                      int32_t defaultValue, unsigned valueNum);          // automatic base
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t section[], const char16_t key[],
                            uint32_t defaultValue, unsigned valueNum);   // automatic base
float ProfileGetFloat(HProfile profile, const char16_t section[], const char16_t key[],
                      float defaultValue, unsigned valueNum);
void ProfileSetString(HProfile profile, const char16_t section[], const char16_t key[],
                      const char16_t* value, unsigned valueNum);         // null: no value
void ProfileSetUnsigned(HProfile profile, const char16_t section[], const char16_t key[],
                        uint32_t value, unsigned valueNum);              // written as "%u"
bool ProfileSave(HProfile profile, const char16_t path[]);               // false: not opened or not written

// Enumerators keep their profile alive; close them with HandleClose.
HProfSectionEnum ProfileSectionEnumOpen(HProfile profile);               // every section, in order
const char16_t* ProfileSectionEnumNext(HProfSectionEnum sectionEnum);    // null at the end
HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t section[]); // empty when absent
const char16_t* ProfileKeyEnumNext(HProfKeyEnum keyEnum);                // null at the end

// clang-format on
