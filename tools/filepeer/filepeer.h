// A loopback file server: answers the client's hello with its server information, serves
// the files it holds (compressed, stored, or as deltas against the version the client
// names), sends as much data as the client's window allows before waiting for an
// acknowledgement, and answers a cancel with the file after which it dropped the rest.
// Each accepted connection runs on its own thread. Switches make it misbehave.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct FilePeer;

enum FilePeerFault {
    FILEPEER_FAULT_NONE,
    FILEPEER_FAULT_CORRUPT,      // the fault file's check value is wrong, faultCount times
    FILEPEER_FAULT_BAD_SEQUENCE, // the server information carries a sequence byte of 0x33
    FILEPEER_FAULT_UNASKED,      // after a file, one that nobody asked for
    FILEPEER_FAULT_DUPLICATE,    // a file is sent twice
    FILEPEER_FAULT_HEADER,       // a header announces more data than output
    FILEPEER_FAULT_HOLD,         // the fault file's requests wait until FilePeerRelease
};

struct FilePeerConfig {
    uint16_t port = 0; // 0: any free port
    uint32_t depTableFileId = 0;
    uint32_t programFileId = 381384;
    bool compress = true;       // else every file is sent stored
    unsigned chunkBytes = 1456; // file data per packet, 1 to 32768
    FilePeerFault fault = FILEPEER_FAULT_NONE;
    uint32_t faultFileId = 0; // the file the fault concerns; 0: the first served
    unsigned faultCount = 1;  // misbehaviours over all connections
};

struct FilePeerRequest {
    uint32_t fileId;
    uint32_t haveFileId;
};

// clang-format off
FilePeer* FilePeerStart(const FilePeerConfig& config); // null when it cannot listen
uint16_t  FilePeerGetPort(const FilePeer* peer);
void      FilePeerStop(FilePeer* peer);
void      FilePeerAddFile(FilePeer* peer, uint32_t fileId, const std::vector<uint8_t>& content);
// One file under every id of firstId..lastId, kept once.
void      FilePeerAddFiles(FilePeer* peer, uint32_t firstId, uint32_t lastId, const std::vector<uint8_t>& content);
void      FilePeerRelease(FilePeer* peer);        // held requests are served
std::vector<FilePeerRequest> FilePeerRequests(const FilePeer* peer); // every request, in order
unsigned  FilePeerCancels(const FilePeer* peer);  // cancel packets received
unsigned  FilePeerSessions(const FilePeer* peer); // connections accepted
unsigned  FilePeerFilesSent(const FilePeer* peer);
// clang-format on

// Owns a started peer and stops it when it goes, on every path out of a test.
struct FilePeerStopper {
    void operator()(FilePeer* peer) const { FilePeerStop(peer); }
};
using FilePeerPtr = std::unique_ptr<FilePeer, FilePeerStopper>;

// Content for tests and the command: a dependency-table file of {file id, base id,
// dependencies} records, and a file of the given size, compressible (repeating text) or not.
struct FilePeerDep {
    uint32_t fileId;
    uint32_t baseId;
    std::vector<uint32_t> deps;
};
std::vector<uint8_t> FilePeerDepTable(const std::vector<FilePeerDep>& records);
std::vector<uint8_t> FilePeerContent(uint32_t seed, unsigned bytes, bool compressible);
// The client's profile (archive file 1, UTF-16) naming the peer's port as its "ClientPort".
std::vector<uint8_t> FilePeerPortProfile(uint16_t port);
// Serves every stored file of a data archive (a host path) under each id naming it, each its
// own base id, adding their records to the table; false when the archive cannot be read.
bool FilePeerServeArchive(FilePeer* peer, const char* path, std::vector<FilePeerDep>* table);
