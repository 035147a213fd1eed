#include "hv/const/consttxt.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <atomic>

namespace {

std::atomic<unsigned> s_language{0};

} // namespace

void ConstTxtEmbSetLanguage(unsigned language) {
    ASSERTMSG(language < CONST_TXT_LANGUAGES, "language < LANGUAGES");
    s_language.store(language, std::memory_order_relaxed);
}

unsigned ConstTxtEmbGetLanguage() {
    return s_language.load(std::memory_order_relaxed);
}

const char* ConstTxtEmbGet(unsigned index) {
    ASSERTMSG(index < CONST_TXT_EMB_COUNT, "index < arrsize(s_embeddedText)");
    // No text table yet.
    return "";
}

const void* ConstTxtGetStringSecurity() {
    return nullptr;
}
