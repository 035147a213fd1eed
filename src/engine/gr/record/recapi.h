// The recording back end: a back end that draws nothing and writes down everything. Put behind
// interface 1 it walks each buffer as a back end must, decodes every record into its fields
// (copying what pointer fields point at, since the memory is the caller's only until the call
// returns), keeps a context per device, answers queries from a profile and can be scripted to
// fail, lose the device or capture without a frame. Each record becomes one stable text line,
// so a frame can be compared with a golden text. Game thread only, like every back end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gr/grddi.h"

// What the recorder reports as its adapter and stores into a new context's metrics.
struct RecProfile {
    uint32_t width = 800;             // metric 10
    uint32_t height = 600;            // metric 11
    uint32_t caps = 0x00C08000;       // metric 19 and the adapter's capability flags
    uint32_t textureMaxCx = 2048;     // metric 23
    uint32_t textureMaxCy = 2048;     // metric 24
    uint32_t videoMemory = 64u << 20; // metric 25
    uint32_t stageRoom = 8;           // stage records offered per material pass
    std::vector<uint32_t> modes = {640, 480, 32, 60, 800, 600, 32, 60}; // w, h, bits, rate
};

struct RecRecord {
    uint32_t deviceId;
    uint32_t type;
    uint32_t bytes;
    DdiResult result;             // the record's own answer, before 2 and 3 count as 0
    std::vector<uint32_t> words;  // the 32-bit fields after the header; pointers as copies below
    std::vector<uint32_t> copied; // what pointer fields pointed at, as 32-bit words
    std::string text;             // the record as one line
};

// clang-format off
void RecStart(const RecProfile& profile);  // behind interface 1, log and contexts empty
void RecStop();                            // interface 1 back to the 3-D back end
DdiResult RecExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first);

void RecSetAnswer(uint32_t type, DdiResult answer); // every later record of the type answers this
void RecClearAnswers();
void RecScriptResetNotice(uint32_t deviceId); // before its next buffer: reset notice, all pending
// The frame a capture reads: pixels of format and dims with a row pitch; null: no frame.
void RecSetCaptureFrame(const void* pixels, uint32_t format, uint32_t width, uint32_t height, uint32_t pitch);
void RecSetCountOnly(bool on);             // count records by type, keep no lines

const std::vector<RecRecord>& RecRecords(); // in execution order
std::string RecText();                      // every line, each ended by a newline
uint32_t RecCount(uint32_t type);           // records of a type since the last clear
uint32_t RecBufferCount();                  // buffers executed since the last clear
void RecClear();                            // forgets records and counts, keeps contexts
bool RecHasContext(uint32_t deviceId);
// clang-format on
