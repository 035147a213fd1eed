// The bridge: the library's engine, the map's mesh on it and the agent's shape. Positions
// cross as whole library units at height 50000; walks run in double precision and back off
// one unit from the blocking edge.
#include "engine/map/pathengine/peapi.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/pathengine/peiface.h"
#include "platform/module/osmodule.h"

namespace {

constexpr const char* LIBRARY = "PathEngine.dll";
constexpr const char* ENTRY = "#1";
constexpr int32_t PROBE_HEIGHT = 50000;
// The agent's shape: a convex hexagon in library units.
constexpr int32_t SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
constexpr int32_t CURVE_SECTION = 20;
constexpr float CURVE_RATIO1 = 0.3f, CURVE_RATIO2 = 0.4f;
// Library units reach as far as the rounding does; farther points are off the mesh.
constexpr float REACH = float(0x1FFFFF);

class CErrorHandler final : public iPeErrorHandler {
public:
    void Destroy(int32_t) override { delete this; }
    int32_t HandleError(const char* type, const char* description) override {
        LogMsg(2, u"Path error (%S): %S", type ? type : "", description ? description : "");
        return 0;
    }
};

} // namespace

struct PathEngine {
    iPeEngine* engine = nullptr;
    iPeMesh* mesh = nullptr;
    iPeShape* shape = nullptr;
    iPeErrorHandler* errorHandler = nullptr;
    OsModule* module = nullptr;
    PeEntryProc entry = nullptr;
    TArray<uint8_t> data; // the mesh chunk as it came
};

namespace {

bool Nint(float v, int32_t* out) {
    if (!(std::fabs(v) <= REACH))
        return false;
    *out = MathRoundToInt(v);
    return true;
}

// The mesh position at a world point; cell -1 off the mesh (or out of reach).
PePosition Locate(const PathEngine* bridge, float x, float y) {
    PeVector3 point = {0, 0, PROBE_HEIGHT};
    if (!Nint(x, &point.x) || !Nint(y, &point.y))
        return {0, 0, -1};
    return bridge->mesh->PositionFor3DPoint(point);
}

PathPos Point(double x, double y) {
    return {float(x), float(y), 0, nullptr};
}

// One unit back from the edge (x0, y0) + t e when p lies strictly on its positive side.
void BackOff(double x0, double y0, double ex, double ey, double* px, double* py) {
    if (!((*px - x0) * ey > (*py - y0) * ex))
        return;
    if (std::fabs(ey) > std::fabs(ex))
        *px += ey > 0 ? -1 : 1;
    else
        *py += ex < 0 ? -1 : 1;
}

} // namespace

PathEngine* PathEngineCreate() {
    PathEngine* bridge = new PathEngine;
    bridge->module = OsModuleLoad(LIBRARY);
    if (!bridge->module)
        return bridge;
    bridge->entry = reinterpret_cast<PeEntryProc>(OsModuleGetProc(bridge->module, ENTRY));
    if (!bridge->entry) {
        OsModuleFree(bridge->module);
        bridge->module = nullptr;
        return bridge;
    }
    bridge->errorHandler = new CErrorHandler;
    bridge->engine = bridge->entry(bridge->errorHandler);
    if (bridge->engine)
        bridge->shape = bridge->engine->NewShape(6, SHAPE);
    return bridge;
}

PathEngine* PathEngineCreateFromData(uint32_t bytes, const uint8_t* data) {
    PathEngine* bridge = PathEngineCreate();
    if (!PathEngineLoadMesh(bridge, bytes, data)) {
        PathEngineDestroy(bridge);
        return nullptr;
    }
    return bridge;
}

void PathEngineDestroy(PathEngine* bridge) {
    if (!bridge)
        return;
    if (bridge->engine)
        bridge->engine->DeleteAllObjects();
    if (bridge->errorHandler)
        bridge->errorHandler->Destroy(1);
    OsModuleFree(bridge->module);
    delete bridge;
}

bool PathEngineIsLoaded(const PathEngine* bridge) {
    return bridge && bridge->mesh;
}

uint32_t PathEngineGetDataSize(const PathEngine* bridge) {
    return bridge ? bridge->data.Count() : 0;
}

