// The model builder: writes the expanded chunks of a model file (geometry 4000, skeleton 4001,
// the texture name list 4005) from a small description, the stored chunks they expand from,
// and the chunk container that holds them as a loose file. The builder knows the layout on its own;
// it shares no code with the readers it feeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MdlgenKey {
    uint32_t tick;
    float value[4]; // position or scale: 3 values; rotation: x, y, z, w
};

struct MdlgenBone {
    float pivot[3] = {0, 0, 0};
    uint32_t flags = 0;
    std::vector<MdlgenKey> positions, rotations, scales;
};

struct MdlgenSequence {
    uint32_t id = 0;
    uint32_t start = 0, end = 100000;
    uint32_t loopOffset = 0;
    float speed = 0;
    uint8_t lineage = 0;
    uint8_t firstEvent = 0, endEvent = 0; // the range of the skeleton's events it plays
};

// The bones an overlay of a sequence moves (1-based; 0 none), sorted by sequence and part.
struct MdlgenDeformer {
    uint32_t sequence = 0;
    uint32_t part = 0;
    std::vector<uint32_t> bones;
};

struct MdlgenEvent {
    uint32_t tick;
    uint8_t code;
};

// A texture layer of a material, as the file stores it.
struct MdlgenLayer {
    uint16_t textureFlags = 0x1 | 0x4; // file flags
    int8_t slot = 6;
    uint8_t coordSource = 0;
    uint8_t textureIndex = 0;   // into the texture names; bit 7 a cube texture
    uint8_t blend = 1;          // file blend byte; written only when the model has blend bytes
    uint32_t transformHash = 0; // a skeleton texture transform's hash (expanded form only)
};

struct MdlgenMaterial {
    uint32_t animHash = 0; // a skeleton colour track's hash
    uint8_t flags = 0;
    uint8_t kind = 0;
    uint8_t pixelShader = 0;
    uint16_t textureFlags = 0x1 | 0x4; // one texture, file flags
    int8_t slot = 6;
    uint8_t coordSource = 0;
    uint8_t textureIndex = 0;        // into the texture names
    std::vector<MdlgenLayer> layers; // when given, these instead of the one texture above
};

// A binary material: a compiled material file (a name of the model's list, chunk 4013), its
// textures (indices into the texture names) and its constants (the value each passes to the
// file, and a name). Expanded form only; boxes name it after the layered materials.
struct MdlgenBinaryMaterial {
    uint8_t flags = 0;
    uint8_t nameIndex = 0;
    std::vector<uint8_t> textures;
    std::vector<uint32_t> constants; // the second word: a track hash when animated
    uint32_t animHash = 0;
    std::vector<uint32_t> constantFlags;    // the first word (0 when not given)
    std::vector<std::string> constantNames; // "c" when not given
};

// A keyed value track of the skeleton: colour values are bytes (blue, green, red, alpha),
// scalar and byte tracks use value[0], vector tracks all four.
struct MdlgenValueTrack {
    uint32_t hash = 0;
    std::vector<uint32_t> ticks;
    std::vector<std::array<float, 4>> values;
};

// Visibility: a track (gate bit, hidden parity, key ticks) switches object list i.
struct MdlgenVisTrack {
    uint32_t gate = 0;
    uint32_t parity = 0;
    std::vector<uint32_t> ticks;
};

struct MdlgenVisObject {
    uint32_t kind, index;
};

// A sound of the skeleton: bound to a sequence index (one past the sequences: ambient),
// started at its tick; sounds come sorted by sequence. Key bindings name a sound by key.
struct MdlgenSound {
    uint32_t sequence = 0;
    int32_t time = 0;
    uint32_t path = 0; // into soundPaths
    float value = 0;
    int16_t position[3] = {0, 0, 0};
};

struct MdlgenSoundKey {
    uint32_t path, key; // ascending keys
};

// A model event: at a sequence-timeline tick (0x7FFFFFFF: spawned by the build), the event
// model names' entry.
struct MdlgenModelEvent {
    int32_t time = 0;
    uint32_t disabled = 0;
    uint32_t name = 0; // into eventModels
};

