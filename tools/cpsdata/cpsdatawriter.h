// Writes composite data files (archive file 13290) from a description: the id lists of each
// race index, profession and data type, and the records in composite-id order. The standard
// content is 3 race indices x 11 professions x 20 data types with records of every list
// type and of item types, each with its geometry and texture file ids.
#pragma once

#include <cstdint>
#include <vector>

#include "hv/composite/data/cpsdata.h"

struct CpsDataSpec {
    unsigned races = 0; // written as one byte; the writer refuses more than 255
    // Indexed by CpsDataListIndex; missing lists are written empty.
    std::vector<std::vector<uint16_t>> lists;
    // Record i is composite id i (record 0 is written but never used). File id k is written
    // when bit k of the word is set, whatever its value.
    std::vector<CompositeRecord> records;
};

// An archive file of the content: its id, the stream it goes to and its bytes.
struct CpsDataFile {
    uint32_t id;
    unsigned stream;
    std::vector<uint8_t> bytes;
};

// clang-format off
unsigned CpsDataListIndex(unsigned race, unsigned profession, unsigned type); // nesting order
uint32_t CpsDataWord(unsigned type, unsigned profession, uint32_t flags, const uint32_t file[COMPOSITE_FILE_SLOTS]); // file bits from the non-zero ids
bool CpsDataWrite(const CpsDataSpec& spec, std::vector<uint8_t>* bytes);       // false: spec out of range
CpsDataSpec CpsDataStandard();                                                 // the test content
CpsDataSpec CpsDataSmall();    // the demo archive's: race index 0, professions 1 and 2, items of types 14-19
// The texture and geometry files the records name: each texture a flat colour of its own as
// a TGA as large as its component's place in the body pictures, with its half-size variant
// under id + 1; each geometry a box model in the
// model layer's expanded stream (2): a skeleton marked composited, and pieces a player's model
// can merge onto it (skinned to its root, drawn with the armor blit). Ids named twice are
// written once.
// A skeleton record's geometry (data types 1 and 2) goes through `dressSkeleton` first, when
// given: a writer of demo content gives it bones and sequences there. A piece the player's
// model merges (the geometry of slots 0 and 5) goes through `dressPiece` with the component
// its record's type fills (COMPOSITE_COMPONENTS: none), where demo content shapes it into its
// place on the body.
struct MdlgenModel;
void CpsDataAssets(const CpsDataSpec& spec, std::vector<CpsDataFile>* files, void (*dressSkeleton)(MdlgenModel*) = nullptr,
                   void (*dressPiece)(MdlgenModel*, unsigned component) = nullptr);
// The part of the armor picture a piece of the component shows, as texture coordinates (u, v
// from, u, v to): the middle of the component's first rectangle; false when it has none.
bool CpsDataPartUv(unsigned profession, unsigned sex, unsigned component, float uv[4]);
constexpr unsigned CPSDATA_BLIT_ARMOR = 1; // the picture the pieces are drawn with
std::vector<uint8_t> CpsDataTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb); // 32-bit, top-left origin
std::vector<uint8_t> CpsDataTgaFlat(uint32_t width, uint32_t height, uint32_t argb); // one colour, run-length coded
// First file id the standard content uses; textures take two ids (the reduced-size variant).
constexpr uint32_t CPSDATA_FIRST_FILE_ID = 0x30000;
constexpr unsigned CPSDATA_RACES = 3;
constexpr unsigned CPSDATA_ITEM_TYPES = 30; // item records of types 14-43
// clang-format on
