// The file dependency table: for every base id the file id of its current version and the
// base ids it needs first. Loaded once per run from the servers' table file; requests are
// expanded through it into an ordered list, dependencies first, each base id once.
// The table is outside data: a malformed file is refused whole and leaves the table as it
// was, and missing or cyclic dependencies are logged and left out, never fatal.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// Answers of FcDepLoad and FcDepParse.
enum {
    FCDEP_OK = 0,
    FCDEP_ERR_SHORT = 1,     // under 4 bytes, or a record starting with under 8 left
    FCDEP_ERR_HEADER = 2,    // first word not 0
    FCDEP_ERR_FILE_ID = 3,   // file id 0 or with bit 31 set
    FCDEP_ERR_BASE_ID = 4,   // base id 0 or with bit 31 set
    FCDEP_ERR_UNENDED = 5,   // a record without its ending 0
    FCDEP_ERR_DUPLICATE = 6, // a base id listed twice
};

// {file id, base id}: the currency between the table and its callers.
struct FcDepPair {
    uint32_t fileId;
    uint32_t baseId;
};

struct FcDepExpandState;

unsigned FcDepLoad(unsigned bytes, const void* data); // error code; on error nothing is added
void FcDepAdd(uint32_t baseId, uint32_t fileId, unsigned depCount,
              const uint32_t deps[]); // a base id already present is fatal
void FcDepClear();                    // empties the table (file client stop)
// Replaces pairs by their expansion: post-order, duplicate-free, unknown base ids dropped.
// noDeps keeps only the requested base ids, in request order. state is made on first use.
void FcDepExpand(TArray<FcDepPair>* pairs, FcDepExpandState** state, bool noDeps);
void FcDepFree(FcDepExpandState* state);     // null allowed
void FcDepListAll(TArray<FcDepPair>* pairs); // appends every entry in load order
unsigned FcDepParse(unsigned bytes, const void* data,
                    TArray<FcDepPair>* pairs); // error code; appends nothing on error
