/*
 * Keeps a table of mannequins, dressed models standing at fixed places, and adds the near ones to
 * a draw list. Slots are made on first use and hold a place, a composite and a model. Placing only
 * stores position and facing, and dressing reads them to build the model, so a mannequin is placed
 * before it is dressed, and one moved later is dressed again to turn its model. Shutdown closes
 * the handles and empties the table.
 */
#include "hv/agentview/avmannequin.h"

#include <memory>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/download/downloadapi.h"

namespace {

constexpr uint32_t MISSING_FILES_GROWTH = 64;

std::vector<std::unique_ptr<Mannequin>>& Array() {
    static std::vector<std::unique_ptr<Mannequin>> s_mannequins;
    return s_mannequins;
}

// Nulling both fields makes the collect step skip this mannequin until it is dressed again.
void CloseHandles(Mannequin* m) {
    HandleCloseIfOpen(m->composite);
    HandleCloseIfOpen(m->model);
    m->composite = m->model = nullptr;
}

} // namespace

Mannequin* MannequinGet(uint32_t index) {
    ASSERTMSG(index < MANNEQUINS, "index < 64");
    auto& array = Array();
    // Growth moves only the owning pointers, so a Mannequin* handed out earlier stays valid until
    // shutdown.
    if (array.size() <= index)
        array.resize(size_t(index) + 1);
    if (!array[index])
        array[index] = std::make_unique<Mannequin>();
    return array[index].get();
}

// Null for an index past the table and for a slot skipped by growth; unlike MannequinGet it
// creates nothing.
const Mannequin* MannequinFind(uint32_t index) {
    return index < Array().size() ? Array()[index].get() : nullptr;
}

// Counts empty slots too: a first MannequinGet(5) makes this 6, with 0 to 4 still null.
uint32_t MannequinGetCount() {
    return uint32_t(Array().size());
}

void MannequinPlace(uint32_t index, const float position[3], const float facing[2]) {
    Mannequin* m = MannequinGet(index);
    m->facing[0] = facing[0];
    m->facing[1] = facing[1];
    for (int i = 0; i < 3; ++i)
        m->position[i] = position[i];
}

void MannequinDress(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* files,
                    const uint32_t* dyes, const uint32_t* modes) {
    Mannequin* m = MannequinGet(index);
    // The old handles go first because the creation below overwrites both fields.
    CloseHandles(m);
    float scale = 1;
    m->composite = CompositePlayerCreate(MANNEQUIN_COMPOSITE_KIND, 0, appearance, m->position,
                                         &m->model, &scale);
    for (uint32_t i = 0; i < count; ++i)
        CompositeAddComponentFile(m->composite, files[i], uint16_t(dyes[i]), uint8_t(modes[i]));
    TArray<uint32_t> missing;
    missing.SetGrowChunk(MISSING_FILES_GROWTH);
    CompositeGetMissingFiles(count, files, &missing);
    if (missing.Count())
        DownloadRequestFiles(missing.Count(), missing.Ptr(), MANNEQUIN_DOWNLOAD_FLAGS);
    if (!m->model)
        return;
    const float forward[3] = {m->facing[0], m->facing[1], 0};
    ModelSetPositionAndFacing(m->model, m->position, forward);
    ModelPlaySequenceById(m->model, MANNEQUIN_SEQUENCE_IDLE, 0);
    ModelSetScale(m->model, MANNEQUIN_SCALE);
}

// The slot keeps its position and facing, so it can be dressed again without being placed.
void MannequinClear(uint32_t index) {
    if (index < Array().size() && Array()[index])
        CloseHandles(Array()[index].get());
}

void MannequinCollectModels(const float camera[3], float, TArray<HandleRec*>* drawList) {
    for (auto& m : Array()) {
        if (!m || !m->model)
            continue;
        const float dx = m->position[0] - camera[0], dy = m->position[1] - camera[1],
                    dz = m->position[2] - camera[2];
        // Time 0: the model's own clock is not advanced by this call.
        if (dx * dx + dy * dy + dz * dz < MANNEQUIN_DRAW_RANGE_SQ)
            ModelDraw(m->model, 0, drawList, 0);
    }
}

void MannequinShutdown() {
    for (auto& m : Array())
        if (m)
            CloseHandles(m.get());
    Array().clear();
}
