#include "hv/ui/uimarkup.h"

#include <string>

#include "base/os/win32/exe/errdump/errapi.h"

std::u16string UiMarkupLiteral(const char16_t* text) {
    ASSERTMSG(text, "text");
    const std::u16string plain(text);
    if (plain.find(u'<') == std::u16string::npos)
        return plain;
    // The quote range counts units; its own tag is never part of the text.
    const std::string count = std::to_string(plain.size());
    return u"<quote=" + std::u16string(count.begin(), count.end()) + u">" + plain;
}
