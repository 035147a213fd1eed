#include "engine/text/textapi.h"

void TextSetStringSecurity(uint32_t count, const void* securityBits) {
    (void)count;
    (void)securityBits;
    // Nothing decodes strings yet, so nothing reads the table.
}
