/*
 * Answers composite calls in two ways. Calls that would create or change a composite build
 * nothing: creation gives a null handle, a null model and scale 1, and the setters leave the
 * composite alone. Queries by id do look into the composite data, taking the record or list from
 * the data layer and treating an id without a record as neither an item nor a match.
 */
#include "hv/composite/cpsapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/composite/data/cpsdata.h"

void CpsStartup() {
    // No composite data exists yet.
}

void CpsShutdown() {
    // Nothing was loaded.
}

HandleRec* CompositeSetDefault(HandleRec* composite) {
    (void)composite;
    return nullptr;
}

HandleRec* CompositePlayerCreate(uint32_t creationFlags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HandleRec** model, float* scale) {
    (void)creationFlags, (void)resolution, (void)appearance, (void)position;
    static bool s_said = false;
    if (!s_said) {
        // Only the first call logs, so repeated creation does not flood the log.
        s_said = true;
        LogMsgA(1, "Composites: player composites are not available yet.");
    }
    // Both optional outputs are written although nothing is made, so a caller that goes on never
    // reads an unset value.
    if (model)
        *model = nullptr;
    if (scale)
        *scale = 1.0f;
    return nullptr;
}

int CompositeSetAppearance(HandleRec* composite, uint32_t appearance, float* scale) {
    (void)composite, (void)appearance;
    if (scale)
        *scale = 1.0f;
    return 0;
}

void CompositeSetSlotItem(HandleRec* composite, uint32_t slot, uint32_t item, uint16_t dye) {
    (void)composite, (void)slot, (void)item, (void)dye;
}

const uint16_t* CompositeDataGetIds(unsigned type, unsigned race, unsigned profession,
                                    unsigned* count) {
    ASSERT(count);
    // Professions and types reach here from appearance bits a server sent: a value outside
    // the file's lists has none.
    if (type >= COMPOSITE_LIST_TYPES || profession >= COMPOSITE_PROFESSIONS) {
        *count = 0;
        return nullptr;
    }
    return CompositeDataGetList(type, race, profession, count);
}

unsigned CompositeDataGetType(uint32_t id) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    return record ? CompositeRecordType(*record) : COMPOSITE_TYPE_NONE;
}

bool CompositeDataIsItem(uint32_t id) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    // The record is tested first, so an unknown id gives false and is not dereferenced.
    return record && CompositeRecordType(*record) >= COMPOSITE_TYPE_FIRST_ITEM;
}

bool CompositeDataHasKind(uint32_t id, unsigned profession, unsigned type) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    return record && CompositeRecordType(*record) == type &&
           CompositeRecordProfession(*record) == profession;
}
