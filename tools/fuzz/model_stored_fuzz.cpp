// libFuzzer target for stored model files: ModelRebloatFile over the bytes as stream 0 of an
// id in a scratch archive, one call or stepwise by the first byte. Whatever the file holds,
// the run answers 0 or 1, ends its stepwise state, and a stream 2 it wrote holds chunks the
// loader's readers can be given without harm.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "fuzz_util.h"

namespace {

constexpr char TARGET[] = "model_stored_fuzz";
constexpr uint32_t FILE_ID = 77;

void OpenScratchArchive() {
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    const std::string path = "/tmp/model_stored_fuzz_" + std::to_string(getpid()) + ".dat";
    std::remove(path.c_str());
    char16_t wide[512];
    StrFromUtf8(wide, path.c_str(), 512);
    HArchive archive = FileOpenArchive(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive)
        FuzzFail(TARGET, "no scratch archive");
    FileSetDefaultArchive(archive);
}

void ReadExpanded() {
    HFile file = FileOpenIdStream(nullptr, FILE_ID, 2, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    uint32_t bytes = 0;
    const uint8_t* data = FileGetSize(file) ? FileLock(file, &bytes) : nullptr;
    if (HRiff riff = data ? RiffOpen(RIFF_OPEN_BORROW, bytes, data) : nullptr) {
        uint32_t size = 0;
        if (const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &size)) {
            ModelGeometry geometry;
            ModelReadGeometry(chunk, size, 255, &geometry);
            RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
        }
        if (const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &size)) {
            ModelSkeleton skeleton;
            ModelReadSkeleton(chunk, size, ModelNameCounts{255, 0, 255}, &skeleton);
            RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
        }
        HandleClose(riff);
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22))
        return 0;
    OpenScratchArchive();
    FileDeleteId(nullptr, FILE_ID);
    const bool stepwise = data[0] & 1;
    const uint8_t* stored = data + 1;
    const uint32_t bytes = uint32_t(size - 1);
    ModelRebloatState* state = nullptr;
    uint32_t result = ModelRebloatFile(FILE_ID, bytes, stored, stepwise ? &state : nullptr);
    if (state)
        result = ModelRebloatFile(FILE_ID, bytes, stored, &state);
    if (state)
        FuzzFail(TARGET, "a stepwise run still running after its second call");
    if (result > 1)
        FuzzFail(TARGET, "a result other than 0 or 1");
    if (!result && FileIdStreamExists(nullptr, FILE_ID, 2))
        FuzzFail(TARGET, "a failed run left stream 2 behind");
    ReadExpanded();
    return 0;
}
