// Class data expansion: stored chunk 3001 to expanded chunk 4001. Animation keys are decoded
// from their byte codes, sequences and sounds widened, and sounds bound to sequence indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/services/riff.h"

// Section flags of the stored class data header (offset 8).
constexpr uint32_t MDL_CLASS_ACTION_POINTS = 0x8;
constexpr uint32_t MDL_CLASS_BONES = 0x10;
constexpr uint32_t MDL_CLASS_TEXTURE_TRANSFORMS = 0x20;
constexpr uint32_t MDL_CLASS_COLOUR_TRACKS = 0x40;
constexpr uint32_t MDL_CLASS_VISIBILITY_TRACKS = 0x80;
constexpr uint32_t MDL_CLASS_EVENTS = 0x100;
constexpr uint32_t MDL_CLASS_SOUNDS = 0x200;
constexpr uint32_t MDL_CLASS_CLOUD_SCALE_TRACKS = 0x400;
constexpr uint32_t MDL_CLASS_SCALAR_TRACKS = 0x800;
constexpr uint32_t MDL_CLASS_VECTOR_TRACKS = 0x1000;
constexpr uint32_t MDL_CLASS_BYTE_TRACKS = 0x2000;
constexpr uint32_t MDL_CLASS_DEFORMER_BINDINGS = 0x4000;
constexpr uint32_t MDL_CLASS_EXTRA_ARRAYS = 0x8000;

constexpr uint32_t MDL_STORED_CLASS_HEADER_BYTES = 44;
constexpr uint32_t MDL_STORED_SEQUENCE_BYTES = 22;
constexpr uint32_t MDL_EXPANDED_SEQUENCE_BYTES = 23;
constexpr uint32_t MDL_SOUND_NO_SEQUENCE = 0xD3BDF2C9;   // a sound tied to no sequence
constexpr uint32_t MDL_SOUND_UNBOUND_INDEX = 65536;      // its sequence index once expanded
constexpr uint32_t MDL_SOUND_SIZE_BIG_RECORDS = 0x10000; // sound head bit: 21-byte records
constexpr uint32_t MDL_SOUND_KEY_BYTES = 12;

// A sound record as read from either stored form.
struct ModelStoredSound {
    uint32_t time, sequenceId;
    uint16_t sequenceOffset;
    uint8_t nameIndex;
    uint8_t rest[10]; // f32 value, 3 x i16 position, as stored
};

// One skeleton taking part in a merge: the model itself (index 0) or an animation file, with
// where its expanded class data keeps its events and sequences.
struct ModelSkeletonRecord {
    std::u16string name;
    uint32_t skelIndex = 0;
    HFile file = nullptr;
    HRiff riff = nullptr;
    const uint8_t* fileData = nullptr;
    const uint8_t* header = nullptr; // the expanded 4001, locked in riff (or the model's own)
    uint32_t eventCount = 0, sequenceCount = 0;
    const uint8_t* events = nullptr;    // eventCount ticks, then eventCount codes
    const uint8_t* sequences = nullptr; // 23 bytes each
};

// A merged sequence: its skeleton and fields; id ~0 marks a discarded entry.
struct ModelSequenceInfo {
    const ModelSkeletonRecord* skel;
    uint32_t id, start, end, value;
    float speed;
    uint8_t firstEvent, endEvent;
};

// clang-format off

// Walks an expanded 4001 and records its events and sequences; false when it is damaged.
bool ModelCheckExpandedClassData(const uint8_t* data, const uint8_t* end, ModelSkeletonRecord* record);
// Follows chunk 3005 of stored (and, recursively, of each accepted file's stored form): every
// accepted animation file joins list, is counted and its name appended to names (4008 form).
void ModelMergeAnimationFiles(const char16_t modelPath[], HRiff stored, uint32_t modelSignature,
                              uint32_t visSignature, uint32_t boneCount,
                              std::vector<ModelSkeletonRecord>* list, uint32_t* mergedCount,
                              TArray<uint8_t>* names);
std::vector<ModelSequenceInfo> ModelCombineSequenceInfo(const std::vector<ModelSkeletonRecord>& list);
// The kept sequences (23 bytes each, event ranges renumbered) and their events (ticks, then
// codes); returns the merged sequence count and sets *eventCount.
uint32_t ModelWriteMergedSequences(std::vector<ModelSequenceInfo>& info, std::vector<uint8_t>* out,
                                   std::vector<uint8_t>* events, uint32_t* eventCount);
void ModelSkeletonRecordRelease(ModelSkeletonRecord* record);

// 1 on success or for an absent chunk; the cylinders also go to *cylinders for chunk 4007.
uint32_t ModelExpandClassData(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* out,
                              const char16_t idPath[], uint32_t* classFlags,
                              uint32_t* cylinderCount, HRiff stored, TArray<uint8_t>* cylinders,
                              uint32_t* mergedCount, TArray<uint8_t>* mergedNames);
// Binds each sound to the index of its sequence (23-byte sequences, ascending ids) and
// appends the bound sounds and key bindings; sets header words 64 and 68 of out.
void ModelBindSoundEffects(const char16_t idPath[], uint32_t sequenceCount, const uint8_t* sequences,
                           const std::vector<ModelStoredSound>& sounds, const uint8_t* keyBindings,
                           uint32_t keyBindingCount, TArray<uint8_t>* out, uint32_t headerAt);

// clang-format on
