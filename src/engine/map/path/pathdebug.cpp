// The debug view: each ground trapezoid's sides that are not portals, its open top and bottom
// edges and the parts of its top edge that no neighbour above covers, drawn as bands with
// the obstacles as cylinders in one model that a recolour only gives a new material.
#include "engine/map/path/pathdebug.h"

#include <cstring>

#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

namespace {

// 0xFFFF marks a side without a portal; any other value means the side is a portal and is not
// drawn.
bool IsWall(uint16_t portal) {
    return portal == 0xFFFF;
}

void Add(std::vector<PathDebugSegment>* walls, float x0, float y0, float x1, float y1) {
    walls->push_back({x0, y0, x1, y1});
}

// The parts of t's top edge that its upper neighbours leave open.
void TopGaps(const PathTrapezoid& t, std::vector<PathDebugSegment>* walls) {
    // The caller must make sure that above[0] is set, since it is read without a check. The gaps
    // are worked out from left to right, with last as the rightmost neighbour.
    const PathTrapezoid* a0 = t.above[0];
    const PathTrapezoid* a1 = t.above[1];
    const PathTrapezoid* last = a1 ? a1 : a0;
    // Ends that match exactly leave no gap. The ends need not be in rising order: a right-hand gap
    // may run from 300 back to 250.
    const auto part = [&](float from, float to) {
        if (from != to)
            Add(walls, from, t.yTop, to, t.yTop);
    };
    // The second trapezoid below a single neighbour only draws its right part.
    const bool second = !a1 && a0->below[1] == &t;
    // When two trapezoids share one upper neighbour, the first draws the gap between them as its
    // right part, so the second leaves out its left part to avoid drawing it twice.
    if (!second)
        part(t.xLeftTop, a0->xLeftBottom);
    // Neighbours with bottoms from 50 to 100 and from 150 to 250 leave 100 to 150 open.
    if (a1)
        part(a0->xRightBottom, a1->xLeftBottom);
    // The right part ends at the next trapezoid under the same neighbour if there is one,
    // otherwise at the neighbour's own right end.
    const PathTrapezoid* beside = last->below[1];
    part(t.xRightTop, beside && beside != &t ? beside->xLeftTop : last->xRightBottom);
}

} // namespace

// For each trapezoid the order is left side, right side, top edge, bottom edge, then the gaps in a
// covered top. Earlier content of walls is dropped even when there is no map.
void PathDebugWalls(const Path* path, std::vector<PathDebugSegment>* walls) {
    walls->clear();
    if (path->staticData.map.empty())
        return;
    for (const PathTrapezoid& t : path->staticData.map[0].trapezoids) {
        const bool portalsBothSides = !IsWall(t.portalLeft) && !IsWall(t.portalRight);
        const bool pointTop = t.xLeftTop == t.xRightTop;
        const bool pointBottom = t.xLeftBottom == t.xRightBottom;
        // A side whose two ends coincide has no length and is left out.
        if (IsWall(t.portalLeft) && !(t.xLeftTop == t.xLeftBottom && t.yTop == t.yBottom))
            Add(walls, t.xLeftTop, t.yTop, t.xLeftBottom, t.yBottom);
        if (IsWall(t.portalRight) && !(t.xRightTop == t.xRightBottom && t.yTop == t.yBottom))
            Add(walls, t.xRightTop, t.yTop, t.xRightBottom, t.yBottom);
        if (!t.above[0]) {
            // A top that is a point has no edge to draw. Between two portals the bottom edge is
            // drawn in its place, so an open bottom then appears twice in the list.
            if (!pointTop)
                Add(walls, t.xLeftTop, t.yTop, t.xRightTop, t.yTop);
            else if (portalsBothSides)
                Add(walls, t.xLeftBottom, t.yBottom, t.xRightBottom, t.yBottom);
        }
        // The mirror of the top: a point at the bottom between two portals draws the top edge
        // instead.
        if (!t.below[0]) {
            if (!pointBottom)
                Add(walls, t.xLeftBottom, t.yBottom, t.xRightBottom, t.yBottom);
            else if (portalsBothSides)
                Add(walls, t.xLeftTop, t.yTop, t.xRightTop, t.yTop);
        }
        // TopGaps reads above[0] directly, so it may only run when that neighbour exists.
        if (t.above[0])
            TopGaps(t, walls);
    }
}