// Effects (expanded form only). A cloud's emitters sit on action points (the sort key);
// clouds list their emitters in point order.
struct MdlgenEmitter {
    // In a composite's piece: the emitter's own point, on a bone of the skeleton.
    float position[3] = {0, 0, 0};
    uint32_t bone = 0;
    uint8_t point = 0;
    uint32_t kind = 0;
    float period = 0.01f;
    float mass[2] = {1, 1};
};

struct MdlgenCloud {
    uint32_t flags = 0;
    int32_t transform = 0; // -1: world space
    uint32_t material = 0;
    uint32_t scaleHash = 0;
    float scale = 1;
    float lifetime[2] = {1, 2};
    std::vector<MdlgenEmitter> emitters;
};

// A cloth of a triangle mesh, its first `locks` vertices locked to bone 0; no reduced mesh.
struct MdlgenCloth {
    uint32_t material = 0;
    float weight = 1;
    uint8_t rigidness = 4;
    std::vector<std::array<float, 3>> positions;
    std::vector<uint16_t> indices;
    uint32_t locks = 1;
};

struct MdlgenLightningEnd {
    uint32_t point = 0;
    uint32_t kind = 0;
    float width = 0.1f;
    float extent[2] = {0, 1};
    uint32_t last = 0xFFFFFFFF; // a source's target mask
};

struct MdlgenLightning {
    uint32_t flags = 0;
    uint32_t material = 0;
    float lifetime[2] = {0.1f, 0.2f};
    uint32_t segments = 4;
    std::vector<MdlgenLightningEnd> sources, targets;
};

struct MdlgenStreakSystem {
    uint32_t material = 0;
    int32_t transform = -1;
};

struct MdlgenStreak {
    uint32_t flags = 0; // bits 0-2 the mode; 0x8 the colour on the sequence time
    uint32_t system = 0;
    uint32_t pointA = 0, pointB = 0;
    float directionA[3] = {0, 0, 1}, directionB[3] = {0, 0, 1};
    float values[3] = {1, 0.05f, 1};
    uint32_t colourHash = 0;
};

// A light (28 bytes) and its animation: key times in seconds, as the file keeps them.
struct MdlgenLight {
    uint8_t kind = 0;
    uint8_t rgb[3] = {255, 255, 255};
    float intensity = 1, rangeStart = 0, rangeEnd = 0;
    float position[3] = {0, 0, 0};
};

struct MdlgenLightAnim {
    uint32_t light = 1; // 1-based
    std::vector<float> colourTimes;
    std::vector<std::array<uint8_t, 3>> colours;
    std::vector<float> floatTimes[3]; // intensity, range start, range end
    std::vector<float> floats[3];
};

// A texture transform of the skeleton (expanded form only): a base offset, flags, the hash
// layers bind it by, and keyed translations and scales (3 values each).
struct MdlgenTextureTransform {
    float base[3] = {0, 0, 0};
    uint32_t flags = 0;
    uint32_t hash = 0;
    std::vector<MdlgenKey> moves, scales;
};

struct MdlgenSeam {
    uint32_t vertex, a, b; // rising vertex order
};

// An axis-aligned box (position, normal, one texture set) bound to one bone: each face a grid
// of segments x segments cells, 24 vertices and 36 indices for one segment, over the box's
// texture rectangle.
struct MdlgenBox {
    float min[3] = {-1, -1, -1};
    float max[3] = {1, 1, 1};
    uint16_t material = 0;
    uint32_t bone = 0;
    uint32_t segments = 1;
    // The part of the texture every face shows: u and v from, u and v to.
    float uv[4] = {0, 0, 1, 1};
};

struct MdlgenCylinder {
    uint32_t slot;
    float radius, top, bottom;
};

struct MdlgenActionPoint {
    uint32_t key;
    float position[3];
    uint32_t bone; // points come in bone order
};

