// The file client's transport: finds the file servers by the twelve "File" host names,
// connects to several, keeps the fastest as the current server and carries the file
// client's traffic over that one connection. One lock, the server lock, guards it; the
// file client is called back with that lock released.
#pragma once

#include "base/rtl/array.h"
#include "net/filecli/fcconn.h"

#include <cstdint>

// Connection states, as FileCliGetTaskState and the progress report answer them.
enum EFileCliState {
    FILECLI_STATE_RESOLVING = 0,       // no server known, lookups pending
    FILECLI_STATE_CONNECTING = 1,      // servers known, none current
    FILECLI_STATE_CONNECTED = 2,       // a current server
    FILECLI_STATE_COMPLETE = 3,        // nothing left to fetch (file client only)
    FILECLI_STATE_CONNECT_FAILURE = 4, // no server known and no lookup pending
};

constexpr unsigned FC_HOST_NAMES = 12;
constexpr unsigned FC_HOST_FLAG_ROOTED = 1; // the "fqdn" switch: names end with "."
constexpr unsigned FC_HOST_FLAG_ALWAYS_INDEX = 2;
constexpr uint16_t FC_DEFAULT_PORT = 6112;
constexpr unsigned FC_PORT_SAVE_TICKS = 17; // the new port is kept about 5 s after a change

class ExeArchive;
struct PropContext;

// The file client's transfer progress words.
struct FcSrvProgress {
    uint32_t fileReceived;   // of the file in progress
    uint32_t fileCompressed; // its compressedBytes
    uint32_t totalReceived;  // since start
};

// clang-format off
void     FcSrvStart(ExeArchive* archive, PropContext* context, unsigned hostFlags); // archive: "ClientPort"
void     FcSrvStop();
unsigned FcSrvGetState();                          // FILECLI_STATE_RESOLVING..CONNECT_FAILURE
void     FcSrvSendRequest(unsigned count, const FcRequestPair pairs[]); // nothing without a current server
void     FcSrvSendCancel();
void     FcSrvSetMode(unsigned mode);              // transfer mode 0 or 1
void     FcSrvSetBusy(bool busy);                  // requests are outstanding
void     FcSrvDropServer();                        // gives up the current server
void     FcSrvGetProgress(FcSrvProgress* progress);
uint16_t FileCliGetClientPort();
// clang-format on

// Implemented by the file client; called without the server lock.
void FileCliOnServer(uint32_t programFileId, uint32_t depTableFileId); // (0, 0): server lost
bool FileCliOnFileReceived(const FcFileHeader& header, TArray<uint8_t>* data); // false: unasked
void FileCliOnCancelled(uint32_t fileId);
