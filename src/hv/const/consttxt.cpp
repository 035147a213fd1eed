#include "hv/const/consttxt.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exe/fileapi.h"
#include "hv/const/constcontent.h"

#include <atomic>

namespace {

std::atomic<unsigned> s_language{0};

// English column; rows the constants table fills later stay empty. Every language falls
// back to English until the other columns exist.
const char* const s_english[CONST_TXT_EMB_COUNT] = {
    /* 0 */ "Halvorn is currently installed at this location:",
    /* 1 */ "What would you like to do?",
    /* 2 */ "Internet Cafe Setup",
    /* 3 */ "> Run Halvorn from its current location",
    /* 4 */ "> Reinstall Halvorn to its current location",
    /* 5 */ "> Uninstall Halvorn",
    /* 6 */ "> Patch Halvorn",
    /* 7 */ "Repairing data archive...",
    /* 8 */
    "Unable To Connect\n\nHalvorn is unable to connect to the Tolvanor network. Please verify "
    "that your Internet connection is working, or try again in a few minutes.",
    /* 9 */
    "Unable To Install\n\nThe installer could not write Halvorn to the specified directory. "
    "Please check that you have administrative access, that you have permission to install "
    "programs in the specified directory, and that there is sufficient space available on the "
    "drive.",
    /* 10 */
    "Unable To Open Archive File\n\nHalvorn is unable to access its archive file %S. Please "
    "verify that this file is accessible and writeable, and that no other program is currently "
    "using it.",
    /* 11 */
    "Already Running\n\nHalvorn is unable to start because another copy is already running on "
    "this computer, or because the application has insufficient rights to successfully detect "
    "whether another copy is already running on this computer.",
    /* 12 */ "Change...",
    /* 13 */ "OK",
    /* 14 */ "Connecting to Tolvanor",
    /* 15 */ "Connecting to Tolvanor...",
    /* 16 */ "Downloading...",
    /* 17 */ "Downloading %u.%uMB (%uKB/sec)",
    /* 18 */ "Downloading %uKB (%uKB/sec)",
    /* 19 */ "Decompressing",
    /* 20 */ "Loading",
    /* 21 */ "Download failed!",
    /* 22 */ "%u file remaining",
    /* 23 */ "%u files remaining",
    /* 24 */ "Installing data archive...",
    /* 25 */ "Please insert disc %u.",
    /* 26 */ "Disable virus scanner if you experience installation issues.",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    /* 52 */ "Halvorn",
    /* 53 */ "Yes",
    /* 54 */ "No",
    /* 55 */ "OK",
    /* 56 */ "Do you want to continue?",
    /* 57 */
    "Unsupported Video Card\n\nHalvorn does not support the video card in this computer. "
    "Please check the game's requirements and install a supported video card.",
    /* 58 */
    "Graphics Driver Failure\n\nThe graphics driver stopped responding. Please install the "
    "latest driver for your video card and start Halvorn again.",
    /* 59 */
    "Unable To Initialize 3D Output\n\nHalvorn could not start 3D output on this computer. "
    "Please check that your video card and its driver support 3D acceleration.",
    /* 60 */
    "Unable To Revert Video Settings\n\nHalvorn could not restore your previous display "
    "settings. Please set your display resolution again in the system settings.",
};

struct FileIdTable {
    const char16_t* rows[CONST_TEXT_LANGUAGE_ROWS][CONST_TEXT_FILES];
    char16_t paths[CONST_TEXT_LANGUAGE_ROWS][CONST_TEXT_FILES][FILE_ID_PATH_CHARS];
};

// Built on first use: the rows point into the path store beside them.
FileIdTable* BuildFileIdTable() {
    static FileIdTable table;
    for (unsigned language = 0; language < CONST_TEXT_LANGUAGE_ROWS; ++language) {
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file) {
            const uint32_t id = ConstTextFileId(language, file);
            table.rows[language][file] = nullptr;
            if (!id)
                continue;
            FileIdToPath(id, table.paths[language][file]);
            table.rows[language][file] = table.paths[language][file];
        }
    }
    return &table;
}

} // namespace

const char16_t* const* ConstTextGetFileIds(unsigned language) {
    ASSERTMSG(language < CONST_TEXT_LANGUAGE_ROWS, "index < arrsize(s_fileId)");
    static FileIdTable* table = BuildFileIdTable();
    return table->rows[language];
}

void ConstTxtEmbSetLanguage(unsigned language) {
    ASSERTMSG(language < CONST_TXT_LANGUAGES, "language < LANGUAGES");
    s_language.store(language, std::memory_order_relaxed);
}

unsigned ConstTxtEmbGetLanguage() {
    return s_language.load(std::memory_order_relaxed);
}

const char* ConstTxtEmbGet(unsigned index) {
    ASSERTMSG(index < CONST_TXT_EMB_COUNT, "index < arrsize(s_embeddedText)");
    const char* text = s_english[index];
    return text ? text : "";
}

const void* ConstTxtGetStringSecurity() {
    return nullptr;
}