struct MdlgenModel {
    std::vector<MdlgenBone> bones{MdlgenBone{}};
    std::vector<MdlgenSequence> sequences{MdlgenSequence{}};
    std::vector<MdlgenMaterial> materials{MdlgenMaterial{}};
    std::vector<MdlgenBinaryMaterial> binaryMaterials;
    std::vector<std::u16string> materialFiles; // chunk 4013, written when not empty
    std::vector<MdlgenBox> boxes{MdlgenBox{}};
    std::vector<MdlgenCylinder> cylinders;
    std::vector<MdlgenBox> collisions; // collision layers 1..n, as closed boxes
    std::vector<std::u16string> textures{u"box.dds"};
    std::vector<std::u16string> lineage; // skeleton files whose sequences this one borrows
    std::vector<MdlgenActionPoint> actionPoints;
    std::vector<MdlgenEvent> events;
    std::vector<MdlgenDeformer> deformers;      // expanded form only
    std::vector<std::u16string> animationFiles; // stored form: files whose sequences it borrows
    float impostorDistance = 0;
    uint32_t classFlags = 0;
    uint32_t attachKey = 0;
    float scale = 1.0f;
    uint32_t skeletonFlags = 0x2;
    bool blendBytes = false;     // write each layer's blend byte
    float reduction[2] = {0, 0}; // detail-level factors the stored geometry asks for
    int32_t finalPop = 0;        // world-stack levels the bone walk pops at its end
    // The stamps a composite's pieces must share with its skeleton.
    uint32_t modelSignature = 0, visibilitySignature = 0;
    uint32_t fileFlags = 0; // geometry header word 0x24
    // Pieces of a composite (expanded form only): each box vertex carries its group, and per
    // box its seam list.
    bool groupedBoxes = false;
    std::vector<std::vector<MdlgenSeam>> boxSeams;
    // Per box, when given: its one skin group (instead of its bone), and the lengths of its
    // three index lists, each cycling the box's triangles from its own face (36 each without).
    std::vector<std::vector<uint32_t>> boxGroups;
    std::vector<std::array<uint32_t, 3>> boxLevels;
    // Tracks of the draw pass (expanded form only).
    std::vector<MdlgenVisTrack> visTracks;
    std::vector<std::vector<MdlgenVisObject>> visLists;
    std::vector<MdlgenValueTrack> colourTracks, cloudScaleTracks, scalarTracks, byteTracks,
        vectorTracks;
    std::vector<MdlgenTextureTransform> textureTransforms;
    std::vector<MdlgenLight> lights;
    std::vector<MdlgenLightAnim> lightAnims;
    std::vector<std::u16string> soundPaths; // chunk 4006, written when not empty
    std::vector<MdlgenSound> sounds;
    std::vector<MdlgenSoundKey> soundKeys;
    std::vector<std::u16string> eventModels; // chunk 4014, written when not empty
    std::vector<MdlgenModelEvent> modelEvents;
    std::vector<MdlgenCloud> clouds;
    std::vector<MdlgenCloth> cloths;
    std::vector<MdlgenLightning> lightnings;
    std::vector<MdlgenStreakSystem> streakSystems;
    std::vector<MdlgenStreak> streaks; // in point A order
    // Box vertices carry tangents and bitangents (packed in the stored form).
    bool tangents = false, bitangents = false;
    // The stored form's sound records: 20 bytes (a one-byte sequence offset) instead of 21.
    bool shortSoundRecords = false;
    // A type-5 file's interface impostor images, kept raw in the stored form (chunks 4003 and
    // 4010) and taken out into streams 1 and 12.
    std::vector<uint8_t> uiImpostor, uiImpostorMask;
};

struct MdlgenChunk {
    uint32_t id;
    std::vector<uint8_t> data;
};

// The model effects file: per effect id its layers and, per binary material key, the name of
// its binary material (empty: none). Texture and key names are file ids when fileIds is set.
struct MdlgenEffectLayer {
    uint32_t blendOp, textureKind, textureIndex, stateFlags;
    int32_t selector;
};

// A binary material's replacement under one effect: its material file (a file id with
// fileIds, else a path under the art root; empty or 0: no entry), its textures (kind 1 an
// effect texture, 2 the material's own texture record; value the index) and constants (kind 3
// a named constant: name and value indices into the file's lists; 4 animated: the index).
struct MdlgenEffectConstant {
    uint32_t nameIndex, kind, value;
};

