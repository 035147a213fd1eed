/*
 * Packs many rectangles into one shared texture. CIGrRectangleSheet keeps a tree in which a leaf
 * is a free or used rectangle and an inner node is divided completely between its two children.
 * Place takes a leaf, makes the sheet texture on first use, copies an image if there is one, and
 * returns a new CIGrTexture on the shared data. Releasing that texture runs
 * IGrTextureSheetRelease, which finds the leaf through its record and gives it back. Sheet and
 * rectangles may end in either order, because a dying sheet clears the sheet pointer in the
 * records still in use.
 */
#include "engine/gr/grtexsheet.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t SHEET_TEXTURE_FLAGS = 0x10110; // a render target without mips
constexpr uint32_t FREE_RECORD_CHUNK = 64;

using Node = CIGrRectangleSheet::Node;

// NewLeaf writes the guard value, so a mismatch means the pointer is not a node or the memory was
// overwritten.
void CheckNode(const Node* node) {
    ASSERTMSG(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
}

// Rectangles are stored as left, top, right, bottom, with right and bottom exclusive.
uint32_t Width(const Node* node) {
    return node->rect[2] - node->rect[0];
}

uint32_t Height(const Node* node) {
    return node->rect[3] - node->rect[1];
}

CIGrTextureSheet* SheetFromHandle(HGrTextureSheet sheet) {
    CIGrTextureSheet* sheetPtr = HandleLookupAs<CIGrTextureSheet>(sheet, GR_KEY_TEXTURE_SHEET);
    ASSERT(sheetPtr);
    return sheetPtr;
}

// The sheet texture: modifiable data without bits, ready as it stands.
void CreateTexture(CIGrTextureSheet* sheet) {
    if (sheet->m_texture)
        return;
    // The root starts at 0, 0, so its right and bottom edges are the sheet's size.
    const Coord2u dims = {sheet->m_packer.m_root->rect[2], sheet->m_packer.m_root->rect[3]};
    CIGrTexture2dData* data =
        new CIGrTexture2dData(sheet->m_textureFlags | GR_TEXTURE_ENABLE_MODIFICATION);
    if ((data->m_flags & GR_TEXTURE_CURSOR) &&
        (dims.x != GR_TEXTURE_CURSOR_SIZE || dims.y != GR_TEXTURE_CURSOR_SIZE)) {
        LogMsgA(2, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_SIZE,
                GR_TEXTURE_CURSOR_SIZE);
    } else {
        data->m_format = sheet->m_textureFormat;
        data->m_dims = dims;
        data->m_levels = (data->m_flags & GR_TEXTURE_NO_MIPS) ? 1 : ImgCalcLevelCount(dims);
        data->m_ready = true;
        data->MarkReplaced();
    }
    sheet->m_texture = new CIGrTexture(data, false);
    // This is the sheet's own reference, dropped in its destructor.
    sheet->m_texture->AddRef();
}

// The image's top-left rectangle into the leaf's corner of the sheet texture.
void CopyImage(CIGrTextureSheet* sheet, const Node* leaf, uint8_t* const* levels, uint32_t format,
               Coord2u dims, uint32_t levelCount) {
    CIGrTexture2dData* data = IGrTexture2d(sheet->m_texture);
    if (data->m_flags & GR_TEXTURE_NO_MIPS)
        ASSERTMSG(levelCount == 1, "!mipLevels || levels == 1");
    // Bits are made only for the first image; a sheet that merely reserves rectangles never needs
    // them. They are cleared so that texels outside the placed images have a defined value.
    const bool allocated = !data->m_bits;
    if (allocated) {
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        for (uint32_t level = 0; level < data->m_levels; ++level)
            memset(data->m_bits[level], 0, ImgCalcLevelSize(data->m_format, data->m_dims, level));
    }
    const uint32_t w = Width(leaf), h = Height(leaf);
    uint32_t passes = 1;
    // The source rectangle has the leaf's size, not the image's: a 20x10 leaf takes the top-left
    // 20x10 texels of a 32x16 image. Levels that only one side has are left out.
    ImgBlt(data->m_bits, nullptr, data->m_format, {leaf->rect[0], leaf->rect[1]}, data->m_dims,
           nullptr, levels, nullptr, format, {0, 0, w, h}, dims, nullptr,
           std::min(levelCount, data->m_levels), 0, &passes);
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, u"ProcessBlt()", data->m_format, format, 0);
    // New bits concern the whole texture, while a later image changes only its own rectangle.
    if (allocated)
        data->MarkReplaced();
    else
        data->MarkDirty(leaf->rect);
}

