// The expanded model file as the readers leave it. A geometry record owns a copy of its chunk
// (light key times are rewritten into ticks in place) and refers into it by offset; every
// offset and count here was checked against the chunk before the record was kept, so users
// index without further checks. Readers answer 0 or the code of the failing section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/mdlapi.h"

constexpr uint32_t MDL_CHUNK_GEOMETRY = 4000;
constexpr uint32_t MDL_CHUNK_SKELETON = 4001;
constexpr uint32_t MDL_CHUNK_UI_IMPOSTOR = 4003;
constexpr uint32_t MDL_CHUNK_COLLISION_RECORDS = 4004;
constexpr uint32_t MDL_CHUNK_TEXTURE_NAMES = 4005;
constexpr uint32_t MDL_CHUNK_SOUND_NAMES = 4006;
constexpr uint32_t MDL_CHUNK_COLLISION_CYLINDERS = 4007;
constexpr uint32_t MDL_CHUNK_LINEAGE_NAMES = 4008;
constexpr uint32_t MDL_CHUNK_COLLISION_PLANES = 4011;
constexpr uint32_t MDL_CHUNK_COLLISION_INFO = 4012;
constexpr uint32_t MDL_CHUNK_MATERIAL_NAMES = 4013;
constexpr uint32_t MDL_CHUNK_EVENT_MODEL_NAMES = 4014;

constexpr uint32_t MDL_FILE_VERSION = 38;
// Container types of a model file: plain, or with an interface impostor.
constexpr unsigned MDL_RIFF_TYPE = 2;
constexpr unsigned MDL_RIFF_TYPE_UI_IMPOSTOR = 5;
inline bool ModelIsFileType(unsigned riffType) {
    return riffType == MDL_RIFF_TYPE || riffType == MDL_RIFF_TYPE_UI_IMPOSTOR;
}
constexpr uint32_t MDL_GEOMETRY_HEADER_BYTES = 84;
constexpr uint32_t MDL_MAX_GEOSETS = 254;
constexpr uint8_t MDLEXP_PIXELSHADER_OMAT = 8;   // refused in a file
constexpr uint32_t MDL_MAX_MATERIAL_LAYERS = 16; // a material's texture count stays below

// Reader codes: which section failed.
enum class MdlCode : uint32_t {
    Ok = 0,
    ShortHeader = 3,
    TrailingBytes = 4,
    BadVersion = 6,
    Sequences = 8,
    ActionPoints = 9,
    Materials = 11,
    Bones = 12,
    TextureTransforms = 13,
    Geosets = 14,
    Clouds = 15,
    Cloths = 16,
    VisibilityTracks = 17,
    ColourTracks = 18,
    Cylinders = 19,
    Lights = 20,
    Events = 23,
    Sounds = 25,
    Lightnings = 27,
    VisibilityLists = 28,
    Streaks = 29,
    ScalarTracks = 30,
    ByteTracks = 31,
    VectorTracks = 32,
    Deformers = 33,
    ModelEvents = 34,
};

// Geometry flags.
constexpr uint32_t MODEL_GEOMETRY_FLAG_WORLD_SPACE = 0x1; // a part draws in world space
constexpr uint32_t MODEL_GEOMETRY_FLAG_EFFECTS = 0x2;     // clouds, cloths or lightning systems
constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4;
constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8;
constexpr uint32_t MODEL_GEOMETRY_FLAG_BLIT_FILTER =
    0x10; // recombined: materials need their blit slot
constexpr uint32_t MODEL_GEOMETRY_FLAG_FILE_1000 = 0x20;
constexpr uint32_t MODEL_GEOMETRY_FLAG_LOOSE_FILE = 0x40; // read from a path, not an archive id

// Section flags of the geometry header.
constexpr uint32_t MDL_SECTION_CLOTHS = 0x20;
constexpr uint32_t MDL_SECTION_LIGHTNINGS = 0x80;

struct ModelTextureRec {
    uint32_t flags; // converted
    int8_t slot;    // 0-5 blit slot, 6 and up a texture, -1..-3 special sources
                    // (a binary material's texture byte is kept in fileIndex)
    uint32_t transformHash;
    uint32_t coordSource;      // converted
    uint8_t fileIndex;         // low 7 bits a texture name, bit 7 cube
    uint32_t blendOp;          // converted
    uint32_t transformBinding; // filled by the first build
};