struct MdlgenBinary {
    MdlgenBinary(const char* n = "", uint32_t id = 0) : name(n), fileId(id) {}
    std::string name;
    uint32_t fileId;
    std::vector<uint32_t> textureKinds, textureValues;
    std::vector<MdlgenEffectConstant> constants;
};

struct MdlgenEffect {
    uint32_t id;
    uint32_t flags = 0;
    std::vector<MdlgenEffectLayer> layers;
    std::vector<MdlgenBinary> binaries; // one per key
};

struct MdlgenEffects {
    bool fileIds = true;
    std::vector<MdlgenEffect> effects;                  // ascending ids
    std::vector<uint32_t> keyIds;                       // with fileIds
    std::vector<std::u16string> keyNames, texturePaths; // without fileIds
    std::vector<uint32_t> textureIds;
    std::vector<uint32_t> colours;
    // Named constants' lists; either makes the header 76 bytes, for the value list's offset.
    std::vector<std::string> constantNames;
    std::vector<std::array<float, 4>> constantValues;
};

// clang-format off
std::vector<uint8_t> MdlgenEffectsFile(const MdlgenEffects& effects);
std::vector<uint8_t> MdlgenGeometry(const MdlgenModel& model);  // chunk 4000
std::vector<uint8_t> MdlgenSkeleton(const MdlgenModel& model);  // chunk 4001
std::vector<uint8_t> MdlgenStringList(const std::vector<std::u16string>& list);
std::vector<MdlgenChunk> MdlgenStream2(const MdlgenModel& model); // 4000, 4001, 4005, 4008 when named
std::vector<uint8_t> MdlgenContainer(uint8_t type, const std::vector<MdlgenChunk>& chunks);
// The stored form: geometry 3000 (normals packed, texture coordinates run-coded), class data
// 3001 (key times as delta-of-delta codes, rotations as Euler angle words) and the texture
// names 3003; the expanded chunks above hold what these expand to. A model's own sequences
// only: sequences borrowed from other skeletons have no stored form here.
std::vector<uint8_t> MdlgenStoredGeometry(const MdlgenModel& model);     // chunk 3000
std::vector<uint8_t> MdlgenStoredSkeleton(const MdlgenModel& model);     // chunk 3001
std::vector<MdlgenChunk> MdlgenStream0(const MdlgenModel& model);        // 3000-3005, 4003, 4010
uint8_t MdlgenStoredType(const MdlgenModel& model); // 5 with an interface impostor, else 2
std::vector<uint8_t> MdlgenAnimationList(const std::vector<std::u16string>& files); // chunk 3005
// The description as its stored form keeps it: rotation keys quantized to Euler angle words
// (each in the previous key's hemisphere). Its expanded chunks are what stream 0 expands to.
MdlgenModel MdlgenAsStored(const MdlgenModel& model);
// The model shows its one texture's flat colour: the texture loaded alone (blend byte 1), where
// the default layer adds the model colour and washes the model towards white.
void MdlgenFlatColour(MdlgenModel* model, const std::u16string& texture);
// Reads a model description ("bone", "key", "sequence", "box", "material", "texture",
// "cylinder", "lineage", "point" lines); false with the line number on a line it cannot read.
bool MdlgenParse(const std::string& text, MdlgenModel* model, unsigned* badLine);
// clang-format on

// Collision data of the debug views: convex volumes (chunk 4011: a plane kind 0-4 and planes
// {normal, distance}, inside where normal . x <= distance) and path points (chunk 4004:
// region, flags, portal, portal region, position), with chunk 4012 (class flags).
struct MdlgenSolid {
    uint32_t kind;
    std::vector<std::array<float, 4>> planes;
};

struct MdlgenPathPoint {
    uint8_t region, flags, portal, portalRegion;
    float position[3];
};

std::vector<MdlgenChunk> MdlgenCollisionChunks(const std::vector<MdlgenSolid>& solids,
                                               const std::vector<MdlgenPathPoint>& points);
// An axis-aligned box as the six planes of a solid.
MdlgenSolid MdlgenBoxSolid(uint32_t kind, const float min[3], const float max[3]);
