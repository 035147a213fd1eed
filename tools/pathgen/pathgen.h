// Path data writer for tests, benchmarks and fixtures: expanded path data (header, chunks 7,
// 8, 12, 13, 14, 255) and its stripped form from a small description. It derives the
// trapezoids' neighbours from shared edges and builds the point-location nodes (Y nodes on
// band boundaries, X nodes on sides) on its own: it shares no code with the reader.
//
// Description text, one command a line ('#' starts a comment):
//   map                                   a new path map (the first is the ground)
//   band <yBottom> <yTop>                 a new band of trapezoids in the current map
//   trap <xlb> <xrb> <xlt> <xrt> [left <p>] [right <p>]  a trapezoid of the band, left to
//                                         right; left/right name a portal of the map on that side
//   portal <pairId> <otherMap> [flags]    portal p of the current map (numbered from 0)
//   prop <index>...                       the prop list (entry 0 stands for the ground)
//   rect <x0> <y0> <x1> <y1>              the world rectangle of the obstacle grid
//   obstacle <x> <y> <radius>
//   start <x> <y>                         a start point
//   sequence <n>, outofsync               header sequence; chunk 14's flag
//
// Build inputs of an expansion (what the map's layers deliver), written as a source set and
// stripped data that carries the chosen reference checksum:
//   samples <columns> <rows> <height>     terrain samples 96 apart, all at one height
//   plateau <i0> <j0> <i1> <j1> <height>  samples i0..i1 by j0..j1 (inclusive) at a height
//   slope <i0> <j0> <i1> <j1> <h0> <h1>   the same samples rising from h0 at i0 to h1 at i1
//   wall <plane> <x> <y> <x> <y>...       a polyline of a plane (repeat the first point to close)
//   gate <plane> <pairId> <otherMap> <x0> <y0> <x1> <y1> [oneway|back|both]  a portal segment
//   seed <plane> <x> <y>                  a seed record of the collision points
//   keep <x> <y> <x> <y>                  a line the ground trace keeps walkable
//   pathable <index>...                   the pathable-prop list
//   placement <x> <y> <radius>            a zone placement (radius 0: no obstacle)
//   reference <n>                         the server's checksum in chunk 14
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PathGenTrap {
    float xLeftBottom, xRightBottom, xLeftTop, xRightTop;
    int portalLeft = -1, portalRight = -1;
};

struct PathGenBand {
    float yBottom, yTop;
    std::vector<PathGenTrap> traps;
};

struct PathGenPortal {
    uint16_t pairId;
    uint16_t otherMap;
    uint8_t flags = 0;
};

struct PathGenMap {
    std::vector<PathGenBand> bands; // bottom up
    std::vector<PathGenPortal> portals;
};

struct PathGenCircle {
    float x, y, radius;
};

// A collision record as the placed objects and props deliver it.
struct PathGenSourcePoint {
    float x, y;
    uint32_t plane, flags;
    uint16_t pairId = 0, otherMap = 0;
};

struct PathGenSources {
    uint32_t columns = 0, rows = 0; // rows downward from the rectangle's top left
    std::vector<float> heights;
    std::vector<PathGenSourcePoint> points;
    std::vector<float> portalPoints; // x, y pairs
    std::vector<uint16_t> pathable;
    std::vector<PathGenCircle> placements;
    uint32_t reference = 0;
};

struct PathGenDesc {
    std::vector<PathGenMap> maps;
    std::vector<uint16_t> props;
    float rect[4] = {0, 0, 0, 0};
    std::vector<PathGenCircle> obstacles;
    std::vector<float> startPoints; // x, y pairs
    uint32_t sequence = 1;
    uint8_t outOfSync = 0;
    PathGenSources sources;
};

// Damage the writer can build in, each a fault the reader must refuse.
enum PathGenBreak {
    PATHGEN_SOUND,
    PATHGEN_WRONG_TAG,          // the first map's counts chunk carries another tag
    PATHGEN_NEIGHBOUR_RANGE,    // a neighbour index equal to the trapezoid count
    PATHGEN_PORTAL_REF_RANGE,   // a portal trapezoid reference past the trapezoids
    PATHGEN_PORTAL_FIRST_RANGE, // a portal's references running past the list
    PATHGEN_BAD_ROOT,           // root type 3
    PATHGEN_FAST_SAVE,          // header sequence 0xFFFFFFFF
    PATHGEN_INVERTED,           // a trapezoid whose top lies below its bottom
    PATHGEN_OBSTACLE_FIRST,     // a cell's first obstacle past the records
    PATHGEN_NODE_RANGE,         // a node child past its kind's count
    PATHGEN_BREAKS,
};

// clang-format off
std::vector<uint8_t> PathGenWrite(const PathGenDesc& desc, PathGenBreak damage = PATHGEN_SOUND);
std::vector<uint8_t> PathGenWriteStripped(const PathGenDesc& desc);
// Stripped data as a map ships it for expansion: header, start points (x, y pairs), the
// server's reference checksum and the end.
std::vector<uint8_t> PathGenStripped(uint32_t sequence, const std::vector<float>& startPoints, uint32_t reference);
std::vector<uint8_t> PathGenSourceStripped(const PathGenDesc& desc); // start points and sources.reference
bool     PathGenParse(const std::string& text, PathGenDesc* desc, std::string* error); // error: "line N: ..."
// A maze of rooms joined by doors: columns x rows cells of the given size, each a square
// room; doors join neighbouring rooms through gaps in their shared walls (seeded).
PathGenDesc PathGenMaze(unsigned columns, unsigned rows, float cell, uint32_t seed);
// A perfect maze of square cells whose shared edges match exactly: cells of one row touch
// side to side through portal pairs where a passage runs, rows are joined through connector
// rectangles as wide as the cell in the gap bands between them (seeded spanning tree).
PathGenDesc PathGenGridMaze(unsigned columns, unsigned rows, float cell, float gap, uint32_t seed);
// clang-format on
