// libFuzzer target for the speech balloons' text cleaning: random UTF-16 (brackets, semicolons
// and tags made likely) at every filter level, shortened or not. The result is never longer
// than the input plus the three dots of a shortened text, and nothing is read past the text.
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "hv/ui/game/agenttext/atmonolog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const unsigned level = data[0] & 3;
    const bool shorten = data[0] & 4;
    static const char16_t LIKELY[] = u"[;]<p>ab";
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | data[i + 1] << 8);
        text.push_back(c & 0x8000 ? LIKELY[c % 8] : c ? c : u'x');
    }
    const size_t before = text.size();
    AtCleanText(&text, level, shorten);
    if (text.size() > before + 3)
        FuzzFail("cleantext_fuzz", "the text grew");
    return 0;
}
