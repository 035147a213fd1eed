/*
 * Passes character-record packing and unpacking straight to CharRecordPack and CharRecordUnpack,
 * handing back the latter's result unchanged.
 */
#include "hv/mission/cli/mscliapi.h"

void MissionCliPackCharRecord(const CharRecord& record, TArray<uint8_t>* bytes) {
    CharRecordPack(record, bytes);
}

int MissionCliUnpackCharRecord(unsigned count, const uint8_t* bytes, CharRecord* record,
                               bool* converted) {
    return CharRecordUnpack(count, bytes, record, converted);
}
