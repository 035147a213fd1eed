/*
 * Serves two sets of language data: the archive paths of the text files, and the short built-in
 * texts for the installer, download and error windows. The path table is built on first use and
 * read by the language its caller passes. The short texts use the stored language instead: it is
 * checked against the system's code page group, which yields a column, and the lookup tries the
 * translations for that column before the English text.
 */
#include "hv/const/consttxt.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oslocale.h"
#include "hv/const/constcontent.h"

#include <atomic>

namespace {

// Starts as English. Relaxed order is enough, since the number stands alone and no other data is
// handed over with it.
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
    /* 27 */ "Halvorn",
    /* 28 */ "&Location",
    /* 29 */ "&Folders",
    /* 30 */ "Select installation folder",
    /* 31 */ "Invalid folder name",
    /* 32 */ "Error: unable to create folder.",
    /* 33 */ "OK",
    /* 34 */ "Cancel",
    /* 35 */ "C:\\Program Files",
    /* 36 */ "Halvorn Web Site",
    /* 37 */ "Tolvanor Support",
    /* 38 */ "https://www.halvorn.example/",
    /* 39 */ "https://support.tolvanor.example/",
    /* 40 */
    "Not Enough Disk Space\n\nHalvorn needs %u MB of free disk space to install, but only %u MB "
    "are available. Please free some disk space and try again.",
    /* 41 */ "Uninstall Successful",
    /* 42 */ "&Send Error Report",
    /* 43 */ "&Don't Send",
    /* 44 */
    "Halvorn has encountered a problem and needs to close. A report of the problem has been "
    "created; sending it helps Tolvanor correct the problem. The report is treated as "
    "confidential.",
    /* 45 */
    "If you include your email address, Tolvanor may contact you about this problem. It will "
    "not be used for any other purpose.",
    /* 46 */ "Please describe what you were doing when the problem occurred:",
    /* 47 */ "&Include email reply address",
    /* 48 */ "Thank you. The error report has been sent.",
    /* 49 */ "The error report could not be sent.",
    /* 50 */ "Cancel send:%u",
    /* 51 */ "Sho&w details >>",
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
    /* 61 */ "Gathering adapter settings",
    /* 62 */ "Detecting network connections",
    /* 63 */ "Discovering external address",
    /* 64 */ "Checking server connectivity",
    /* 65 */ "Tracing network routes",
    /* 66 */ "Running DirectX diagnostic",
    /* 67 */ "Testing",
    /* 68 */ "Complete",
    /* 69 */ "&Cancel",
    /* 70 */ "Canceling",
    /* 71 */ "&View results",
};

// The row pointers refer to the paths of the same object, so a copy of the table would still point
// into the first one. Keep it in one place.
struct FileIdTable {
    const char16_t* rows[CONST_TEXT_LANGUAGE_ROWS][CONST_TEXT_FILES];
    char16_t paths[CONST_TEXT_LANGUAGE_ROWS][CONST_TEXT_FILES][FILE_ID_PATH_CHARS];
};

// Built on first use: the rows point into the path store beside them.
FileIdTable* BuildFileIdTable() {
    // Static storage keeps the rows and paths valid until the program ends, so callers may hold on
    // to the pointers.
    static FileIdTable table;
    for (unsigned language = 0; language < CONST_TEXT_LANGUAGE_ROWS; ++language) {
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file) {
            const uint32_t id = ConstTextFileId(language, file);
            table.rows[language][file] = nullptr;
            // An id of 0 means that the language has no such file. Its entry stays null, and users
            // of a row have to allow for gaps.
            if (!id)
                continue;
            FileIdToPath(id, table.paths[language][file]);
            table.rows[language][file] = table.paths[language][file];
        }
    }
    return &table;
}

