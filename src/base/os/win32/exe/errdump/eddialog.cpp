// The crash report dialog's texts, and the dialog itself. There is no window system in this
// build yet, so the dialog shows nothing: a crash still writes its report and ends.
#include "base/os/win32/exe/errdump/edreport.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/str.h"

namespace {

const char* const DEFAULT_CAPTIONS[ERR_REPORT_CAPTION_COUNT] = {
    "&Send report to Tolvanor",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, "
     "your help can help prevent this error from occurring in the future by reporting the error "
     "to Tolvanor. Please press the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will "
     "not be used for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tolvanor. Your help is appreciated!",
    "An error prevented your email from being sent to Tolvanor!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// Copies set at start-up; null where the default stands.
char* s_captions[ERR_REPORT_CAPTION_COUNT];

} // namespace

void ErrSetLogCaption(unsigned index, const char* text) {
    if (index >= ERR_REPORT_CAPTION_COUNT || !text)
        return;
    char* copy = StrDupA(text);
    MemFree(s_captions[index]);
    s_captions[index] = copy;
}

const char* ErrGetLogCaption(unsigned index) {
    if (index >= ERR_REPORT_CAPTION_COUNT)
        return nullptr;
    return s_captions[index] ? s_captions[index] : DEFAULT_CAPTIONS[index];
}

int ErrShowReportDialog(const char* programFile, const char* kind, const char* sourcePath, int line,
                        unsigned capacity, const char* reportText) {
    (void)programFile;
    (void)kind;
    (void)sourcePath;
    (void)line;
    (void)capacity;
    (void)reportText;
    return 0;
}
