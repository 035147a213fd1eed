// The program's data archive, held by reference count: opened once at start-up and made
// the process's default archive, closed when the last reference goes. The file lives in the
// program folder under the short product name with ".dat".
#pragma once

#include <cstdint>

class ExeArchive;

constexpr unsigned DN_ARCHIVE_OPEN_ATTEMPTS = 10;
constexpr uint32_t DN_ARCHIVE_RETRY_MS = 500;

// What the archive access calls outside itself; tests put their own here.
struct DnArchiveHooks {
    void (*sleep)(uint32_t ms);
    bool (*checkAdmin)();                // may this user change the program folder at all
    void (*showError)(const char* text); // the modal error window
};

// clang-format off
bool         DnArchiveOpen(bool open);  // adds a reference; opens when asked and not yet open; true when open
void         DnArchiveRelease();        // drops one; the last commits and closes
void         DnArchiveSetAutoCommit(bool on); // commits what is pending; then whether changes commit at once
ExeArchive*  DnArchiveGetInterface();   // the open archive object
bool         DnArchiveIsOpen();
uint32_t     DnArchiveGetRefCount();
void         DnError(const char* text); // shows the error window until it is dismissed
void         DnErrorWindow(const char* text);         // the error window itself, until OK or closed
void         DnArchiveOnRepair(uint32_t done, uint32_t total); // repair progress while opening
void         DnArchiveEndRepair();      // closes the repair window, however the open ended
bool         DnArchiveCopyFromDisc();   // content from the installation discs; false when cancelled

void         DnArchiveSetHooks(const DnArchiveHooks* hooks); // null: the real ones
void         DnArchiveSetPath(const char16_t* path);         // tests: in place of the program's; null: back
// clang-format on