// Shared by reservation and image placement; null when the rectangle does not fit.
CIGrTexture* Place(CIGrTextureSheet* sheet, Coord2u size, uint8_t* const* levels, uint32_t format,
                   Coord2u dims, uint32_t levelCount, uint32_t rect[4]) {
    CIGrRectangleSheet& packer = sheet->m_packer;
    // The product needs 64 bits: 65536x65536 would wrap to 0 in 32 and pass the test below. That
    // test only refuses early; whether the shape fits is for Find to decide.
    const uint64_t texels = uint64_t(size.x) * size.y;
    if (!size.x || !size.y || texels > packer.m_freeTexels)
        return nullptr;
    Node* leaf = packer.Find(size.x, size.y, packer.m_root, false);
    if (!leaf)
        return nullptr;
    // Find marks the leaf but does not count it, so the texels are taken off here; Free adds them
    // back. The cast loses nothing, since the value is at most m_freeTexels.
    packer.m_freeTexels -= uint32_t(texels);
    // The caller's rectangle is written only on success.
    memcpy(rect, leaf->rect, sizeof(leaf->rect));
    CreateTexture(sheet);
    if (levels)
        CopyImage(sheet, leaf, levels, format, dims, levelCount);

    CIGrTextureSheetAlloc* record;
    if (sheet->m_freeRecords.Count()) {
        record = sheet->m_freeRecords.Pop();
    } else {
        record = new CIGrTextureSheetAlloc;
    }
    record->leaf = leaf;
    record->sheet = sheet;
    sheet->m_allocations.LinkTail(record);
    // Each rectangle gets its own texture object on the common data, so its release can be told
    // apart from that of its neighbours. The reference added here belongs to the caller.
    CIGrTexture* texture = new CIGrTexture(sheet->m_texture->m_data, false);
    texture->AddRef();
    IGrTextureSetReleaseProc(texture, IGrTextureSheetRelease, record);
    return texture;
}

HGrTexture MakeTextureHandle(CIGrTexture* texture) {
    ASSERT(PropIsInteractive());
    // Takes over the caller's reference. The handle is made before that reference is dropped, so
    // the texture cannot die in between.
    HGrTexture handle = HandleCreate(texture, "HGrTexture", GR_KEY_TEXTURE);
    texture->Release();
    return handle;
}

} // namespace

CIGrRectangleSheet::CIGrRectangleSheet(uint32_t width, uint32_t height)
    : m_totalTexels(width * height), m_freeTexels(width * height) {
    m_root = NewLeaf(nullptr, 0, 0, width, height);
}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    FreeTree(m_root);
}

Node* CIGrRectangleSheet::NewLeaf(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1,
                                  uint32_t y1) {
    Node* node = static_cast<Node*>(m_pool.Alloc(sizeof(Node), "CIGrRectangleSheet::Node"));
    *node = {Node::GUARD_VALUE, parent, {nullptr, nullptr}, 0, {x0, y0, x1, y1}};
    return node;
}

void CIGrRectangleSheet::FreeTree(Node* node) {
    CheckNode(node);
    // Children come and go in pairs, so testing the first one is enough.
    if (node->child[0]) {
        FreeTree(node->child[0]);
        FreeTree(node->child[1]);
    }
    m_pool.Free(node);
}

// Finds or cuts a leaf of exactly w by h. In an empty 64x64 sheet, a request for 16x8 first cuts
// off the row 0,0,64,8, then cuts that row into 0,0,16,8 and a rest that later requests of height
// 8 can use. A trial makes the same cuts but leaves the leaf unmarked, so the caller must pass it
// to Free to merge them again.
Node* CIGrRectangleSheet::Find(uint32_t w, uint32_t h, Node* node, bool trial) {
    CheckNode(node);
    if (node->child[0]) {
        // Looks first where the height matches, which keeps rows of equal height together; the
        // other child is still tried if that fails.
        const int first = h == Height(node->child[0]) ? 0 : 1;
        if (Node* found = Find(w, h, node->child[first], trial))
            return found;
        return Find(w, h, node->child[1 - first], trial);
    }
    if (node->used || Width(node) < w || Height(node) < h)
        return nullptr;
    if (Width(node) == w && Height(node) == h) {
        if (!trial)
            node->used = 1;
        return node;
    }
    const uint32_t* r = node->rect;
    const bool isFirstChild = node->parent && node->parent->child[0] == node;
    // A cut down the height needs w to be less than the node's width. Without the width test, a
    // first child as wide as the request would be cut into itself and an empty rest, again and
    // again.
    if (h == Height(node) || (isFirstChild && w != Width(node))) {
        node->child[0] = NewLeaf(node, r[0], r[1], r[0] + w, r[3]);
        node->child[1] = NewLeaf(node, r[0] + w, r[1], r[2], r[3]);
    } else {
        node->child[0] = NewLeaf(node, r[0], r[1], r[2], r[1] + h);
        node->child[1] = NewLeaf(node, r[0], r[1] + h, r[2], r[3]);
    }
    // The first child matches the request in one direction at least, so after at most one more cut
    // the size is exact.
    return Find(w, h, node->child[0], trial);
}