struct ModelMaterialRec {
    uint32_t flags;     // graphics material flags
    uint32_t secondary; // MDL_MATERIAL2_*
    uint32_t kind;      // converted
    uint32_t animHash;
    uint8_t pixelShader;
    uint32_t firstTexture; // into m_textures
    uint32_t textureCount;
    uint32_t colourRow; // 1-based skeleton colour track, bound by the first build; 0 none
};

struct ModelBinaryMaterialRec {
    uint32_t flags;
    uint32_t secondary;
    uint8_t nameIndex; // chunk 4013
    uint32_t animHash;
    uint8_t pixelShader;
    uint32_t firstConstant;
    uint32_t constantCount;
    uint8_t extra;
    uint32_t colourRow; // as a layered material's
};

struct ModelGeosetRec {
    uint16_t material;
    uint16_t flags;
    uint32_t indexCount[3];
    uint32_t indexOffset[3]; // levels with equal counts share one list
    uint32_t vertexCount;
    uint32_t format; // graphics vertex format
    uint32_t vertexOffset;
    uint32_t groupCount;
    uint32_t groupOffset;
    uint32_t transformTableCount;
    uint32_t transformTableOffset;
    uint32_t seamCount;
    uint32_t seamOffset;
};

struct ModelCloudRec {
    uint32_t offset; // 88-byte record
    uint32_t firstEmitter;
    uint32_t emitterCount;
    uint32_t firstProgram;
    uint32_t programCount;
};

struct ModelEmitterRec {
    uint32_t offset; // 80-byte record
    uint32_t kind;   // converted
    uint32_t cloud;
    uint32_t ordinal; // within its cloud
};

struct ModelOffsetList {
    std::vector<uint32_t> offsets; // one per record, into the chunk copy
};

// A binary material's constant: {u32 track kind, u32 value or track hash}; its name follows
// the records, zero-terminated.
constexpr uint32_t MDL_CONSTANT_RECORD_BYTES = 8;

struct ModelGeometry {
    std::vector<uint8_t> m_data;
    uint32_t m_headerA = 0;
    uint32_t m_headerB = 0;
    uint32_t m_sectionFlags = 0;
    uint32_t m_fileFlags = 0;
    uint32_t m_flags = 0;
    uint32_t m_blendFlag = 0;
    uint32_t m_transformCount = 0;
    uint32_t m_lightCount = 0;
    uint32_t m_lightOffset = 0;
    ModelOffsetList m_lightAnims;
    std::vector<ModelMaterialRec> m_materials;
    std::vector<ModelTextureRec> m_textures;
    std::vector<ModelBinaryMaterialRec> m_binaryMaterials;
    std::vector<ModelTextureRec> m_binaryTextures;
    std::vector<uint32_t> m_constantNames; // offsets of zero-terminated 8-bit names
    std::vector<uint32_t> m_constantIds;   // their graphics constant ids, registered by the read
    uint32_t m_constantOffset = 0;         // 2 x u32 per constant
    uint32_t m_binaryTransformCount = 0;
    uint32_t m_binaryTransformOffset = 0; // 2 x u32 per entry
    ModelOffsetList m_cloths;
    uint32_t m_lightningSystemCount = 0;
    uint32_t m_lightningOffset = 0;
    uint32_t m_lightningSourceOffset = 0;
    uint32_t m_lightningTargetOffset = 0;
    std::vector<ModelGeosetRec> m_geoHdrs;
    ModelOffsetList m_collisionGeosets;
    uint32_t m_streakSystemCount = 0;
    uint32_t m_streakCount = 0;
    uint32_t m_streakOffset = 0; // systems, then streaks
    ModelOffsetList m_visibilityLists;
    std::vector<ModelCloudRec> m_clouds;
    std::vector<ModelEmitterRec> m_emitters; // sorted by sort key
    uint32_t m_programCount = 0;
    uint32_t m_programOffset = 0;
    bool m_cloudBlockExact = false;
};

constexpr uint32_t MDL_SKELETON_HEADER_BYTES = 88;
// Skeleton record flags.
constexpr uint32_t MODEL_SKELETON_FLAG_IMPOSTORS = 0x1; // impostors allowed
constexpr uint32_t MODEL_SKELETON_FLAG_ANIMATED = 0x2;
constexpr uint32_t MODEL_SKELETON_FLAG_COMPOSITED = 0x4;
constexpr uint32_t MDL_CYLINDER_SLOTS = 3;

struct ModelCylinder {
    float radius, top, bottom;
};