// Translations of the short texts; a text without one shows in English.
struct Translation {
    // The index of the text in s_english, so moving an English entry means changing the keys here
    // as well.
    uint8_t key;
    // The column number, 1 to 10; column 0 is English and is not looked up here.
    uint8_t language;
    // UTF-8. A translation of a text with %u or %S needs the same conversions in the same order,
    // because the caller supplies arguments by the English text.
    const char* text;
};
// Lookup scans from the top and takes the first match, so the order is free but a second entry for
// the same key and language would never show. Some literals are split after an escape because \x
// takes in each hex digit that follows: in the German entry for key 56, the c of the next part
// would otherwise be read as part of \xB6.
const Translation s_translations[] = {
    {13, 2, "OK"},
    {13, 3, "OK"},
    {13, 4, "OK"},
    {13, 5, "Aceptar"},
    {13, 9, "OK"},
    {13, 10, "\xD0\x9E\xD0\x9A"},
    {34, 2, "Annuler"},
    {34, 3, "Abbrechen"},
    {34, 4, "Annulla"},
    {34, 5, "Cancelar"},
    {34, 9, "Anuluj"},
    {34, 10, "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0"},
    {34, 1, "\xEC\xB7\xA8\xEC\x86\x8C"},
    {34, 8, "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"},
    {34, 6, "\xE5\x8F\x96\xE6\xB6\x88"},
    {34, 7, "\xE5\x8F\x96\xE6\xB6\x88"},
    {53, 2, "Oui"},
    {53, 3, "Ja"},
    {53, 4, "S\xC3\xAC"},
    {53, 5, "S\xC3\xAD"},
    {53, 9, "Tak"},
    {53, 10, "\xD0\x94\xD0\xB0"},
    {53, 1, "\xEC\x98\x88"},
    {53, 8, "\xE3\x81\xAF\xE3\x81\x84"},
    {53, 6, "\xE6\x98\xAF"},
    {53, 7, "\xE6\x98\xAF"},
    {54, 2, "Non"},
    {54, 3, "Nein"},
    {54, 4, "No"},
    {54, 5, "No"},
    {54, 9, "Nie"},
    {54, 10, "\xD0\x9D\xD0\xB5\xD1\x82"},
    {54, 1, "\xEC\x95\x84\xEB\x8B\x88\xEC\x98\xA4"},
    {54, 8, "\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88"},
    {54, 6, "\xE5\x90\xA6"},
    {54, 7, "\xE5\x90\xA6"},
    {56, 2, "Voulez-vous continuer ?"},
    {56, 3,
     "M\xC3\xB6"
     "chten Sie fortfahren?"},
    {56, 4, "Continuare?"},
    {56, 5,
     "\xC2\xBF"
     "Desea continuar?"},
    {56, 9, "Czy chcesz kontynuowa\xC4\x87?"},
    {20, 2, "Chargement"},
    {20, 3, "Laden"},
    {20, 4, "Caricamento"},
    {20, 5, "Cargando"},
    {20, 9, "Wczytywanie"},
    {21, 2,
     "\xC3\x89"
     "chec du t\xC3\xA9l\xC3\xA9"
     "chargement !"},
    {21, 3, "Download fehlgeschlagen!"},
    {21, 4, "Download non riuscito!"},
    {21, 5,
     "\xC2\xA1"
     "Error de descarga!"},
    {21, 9, "Pobieranie nie powiod\xC5\x82o si\xC4\x99!"},
    {41, 2, "D\xC3\xA9sinstallation r\xC3\xA9ussie"},
    {41, 3, "Deinstallation erfolgreich"},
    {41, 4, "Disinstallazione riuscita"},
    {41, 5, "Desinstalaci\xC3\xB3n correcta"},
    {41, 9, "Odinstalowano pomy\xC5\x9Blnie"},
};

} // namespace

// The returned row has CONST_TEXT_FILES entries, some of which may be null, and belongs to the
// shared table. The caller must not free it.
const char16_t* const* ConstTextGetFileIds(unsigned language) {
    ASSERTMSG(language < CONST_TEXT_LANGUAGE_ROWS, "index < arrsize(s_fileId)");
    // The first call builds the rows for all languages at once; the language runtime makes
    // concurrent first calls wait for that one build.
    static FileIdTable* table = BuildFileIdTable();
    return table->rows[language];
}

void ConstTxtEmbSetLanguage(unsigned language) {
    // The check here keeps the stored value in range, so ConstTxtEmbColumn can return it as a
    // column without checking it again.
    ASSERTMSG(language < CONST_TXT_LANGUAGES, "language < LANGUAGES");
    s_language.store(language, std::memory_order_relaxed);
}

unsigned ConstTxtEmbGetLanguage() {
    return s_language.load(std::memory_order_relaxed);
}

// Returns either the language itself or 0 for English. Language 3 with group 1 gives 3, while
// language 10 with group 1 gives 0, because that language is accepted with group 7 alone.
unsigned ConstTxtEmbColumn(unsigned codePageGroup, unsigned language) {
    // A language shows only where the code page can draw its script.
    switch (codePageGroup) {
    case 1:
        // The one group shared by several languages, 2 to 5; each of the others admits a single
        // language.
        return language >= 2 && language <= 5 ? language : 0;
    case 2:
        return language == 1 ? 1 : 0;
    case 3:
        return language == 6 ? 6 : 0;
    case 4:
        return language == 7 ? 7 : 0;
    case 5:
        return language == 8 ? 8 : 0;
    case 6:
        return language == 9 ? 9 : 0;
    case 7:
        return language == 10 ? 10 : 0;
    default:
        // An unlisted group gets English, whatever language is set.
        return 0;
    }
}

// Takes the column as given, without regard to the code page, so a caller can ask for a text in a
// chosen language. The result is a string literal that stays valid and must not be changed or
// freed.
const char* ConstTxtEmbGetIn(unsigned key, unsigned column) {
    ASSERTMSG(key < CONST_TXT_EMB_COUNT, "textEmb < TEXTEMBS");
    ASSERTMSG(column < CONST_TXT_LANGUAGES, "language < LANGUAGES");
    // English has no entries in the translation list, so column 0 goes straight to the table
    // below.
    if (column) {
        for (const Translation& t : s_translations)
            if (t.key == key && t.language == column)
                return t.text;
    }
    // Reached for English and for texts without a translation: key 56 in column 10 has no entry
    // and shows "Do you want to continue?".
    return s_english[key];
}

// The column is worked out anew on each call, so a language change shows at the next call, while
// pointers fetched earlier keep the old text. With language 5 and code page group 1, key 34 gives
// "Cancelar"; with group 2 it gives "Cancel".
const char* ConstTxtEmbGet(unsigned key) {
    return ConstTxtEmbGetIn(key, ConstTxtEmbColumn(OsGetCodePageGroup(), ConstTxtEmbGetLanguage()));
}
