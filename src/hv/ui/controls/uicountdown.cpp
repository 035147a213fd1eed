// Countdown counting and its minutes-and-seconds text.
#include "hv/ui/controls/uicountdown.h"

#include <cmath>
#include <cstdlib>

#include "base/rtl/str.h"
#include "engine/text/textapi.h"

namespace {

// Minutes and seconds are literal parameters already padded to two digits, so the text reads
// "01:05" in every language.
constexpr uint32_t TEXT_COUNTDOWN = 1130;

} // namespace

int UiCountdownAdd(float* count, float seconds) {
    const int32_t before = UiCountdownGet(*count);
    *count += seconds;
    return UiCountdownGet(*count) != before;
}

const char16_t* UiCountdownFormat(float count) {
    const int32_t total = std::abs(UiCountdownGet(count));
    char16_t minutes[12];
    char16_t seconds[12];
    StrPrintf(minutes, 12, u"%02i", int(total / 60));
    StrPrintf(seconds, 12, u"%02i", int(total % 60));
    return TextEncodeParams(TEXT_COUNTDOWN, TEXT_PARAM_STR1, minutes, TEXT_PARAM_STR1 + 1, seconds,
                            0u);
}

int32_t UiCountdownGet(float count) {
    return int32_t(std::floor(count));
}

void UiCountdownSet(float* count, int32_t seconds) {
    *count = float(seconds);
}