struct ModelActionPointRec {
    uint32_t key;
    float position[3];
    uint32_t bone;
    uint32_t visibilityTrack; // 0 none
};

struct ModelBoneRec {
    float pivot[3];
    uint32_t flags;
    uint32_t trackOffset; // {u16 p, u16 r, u16 s} and the keys
};

struct ModelSequenceRec {
    uint8_t lineage; // 0 this skeleton, k lineage file k
    uint32_t id;
    uint32_t start, end;
    uint8_t firstEvent, eventEnd;
    uint32_t loopOffset;
    float speed;
};

// A keyed value track: n rising ticks, then n values.
struct ModelTrackRec {
    uint32_t hash;
    uint32_t keys;
    uint32_t timeOffset;
    uint32_t valueOffset;
};

// Name list lengths a skeleton's indices must stay below.
struct ModelNameCounts {
    uint32_t sounds;      // chunk 4006
    uint32_t lineage;     // chunk 4008
    uint32_t eventModels; // chunk 4014
};

struct ModelSkeleton {
    std::vector<uint8_t> m_data;
    uint32_t m_fileFlags = 0;
    uint32_t m_flags = 0; // MODEL_SKELETON_FLAG_*
    uint32_t m_modelSignature = 0;
    uint32_t m_visibilitySignature = 0;
    uint32_t m_classFlags = 0;
    float m_impostorDistance = 0; // the default when the file gives none
    uint32_t m_attachKey = 0;
    float m_scale = 0;
    int32_t m_finalPop = 0;
    ModelCylinder m_cylinders[MDL_CYLINDER_SLOTS] = {{36, 72, 0}, {36, 72, 0}, {36, 72, 0}};
    std::vector<ModelActionPointRec> m_actionPoints;
    std::vector<ModelBoneRec> m_bones;
    ModelOffsetList m_visibilityTracks;
    uint32_t m_eventCount = 0;
    uint32_t m_eventOffset = 0; // ticks, then kinds
    std::vector<ModelSequenceRec> m_sequences;
    ModelOffsetList m_deformerBindings;
    uint32_t m_soundCount = 0;
    uint32_t m_soundSequenceOffset = 0;
    uint32_t m_soundOffset = 0;
    uint32_t m_soundKeyCount = 0;
    uint32_t m_soundKeyOffset = 0;
    ModelOffsetList m_textureTransforms;
    std::vector<ModelTrackRec> m_colourTracks, m_cloudScaleTracks, m_scalarTracks, m_byteTracks,
        m_vectorTracks;
    uint32_t m_modelEventCount = 0;
    uint32_t m_modelEventOffset = 0; // times, then {disabled, name index}

    float DefaultImpostorDistance() const; // from the first cylinder
};

// A 16-byte collision record (a 4004 record, a bounding cylinder or a plane), as four words.
// clang-format off
// Collision stream (11) readers over the stream's container bytes (type 2 only, else false);
// records are appended, each output of the first may be null.
bool ModelLoadCollisionData(uint32_t bytes, const void* file, uint32_t* skeletonClassFlags,
                            uint32_t* geometryClassFlags, std::vector<ModelCollisionRecord>* records,
                            std::vector<ModelCollisionRecord>* cylinders);
bool ModelLoadCollisionPlanes(uint32_t bytes, const void* file, std::vector<uint32_t>* flags,
                              std::vector<uint32_t>* planeCounts, std::vector<ModelCollisionRecord>* planes);
// The image bytes of an interface impostor chunk (4003): {u32 1, u32, u32 1, u32 offset}, the
// image from the offset (at least 16) to the chunk end; false when the layout does not hold.
bool ModelReadUiImpostorImage(const uint8_t* data, uint32_t bytes, const uint8_t** image, uint32_t* imageBytes);
MdlCode ModelReadSkeleton(const uint8_t* data, uint32_t bytes, const ModelNameCounts& names, ModelSkeleton* skeleton);
// Geometry chunk 4000; textureNames is the length of the texture name list (chunk 4005).
MdlCode ModelReadGeometry(const uint8_t* data, uint32_t bytes, uint32_t textureNames, ModelGeometry* geometry);
// The bytes of a cloth record's arrays after its 46-byte head (the head's counts, unchecked).
uint64_t ModelClothBodyBytes(const uint8_t* head);
// Zero-terminated UTF-16 strings after a u32 count; a short or overrunning chunk gives none.
std::vector<std::u16string> ModelReadStringList(const uint8_t* data, uint32_t bytes);
// clang-format on