// Frees a leaf and merges upwards as long as both children of the parent are free leaves.
// Releasing the only 16x8 rectangle of a 64x64 sheet merges twice and leaves the root as one free
// leaf.
void CIGrRectangleSheet::Free(Node* node) {
    for (;;) {
        CheckNode(node);
        ASSERTMSG(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
        // Only the released leaf can be marked as used. Merged parents and trial leaves are not,
        // so no texel is counted twice.
        if (node->used)
            m_freeTexels += Width(node) * Height(node);
        ASSERTMSG(m_freeTexels <= m_totalTexels, "m_freeTexels <= rootWidth * rootHeight");
        node->used = 0;
        Node* parent = node->parent;
        if (!parent)
            return;
        Node* a = parent->child[0];
        Node* b = parent->child[1];
        if (a->used || b->used || a->child[0] || b->child[0])
            return;
        m_pool.Free(a);
        m_pool.Free(b);
        // Both pointers must be cleared, as they make the parent a leaf again for Find and for the
        // next round.
        parent->child[0] = parent->child[1] = nullptr;
        node = parent;
    }
}

CIGrTextureSheet::CIGrTextureSheet(Coord2u dims, uint32_t format, uint32_t textureFlags)
    : m_allocations(LINK_OFFSET(CIGrTextureSheetAlloc, link)), m_textureFlags(textureFlags),
      m_textureFormat(format), m_packer(dims.x, dims.y) {
    m_freeRecords.SetGrowChunk(FREE_RECORD_CHUNK);
}

CIGrTextureSheet::~CIGrTextureSheet() {
    if (m_texture)
        m_texture->Release();
    // Only idle records are deleted here; those in use belong to their textures until these are
    // released.
    for (unsigned i = 0; i < m_freeRecords.Count(); ++i)
        delete m_freeRecords[i];
    // Live rectangles keep the texture alive and later only delete their records.
    for (CIGrTextureSheetAlloc* record = m_allocations.Head(); record;
         record = m_allocations.Next(record))
        record->sheet = nullptr;
    // The walk above follows the links, so they are undone only after it.
    m_allocations.UnlinkAll();
}

CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t textureFlags) {
    ASSERT(dims.x && dims.y);
    return new CIGrTextureSheet(dims, format, textureFlags);
}

// The rectangle may be smaller than the image. The result carries a reference for the caller, and
// is null when there is no room.
CIGrTexture* IGrTextureSheetAddImage(CIGrTextureSheet* sheet, Coord2u rectSize,
                                     uint8_t* const* levels, uint32_t format, Coord2u dims,
                                     uint32_t levelCount, uint32_t rect[4]) {
    ASSERTMSG(rectSize.x <= dims.x && rectSize.y <= dims.y,
              "dataDims.x <= dims.x && dataDims.y <= dims.y");
    ASSERT(levels && levelCount);
    return Place(sheet, rectSize, levels, format, dims, levelCount, rect);
}

void IGrTextureSheetDestroy(CIGrTextureSheet* sheet) {
    delete sheet;
}

void IGrTextureSheetRelease(CIGrTexture*, void* argument) {
    CIGrTextureSheetAlloc* record = static_cast<CIGrTextureSheetAlloc*>(argument);
    CIGrTextureSheet* sheet = record->sheet;
    record->link.Unlink();
    // The leaf went with the sheet's node pool, so only the record is left to delete.
    if (!sheet) {
        delete record;
        return;
    }
    // The texels keep their old content; only the space becomes free.
    sheet->m_packer.Free(record->leaf);
    sheet->m_freeRecords.Add(record);
}

HGrTextureSheet GrTextureSheetCreate(Coord2u dims) {
    ASSERT(PropIsInteractive());
    return HandleCreate(IGrTextureSheetCreate(dims, GR_FORMAT_ARGB8888, SHEET_TEXTURE_FLAGS),
                        "HGrTextureSheet", GR_KEY_TEXTURE_SHEET);
}

HGrTexture GrTextureSheetAllocate(HGrTextureSheet sheet, Coord2u dims, uint32_t rect[4]) {
    CIGrTextureSheet* sheetPtr = SheetFromHandle(sheet);
    // Without levels nothing is copied. The handle stands for the whole sheet texture, and rect
    // tells which part is reserved.
    CIGrTexture* texture = Place(sheetPtr, dims, nullptr, 0, dims, 0, rect);
    return texture ? MakeTextureHandle(texture) : nullptr;
}

// Decided by a trial placement always: a quarter of the free texels says nothing about the
// shapes that are left, and impostors rely on an allocation succeeding after a yes.
uint32_t GrTextureSheetHasRoom(HGrTextureSheet sheet, Coord2u dims) {
    CIGrRectangleSheet& packer = SheetFromHandle(sheet)->m_packer;
    if (!dims.x || !dims.y || uint64_t(dims.x) * dims.y > packer.m_freeTexels)
        return 0;
    Node* leaf = packer.Find(dims.x, dims.y, packer.m_root, true);
    if (!leaf)
        return 0;
    // Undoes the trial's cuts and leaves m_freeTexels as it was, so an allocation of the same size
    // made next repeats them and succeeds.
    packer.Free(leaf);
    return 1;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    CIGrTextureSheet* sheetPtr = SheetFromHandle(sheet);
    CreateTexture(sheetPtr);
    // MakeTextureHandle drops one reference, so one is added here to keep the sheet's own.
    sheetPtr->m_texture->AddRef();
    return MakeTextureHandle(sheetPtr->m_texture);
}

uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet) {
    // True only when no texel is left; a sheet that is not full can still refuse a shape.
    return SheetFromHandle(sheet)->m_packer.m_freeTexels == 0;
}