bool PathEngineLoadMesh(PathEngine* bridge, uint32_t bytes, const uint8_t* data) {
    bridge->data.Shrink(0);
    bridge->data.Append(data, bytes);
    if (bridge->mesh) {
        bridge->engine->DeleteAllObjects();
        bridge->mesh = nullptr;
    }
    if (!bytes || !bridge->engine)
        return true;
    bridge->mesh = bridge->engine->LoadMeshFromBuffer(
        "tok", reinterpret_cast<const char*>(bridge->data.Ptr()), bytes, nullptr);
    if (!bridge->mesh)
        return false;
    bridge->mesh->GenerateCollisionPreprocessFor(bridge->shape, nullptr);
    bridge->mesh->GeneratePathfindPreprocessFor(bridge->shape, nullptr);
    return true;
}

bool PathEngineAltitude(const PathEngine* bridge, float x, float y, float* altitude) {
    *altitude = 0;
    if (!PathEngineIsLoaded(bridge))
        return false;
    const PePosition position = Locate(bridge, x, y);
    if (position.cell == -1)
        return false;
    *altitude = -float(bridge->mesh->HeightAtPosition(position));
    return true;
}

void PathEngineFindPath(PathEngine* bridge, const PathPos& start, const PathPos& goal, bool curved,
                        uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray) {
    *pathCount = 0;
    if (!PathEngineIsLoaded(bridge))
        return;
    const PePosition from = Locate(bridge, start.x, start.y);
    const PePosition to = Locate(bridge, goal.x, goal.y);
    if (from.cell == -1 || to.cell == -1)
        return;
    iPePath* path = bridge->mesh->ShortestPath(bridge->shape, nullptr, from, to);
    if (!path)
        return;
    if (curved) {
        iPePath* smooth = bridge->mesh->CurvedPath(bridge->shape, path, nullptr, 0, 0,
                                                   CURVE_SECTION, CURVE_RATIO1, CURVE_RATIO2);
        if (smooth) {
            path->Destroy(1);
            path = smooth;
        }
    }
    const uint32_t count = std::min(path->Size(), maxCount);
    const PePosition* positions = path->PositionArray();
    for (uint32_t i = 0; i < count; ++i)
        pathArray[i] = Point(positions[i].x, positions[i].y);
    *pathCount = count;
    path->Destroy(1);
}

void PathEngineWalk(PathEngine* bridge, const PathPos& start, float dx, float dy, bool singleStep,
                    uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray) {
    *pathCount = 0;
    if (!PathEngineIsLoaded(bridge))
        return;
    PePosition position = Locate(bridge, start.x, start.y);
    double mx = dx, my = dy;
    const auto emit = [&](double x, double y) {
        if (*pathCount < maxCount)
            pathArray[(*pathCount)++] = Point(x, y);
    };
    for (int pass = 0; pass < 2 && position.cell != -1; ++pass) {
        int32_t tx, ty;
        if (!Nint(float(position.x + mx), &tx) || !Nint(float(position.y + my), &ty))
            return;
        int32_t cell = -1;
        iPeCollision* collision =
            bridge->mesh->FirstCollision(bridge->shape, nullptr, position, tx, ty, &cell);
        if (!collision) {
            emit(tx, ty);
            return;
        }
        int32_t edge[4];
        collision->CollidingLine(edge);
        collision->Destroy(1);
        const double x0 = edge[0], y0 = edge[1];
        const double ex = double(edge[2]) - x0, ey = double(edge[3]) - y0;
        const double px = position.x, py = position.y;
        const double mtx = tx - px, mty = ty - py;
        double cx = px, cy = py;
        const double d = ex * mty - ey * mtx;
        if (d != 0) {
            const double s = (mtx * (y0 - py) - mty * (x0 - px)) / d;
            cx = std::trunc(x0 + ex * s);
            cy = std::trunc(y0 + ey * s);
        }
        BackOff(x0, y0, ex, ey, &cx, &cy);
        emit(cx, cy);
        if (singleStep)
            return;
        // Slide along the edge with what is left of the motion's direction.
        const double e2 = ex * ex + ey * ey;
        if (e2 == 0)
            return;
        position = Locate(bridge, float(cx), float(cy));
        const double along = (ex * mx + ey * my) / e2;
        mx = ex * along;
        my = ey * along;
        int32_t nx, ny;
        if (!Nint(float(mx), &nx) || !Nint(float(my), &ny))
            return;
        double ax = position.x + nx, ay = position.y + ny;
        const double bx = ax, by = ay;
        BackOff(x0, y0, ex, ey, &ax, &ay);
        mx += ax - bx;
        my += ay - by;
    }
}
