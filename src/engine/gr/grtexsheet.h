// Texture sheets: many small images packed into one 2-D texture. Each placed rectangle is a
// texture reference of its own on the sheet texture; destroying the reference frees the
// rectangle. Placement is a binary split of the sheet: a free leaf larger than the request
// splits in two, the request takes the first part, and freed leaves merge with free siblings.
// The rule a reader must know: a rectangle reference may outlive its sheet; it then only
// deletes its record and never touches the (gone) packer.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grtexture.h"

using HGrTextureSheet = HandleRec*; // kind "HGrTextureSheet", key 'grts'

class CIGrRectangleSheet {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;
        Node* parent;
        Node* child[2];
        uint32_t used;
        uint32_t rect[4]; // x0, y0, x1, y1 in sheet texels
    };

    CIGrRectangleSheet(uint32_t width, uint32_t height); // one free root leaf
    ~CIGrRectangleSheet();

    // A leaf of exactly w x h, split out of a free one; marked used unless a trial.
    Node* Find(uint32_t w, uint32_t h, Node* node, bool trial);
    void Free(Node* leaf); // merges free siblings upwards

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    Node* NewLeaf(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    void FreeTree(Node* node);

    TBlockPool m_pool;
};

class CIGrTextureSheet;

struct CIGrTextureSheetAlloc {
    TLink<CIGrTextureSheetAlloc> link;
    CIGrRectangleSheet::Node* leaf;
    CIGrTextureSheet* sheet; // null after the sheet was destroyed
};

class CIGrTextureSheet : public CHandleObject {
public:
    CIGrTextureSheet(Coord2u dims, uint32_t format, uint32_t textureFlags);
    ~CIGrTextureSheet() override;

    TList<CIGrTextureSheetAlloc> m_allocations; // live, in the order they were made
    uint32_t m_textureFlags;
    uint32_t m_textureFormat;
    CIGrRectangleSheet m_packer;
    TArray<CIGrTextureSheetAlloc*> m_freeRecords;
    CIGrTexture* m_texture = nullptr; // created on first use, counted by the sheet
};

// clang-format off
HGrTextureSheet GrTextureSheetCreate(Coord2u dims);  // "ARGB 8888" render-target texture
// A rectangle reserved (no pixels copied) under a reference that frees it; null when full.
HGrTexture GrTextureSheetAllocate(HGrTextureSheet sheet, Coord2u dims, uint32_t rect[4]);
uint32_t GrTextureSheetHasRoom(HGrTextureSheet sheet, Coord2u dims); // decided by a trial placement
inline HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, uint32_t rect[4]) { return GrTextureSheetAllocate(sheet, dims, rect); }
inline uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims) { return GrTextureSheetHasRoom(sheet, dims); }
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet); // the sheet texture, made when missing
uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet);       // no free texel left

CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t textureFlags);
// The top-left rectSize of an image copied into a new rectangle; a counted reference or null.
CIGrTexture* IGrTextureSheetAddImage(CIGrTextureSheet* sheet, Coord2u rectSize, uint8_t* const* levels,
                                     uint32_t format, Coord2u dims, uint32_t levelCount, uint32_t rect[4]);
void IGrTextureSheetDestroy(CIGrTextureSheet* sheet); // null is ignored
void IGrTextureSheetRelease(CIGrTexture* texture, void* record); // a rectangle reference died
// clang-format on
