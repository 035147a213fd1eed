// Two-dimensional cell array stored as tiles of 32 x 32 cells, so neighbouring rows of a
// region share cache lines. Tiles are listed row by row (tile index = x / 32 + (y / 32) *
// tiles per row); a cell's index inside its tile is (y mod 32) * 32 + x mod 32. Walks go
// through a cursor whose run ends at the tile row or the array row, whichever comes first.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <cstdint>

constexpr unsigned TILED_TILE_SIZE = 32;
constexpr unsigned TILED_TILE_CELLS = TILED_TILE_SIZE * TILED_TILE_SIZE;

template <class T = uint32_t> class TTiledArray2d {
public:
    TTiledArray2d() = default;
    TTiledArray2d(const TTiledArray2d&) = delete;
    TTiledArray2d& operator=(const TTiledArray2d&) = delete;
    ~TTiledArray2d() { Destroy(); }

    void Create(unsigned width, unsigned height); // zero-filled cells; replaces any content
    void Destroy();                               // frees the tiles
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }
    unsigned TilesPerRow() const { return m_tilesPerRow; }
    unsigned TileRows() const { return m_tileRows; }
    T* Tile(unsigned index) const { return m_tiles[index]; } // row-major tile order
    T& Cell(unsigned x, unsigned y) const;                   // inside the array

private:
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_tilesPerRow = 0;
    unsigned m_tileRows = 0;
    TFixedArray<T*> m_tiles;
    T* m_cells = nullptr; // one block behind every tile
};

template <class T> class TTiledCursor {
public:
    explicit TTiledCursor(const TTiledArray2d<T>* array) : m_array(array) { Seek(0, 0); }

    void Seek(unsigned x, unsigned y); // a position outside the array goes to (0, 0)
    void Step(unsigned count = 1);     // count cells to the right, re-seeking past the run
    unsigned X() const { return m_x; }
    unsigned Y() const { return m_y; }
    T* Tile() const { return m_tile; }     // the tile holding the cell
    T* Cell() const { return m_cell; }     // null only for an empty array
    unsigned Run() const { return m_run; } // cells from Cell() to the end of the run
    T* RunLast() const { return m_last; }  // last cell of the run
    T* Above() const;                      // the cell one row up, across tiles; null in row 0
    T* Left() const; // the cell one column left, across tiles; null in column 0

private:
    const TTiledArray2d<T>* m_array;
    unsigned m_x = 0;
    unsigned m_y = 0;
    T* m_tile = nullptr;
    T* m_cell = nullptr;
    unsigned m_run = 0;
    T* m_last = nullptr;
};

template <class T> void TTiledArray2d<T>::Create(unsigned width, unsigned height) {
    Destroy();
    if (!width || !height)
        return;
    m_width = width;
    m_height = height;
    m_tilesPerRow = (width + TILED_TILE_SIZE - 1) / TILED_TILE_SIZE;
    m_tileRows = (height + TILED_TILE_SIZE - 1) / TILED_TILE_SIZE;
    const size_t tiles = size_t(m_tilesPerRow) * m_tileRows;
    m_cells = static_cast<T*>(MEMALLOC(tiles * TILED_TILE_CELLS * sizeof(T), MEM_ZERO));
    m_tiles.SetCount(unsigned(tiles));
    for (size_t i = 0; i < tiles; ++i)
        m_tiles[unsigned(i)] = m_cells + i * TILED_TILE_CELLS;
}

template <class T> void TTiledArray2d<T>::Destroy() {
    m_tiles.Clear();
    MemFree(m_cells);
    m_cells = nullptr;
    m_width = m_height = m_tilesPerRow = m_tileRows = 0;
}

template <class T> T& TTiledArray2d<T>::Cell(unsigned x, unsigned y) const {
    ASSERT((x < m_width) && (y < m_height));
    T* tile = m_tiles[x / TILED_TILE_SIZE + (y / TILED_TILE_SIZE) * m_tilesPerRow];
    return tile[(y % TILED_TILE_SIZE) * TILED_TILE_SIZE + x % TILED_TILE_SIZE];
}

template <class T> void TTiledCursor<T>::Seek(unsigned x, unsigned y) {
    if (x >= m_array->Width() || y >= m_array->Height()) {
        x = 0;
        y = 0;
    }
    m_x = x;
    m_y = y;
    if (!m_array->Width() || !m_array->Height()) {
        m_tile = m_cell = m_last = nullptr;
        m_run = 0;
        return;
    }
    m_tile = m_array->Tile(x / TILED_TILE_SIZE + (y / TILED_TILE_SIZE) * m_array->TilesPerRow());
    m_cell = m_tile + (y % TILED_TILE_SIZE) * TILED_TILE_SIZE + x % TILED_TILE_SIZE;
    m_run = std::min(m_array->Width() - x, TILED_TILE_SIZE - x % TILED_TILE_SIZE);
    m_last = m_cell + m_run - 1;
}

template <class T> void TTiledCursor<T>::Step(unsigned count) {
    if (count < m_run) {
        m_x += count;
        m_cell += count;
        m_run -= count;
        return;
    }
    Seek(m_x + count, m_y);
}

template <class T> T* TTiledCursor<T>::Above() const {
    if (!m_cell || !m_y)
        return nullptr;
    if (m_y % TILED_TILE_SIZE)
        return m_cell - TILED_TILE_SIZE;
    T* tile =
        m_array->Tile(m_x / TILED_TILE_SIZE + (m_y / TILED_TILE_SIZE - 1) * m_array->TilesPerRow());
    return tile + (TILED_TILE_SIZE - 1) * TILED_TILE_SIZE + m_x % TILED_TILE_SIZE;
}

template <class T> T* TTiledCursor<T>::Left() const {
    if (!m_cell || !m_x)
        return nullptr;
    if (m_x % TILED_TILE_SIZE)
        return m_cell - 1;
    T* tile =
        m_array->Tile(m_x / TILED_TILE_SIZE - 1 + (m_y / TILED_TILE_SIZE) * m_array->TilesPerRow());
    return tile + (m_y % TILED_TILE_SIZE) * TILED_TILE_SIZE + TILED_TILE_SIZE - 1;
}