// Each wall becomes an upright quad of four vertices and six indices, its ends placed around the
// ground's altitude.
void PathDebugBands(const std::vector<PathDebugSegment>& walls, PathAltitudeProc altitude,
                    uintptr_t user, std::vector<PathDebugGeoset>* geosets) {
    geosets->clear();
    for (const PathDebugSegment& s : walls) {
        // Tested before a band is added, so a geoset can pass the limit by one band: 10,000 bands
        // make exactly 60,000 indices and still let one more in, giving 60,006. The highest vertex
        // number is then 40,003, which fits 16 bits.
        if (geosets->empty() || geosets->back().indices.size() > PATH_DEBUG_GEOSET_INDICES)
            geosets->emplace_back();
        PathDebugGeoset& g = geosets->back();
        // Three floats make a vertex, so this is the number the band's first corner will get; it
        // must be read before the insert.
        const uint16_t first = uint16_t(g.vertices.size() / 3);
        // Altitude is asked only at the two ends, so a band runs straight between them whatever
        // the ground does on the way.
        const float z0 = altitude(user, s.x0, s.y0), z1 = altitude(user, s.x1, s.y1);
        // Corners go top and bottom at the first end, then bottom and top at the second, so that
        // triangles 0 1 2 and 0 2 3 share a diagonal and fill the quad.
        const float corners[12] = {
            s.x0, s.y0, z0 + PATH_DEBUG_BAND_HALF, s.x0, s.y0, z0 - PATH_DEBUG_BAND_HALF,
            s.x1, s.y1, z1 - PATH_DEBUG_BAND_HALF, s.x1, s.y1, z1 + PATH_DEBUG_BAND_HALF};
        g.vertices.insert(g.vertices.end(), corners, corners + 12);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            g.indices.push_back(uint16_t(first + i));
    }
}

namespace {

// Bands and obstacle cylinders in one model with one material.
HandleRec* BuildModel(const Path* path, HandleRec* material, PathAltitudeProc altitude,
                      uintptr_t user) {
    std::vector<PathDebugSegment> walls;
    PathDebugWalls(path, &walls);
    std::vector<PathDebugGeoset> geosets;
    PathDebugBands(walls, altitude, user, &geosets);
    std::vector<HandleRec*> geometry;
    for (const PathDebugGeoset& g : geosets) {
        // The geoset adopts both blocks: they come from the heap it frees them to.
        const size_t vertexBytes = g.vertices.size() * sizeof(float);
        const size_t indexBytes = g.indices.size() * sizeof(uint16_t);
        void* vertices = MemNew(vertexBytes);
        void* indices = MemNew(indexBytes);
        std::memcpy(vertices, g.vertices.data(), vertexBytes);
        std::memcpy(indices, g.indices.data(), indexBytes);
        // A geoset that can't be created is left out and the rest of the view is still built.
        if (HandleRec* geoset =
                GrGeosetCreate(uint32_t(g.vertices.size() / 3), GR_FVF_POSITION, vertices,
                               uint32_t(g.indices.size()), static_cast<const uint16_t*>(indices),
                               GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES))
            geometry.push_back(geoset);
    }
    for (const PathObstacle& o : path->staticData.obstacles.obstacles) {
        const float center[2] = {o.x, o.y};
        const float z = altitude(user, o.x, o.y);
        // The cylinder reaches from the band's depth below the ground up to the ground at the
        // obstacle's centre.
        const float range[2] = {z - PATH_DEBUG_BAND_HALF, z};
        if (HandleRec* cylinder =
                GrBuildCylinder(center, o.radius, range, PATH_DEBUG_CYLINDER_SIDES))
            geometry.push_back(cylinder);
    }
    // With nothing to draw, the path keeps a null model and still counts as off, so the next
    // toggle tries to build again.
    if (geometry.empty())
        return nullptr;
    const std::vector<HandleRec*> materials(geometry.size(), material);
    HandleRec* model = GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(),
                                     nullptr, nullptr);
    // Closed whether or not the model was made, as only the model is passed on.
    for (HandleRec* g : geometry)
        HandleClose(g);
    if (model) {
        // The world transform is identity only while the model's transform is set; the pop gives
        // the caller's back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return model;
}

} // namespace

Path::~Path() {
    if (debugModel)
        HandleClose(debugModel);
}

void PathDebugBuild(Path* path, bool enable, uint32_t color, PathAltitudeProc altitude,
                    uintptr_t user) {
    if (!enable) {
        if (path->debugModel)
            HandleClose(path->debugModel);
        // Cleared because a null model is what marks the view as off; the destructor would
        // otherwise close the same handle again.
        path->debugModel = nullptr;
        return;
    }
    // Comes after the disable branch, so a model can be closed whether or not there are maps.
    if (path->staticData.map.empty())
        return;
    HandleRec* texture = GrTextureCreateColor(color);
    const uint32_t op = PATH_DEBUG_TEX_OP, flags = 0;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, PATH_DEBUG_MATERIAL_FLAGS, 0);
    if (material) {
        // A built model keeps its geometry and only changes material; altitude and user go unused
        // here. To pick up changed walls, the view must be turned off and on again.
        if (path->debugModel)
            GrModelSetMaterialAll(path->debugModel, material);
        else
            path->debugModel = BuildModel(path, material, altitude, user);
        HandleClose(material);
    }
    if (texture)
        HandleClose(texture);
}

void PathDebugToggle(Path* path, uint32_t color, PathAltitudeProc altitude, uintptr_t user) {
    // The model pointer itself is the on/off state, so no separate flag can disagree with it.
    PathDebugBuild(path, !path->debugModel, color, altitude, user);
}

// Appends to models without clearing it. The path still owns the handle, so the entry must not be
// used once the view is closed or the path destroyed.
void PathDebugCollect(const Path* path, TArray<HandleRec*>* models) {
    if (path->debugModel)
        models->Add(path->debugModel);
}
