// Palette inverse map. Candidates are sorted into a 15x15x15 grid of colour cells that overlap
// by half, so the nearest entry of a colour near a cell edge is still in its cell's list.
#include "engine/gr/img/imgpal.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgprec.h"

namespace {

constexpr unsigned CELLS = 15;
constexpr unsigned GRID_CELLS = CELLS * CELLS * CELLS;
constexpr unsigned MAX_NODES = 8 * 256 + GRID_CELLS; // 8 cells per entry, one per empty cell
constexpr uint16_t NO_NODE = 0xFFFF;

struct CellNode {
    uint16_t entry;
    uint16_t next;
};

struct Grid {
    uint16_t head[GRID_CELLS];
    CellNode nodes[MAX_NODES];
    unsigned used;
};

unsigned CellIndex(unsigned r, unsigned g, unsigned b) {
    return (r * CELLS + g) * CELLS + b;
}

void Push(Grid* grid, unsigned cell, unsigned entry) {
    ASSERT(grid->used < MAX_NODES);
    CellNode& node = grid->nodes[grid->used];
    node.entry = uint16_t(entry);
    node.next = grid->head[cell];
    grid->head[cell] = uint16_t(grid->used++);
}

// The cells of one channel whose range 16c .. 16c + 31 holds v.
unsigned ChannelCells(unsigned v, unsigned cells[2]) {
    int high = int(v / 16) > int(CELLS) - 1 ? int(CELLS) - 1 : int(v / 16);
    int low = int(v / 16) - 1;
    unsigned count = 0;
    if (low >= 0 && low != high)
        cells[count++] = unsigned(low);
    cells[count++] = unsigned(high);
    return count;
}

uint32_t PalRed(uint32_t p) {
    return (p >> 16) & 0xFF;
}
uint32_t PalGreen(uint32_t p) {
    return (p >> 8) & 0xFF;
}
uint32_t PalBlue(uint32_t p) {
    return p & 0xFF;
}

} // namespace

uint8_t* ImgPalBuildInverse(const uint32_t palette[256]) {
    uint32_t* sq = static_cast<uint32_t*>(MEMALLOC(256 * 256 * sizeof(uint32_t), 0));
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            sq[x + 256 * y] = uint32_t((x - y) * (x - y));
    }
    Grid* grid = static_cast<Grid*>(MEMALLOC(sizeof(Grid), 0));
    for (unsigned c = 0; c < GRID_CELLS; ++c)
        grid->head[c] = NO_NODE;
    grid->used = 0;

    bool anyCandidate = false;
    for (unsigned entry = 0; entry < 256; ++entry) {
        uint32_t p = palette[entry];
        if ((p >> 24) < 128)
            continue;
        anyCandidate = true;
        unsigned rc[2], gc[2], bc[2];
        unsigned rn = ChannelCells(PalRed(p), rc), gn = ChannelCells(PalGreen(p), gc),
                 bn = ChannelCells(PalBlue(p), bc);
        for (unsigned r = 0; r < rn; ++r) {
            for (unsigned g = 0; g < gn; ++g) {
                for (unsigned b = 0; b < bn; ++b)
                    Push(grid, CellIndex(rc[r], gc[g], bc[b]), entry);
            }
        }
    }

    // Empty cells get their one nearest candidate; the later entry wins a tie.
    for (unsigned cell = GRID_CELLS; anyCandidate && cell-- > 0;) {
        if (grid->head[cell] != NO_NODE)
            continue;
        uint32_t refR = 16 * (cell / (CELLS * CELLS) + 1);
        uint32_t refG = 16 * (cell / CELLS % CELLS + 1);
        uint32_t refB = 16 * (cell % CELLS + 1);
        unsigned best = 0;
        uint32_t bestDist = 0xFFFFFFFF;
        for (unsigned entry = 0; entry < 256; ++entry) {
            uint32_t p = palette[entry];
            if ((p >> 24) < 128)
                continue;
            uint32_t d = sq[PalRed(p) + 256 * refR] + sq[PalGreen(p) + 256 * refG] +
                         sq[PalBlue(p) + 256 * refB];
            if (d <= bestDist) {
                bestDist = d;
                best = entry;
            }
        }
        Push(grid, cell, best);
    }

    unsigned transparent = 0;
    for (unsigned entry = 1; entry < 256; ++entry) {
        if ((palette[entry] >> 24) < (palette[transparent] >> 24))
            transparent = entry;
    }

    uint8_t* inverse = static_cast<uint8_t*>(MEMALLOC(IMG_PAL_INVERSE_BYTES, 0));
    for (uint32_t color = 0; color < 65536; ++color) {
        uint32_t r = EQ_UP(8, 5, color >> 11), g = EQ_UP(8, 6, (color >> 5) & 0x3F),
                 b = EQ_UP(8, 5, color & 0x1F);
        auto cellOf = [](uint32_t v) {
            int c = int((v + 8) >> 4) - 1;
            return unsigned(c < 0 ? 0 : c > int(CELLS) - 1 ? int(CELLS) - 1 : c);
        };
        uint16_t node = grid->head[CellIndex(cellOf(r), cellOf(g), cellOf(b))];
        // Without any candidate every colour takes the transparent index.
        unsigned best = transparent;
        uint32_t bestDist = 0xFFFFFFFF;
        for (; node != NO_NODE; node = grid->nodes[node].next) {
            uint32_t p = palette[grid->nodes[node].entry];
            uint32_t d =
                sq[PalRed(p) + 256 * r] + sq[PalGreen(p) + 256 * g] + sq[PalBlue(p) + 256 * b];
            // Lists run in descending palette order: <= leaves the lowest index on a tie.
            if (d <= bestDist) {
                bestDist = d;
                best = grid->nodes[node].entry;
            }
        }
        inverse[color] = uint8_t(best);
    }
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = uint8_t(transparent);

    MemFree(grid);
    MemFree(sq);
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

int ImgPalHasAlpha(const uint32_t palette[256]) {
    for (unsigned entry = 0; entry < 256; ++entry) {
        if ((palette[entry] >> 24) != 255)
            return 1;
    }
    return 0;
}
