// Material data writer: builds an "OMAT" block (version 4) from a small description: the
// header chunk "GRMT", the layer chunk "GRSN" and the program chunk "DX9S" with its value
// table, programs, techniques and passes, every array reached through a self-relative offset
// (the offset field's own position plus its value). For tests it also writes broken blocks.
// The writer knows the layout on its own; it shares no code with the reader it feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OmatHeaderDesc {
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortCode = 1; // sort order 2
    uint16_t flags = 0;
    uint16_t textureTypes = 0; // bit i: texture i is a cube texture
    uint32_t masks[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

// One layer in the file's own encoding (op codes and flag bits as the file holds them).
struct OmatLayerDesc {
    uint32_t op = 0;
    int32_t texArray = 0;
    uint32_t transform = 0xFFFFFFFF;
    uint32_t flags = 0;
    uint32_t slot = 0;
};

struct OmatTableEntry {
    uint32_t value = 0;
    std::vector<uint8_t> bytes;
};

struct OmatProgramDesc {
    std::vector<uint8_t> tokens = {0, 2, 0xFF, 0xFF};
    std::vector<uint32_t> descriptors; // each with a nonzero high half
    std::vector<std::string> names;    // one per descriptor
};

struct OmatPassDesc {
    std::vector<uint32_t> items;
    std::vector<uint32_t> tableIndexes;
    uint32_t pixelProgram = 0;
    uint32_t vertexProgram = 0xFFFFFFFF;
    std::vector<uint32_t> samplers;  // at most 7
    std::vector<uint32_t> selectors; // one per sampler: transform selector or 0xFFFFFFFF
    uint32_t flags = 0;
    uint32_t detail = 1;
};

struct OmatTechniqueDesc {
    std::string name = "high";
    uint16_t minimum[2] = {0, 0};
    std::vector<OmatPassDesc> passes;
};

struct OmatDesc {
    bool withHeader = true;
    OmatHeaderDesc header;
    std::vector<OmatLayerDesc> layers; // "GRSN" when not empty
    bool withPrograms = false;         // "DX9S"
    std::vector<OmatTableEntry> table;
    std::vector<OmatProgramDesc> programs;
    std::vector<OmatTechniqueDesc> techniques;
    // Fill the byte sizes of program, technique and pass records (at 4) and the programs'
    // token counts (at 8), which a back end's reader checks.
    bool recordSizes = false;
};

// Damage a block can be written with.
enum class OmatBreak {
    None,
    Signature,          // "OMAX"
    Version,            // version 3
    Short,              // only the first 7 bytes
    ChunkPastEnd,       // the last chunk declares 4 bytes more than there are
    HeaderShort,        // "GRMT" with 20 data bytes
    LayerCountZero,     // "GRSN" with no layers
    LayerCountHuge,     // "GRSN" declaring 33 layers
    LayerArrayOutside,  // the layer flags' offset points past the chunk
    LayerSlotHigh,      // the last layer's texture slot is 200
    LayerTransformHigh, // the last layer's transform selects entry 0x55
    ProgramOutside,     // the first program's offset points past the chunk
    DescriptorZero,     // the first constant descriptor has a zero high half
    SamplersEight,      // the first pass declares 8 samplers
};

std::vector<uint8_t> OmatWrite(const OmatDesc& desc, OmatBreak damage = OmatBreak::None);

// Two textures, two transforms, two layers: the first replaces, the second modulates.
OmatDesc OmatExampleTwoLayers();
// The same with a program table, two programs and two techniques.
OmatDesc OmatExampleWithPrograms();
