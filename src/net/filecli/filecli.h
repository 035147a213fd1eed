// The file client: fetches the archive files that the local data archive lacks or holds in
// an outdated version. Callers name base ids; a request becomes a task whose base ids are
// expanded through the dependency table into files, which are requested from the current
// file server, checked, expanded and written into the archive in the background. A task
// completes when every one of its files is current in the archive.
#pragma once

#include "base/rtl/array.h"
#include "net/filecli/fcsrv.h"

#include <cstdint>

class ExeArchive;

constexpr unsigned FILECLI_NUM_PRIORITY = 3;
constexpr uint32_t FILECLI_BASE_DEP_TABLE = 4097;
constexpr uint32_t FILECLI_BASE_PROGRAM = 4102;

// FileCliRequest flags beside the priority in bits 0-1.
constexpr unsigned FILECLI_FLAG_NO_DEPENDENCIES = 0x20;
constexpr unsigned FILECLI_FLAG_ALL = 0x40; // every file of the dependency table

// FileCliSetMode word.
constexpr uint32_t FILECLI_MODE_FLOOR_MASK = 3;         // the archive worker's priority floor
constexpr uint32_t FILECLI_MODE_DEFER = 0x40000000;     // heavy expansion waits, slices
constexpr uint32_t FILECLI_MODE_TRANSFER1 = 0x80000000; // the short-turnaround transfer mode

struct FileCliProgress {
    uint32_t fileReceived;   // bytes of the file in progress
    uint32_t fileCompressed; // its compressedBytes
    uint32_t downloadIndex;  // files received or found pending in the archive
    uint32_t skipped;        // of those, files that needed no download
    uint32_t bloatIndex;     // files finished
    uint32_t totalFileCount;
    uint32_t totalReceived; // file-data bytes since start
    uint32_t waiting;       // 1 while a task waits for the dependency table or the server
};

// How received files are turned into the engine's form: the download module's type
// expander. Without one, files are stored as received.
struct FcBloatOps {
    unsigned (*classify)(uint32_t bytes,
                         const uint8_t* data); // FC class bits: 1 game thread, 2 heavy
    // One expansion, or one slice of it when sliced; *job holds a running sliced expansion
    // (null once it ended). *error 1: the file is corrupt. newBytes left empty: store as is.
    void (*bloat)(uint32_t fileId, uint32_t bytes, const uint8_t* data, uint32_t* error,
                  TArray<uint8_t>* newBytes, void** job, bool sliced);
};

// clang-format off
void     FileCliStart(ExeArchive* archive, unsigned hostFlags, const FcBloatOps* bloat); // bloat may be null
void     FileCliStop();
uint32_t FileCliRequest(const uint32_t* baseIds, unsigned count, unsigned flags); // the task's sequence
uint32_t FileCliRequestProgram();              // the program file named by the server
void     FileCliCancelTask(uint32_t sequence);
// Cancels the program's task and deletes every stream its download wrote, once the writer
// has let go of them (a refused or unchecked program leaves nothing behind).
void     FileCliDiscardProgram(uint32_t sequence);
unsigned FileCliGetTaskState(uint32_t sequence); // FILECLI_STATE_*; 0: the first task
unsigned FileCliGetProgress(FileCliProgress* progress);
unsigned FileCliGetProgramFileId(uint32_t* fileId);
void     FileCliSetMode(uint32_t flags);
bool     FileCliUpdate();                      // the game thread's share of the archive work
// clang-format on
