#include "hv/ui/char/uichapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"

void UiCharRecordGetName(const uint8_t* record, char16_t name[UI_CHAR_NAME_CHARS + 1]) {
    ASSERTMSG(record && name, "record");
    for (unsigned i = 0; i < UI_CHAR_NAME_CHARS; ++i)
        name[i] = char16_t(LoadU16(record + UI_CHAR_RECORD_NAME + 2 * i));
    name[UI_CHAR_NAME_CHARS] = 0;
}
