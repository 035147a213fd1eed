// Test kit: a fake outside path-finding library registered in the module table while a
// FakeLibrary lives. The mesh is the square |x|, |y| <= 5000 at height x + 2y with one wall
// edge; paths go through the origin; curved paths add two points.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/map/pathengine/peapi.h"
#include "engine/map/pathengine/peiface.h"
#include "platform/module/osmodule.h"

namespace petest {

// The mesh: the square |x|, |y| <= 5000 at height x + 2y, one wall edge from (551, 1000) to
// (450, -1000) whose positive side is its left.
constexpr int32_t EDGE[4] = {551, 1000, 450, -1000};

// Compares the two halves of a cross product with the edge's direction (-101, -2000). For (500, 0)
// it is 102000 > 101000, so the point is on the positive side; for (501, 0) it is 100000 > 101000,
// so it is not. A point exactly on the line counts as not positive.
inline bool PositiveSide(double x, double y) {
    const double ex = EDGE[2] - EDGE[0], ey = EDGE[3] - EDGE[1];
    return (x - EDGE[0]) * ey > (y - EDGE[1]) * ex;
}

// What the fake was asked to do, for tests to check. curveAnswers goes the other way: a test sets
// it to choose whether CurvedPath returns a path.
struct Record {
    int destroyedPaths = 0, deletes = 0, handlersDestroyed = 0;
    std::vector<int32_t> shape;
    std::string format;
    bool curveAnswers = true;
    int32_t curveSection = 0;
    float curveRatios[2] = {};
};
inline Record s_record;

class FakePath final : public iPePath {
public:
    explicit FakePath(std::vector<PePosition> points) : m_points(std::move(points)) {}
    // The object deletes itself, so it must come from new and may not be used afterwards.
    void Destroy(int32_t) override {
        ++s_record.destroyedPaths;
        delete this;
    }
    uint32_t Size() const override { return uint32_t(m_points.size()); }
    const PePosition* PositionArray() const override { return m_points.data(); }

private:
    std::vector<PePosition> m_points;
};

class FakeCollision final : public iPeCollision {
public:
    void Destroy(int32_t) override { delete this; }
    void CollidingLine(int32_t coords[4]) const override {
        for (int i = 0; i < 4; ++i)
            coords[i] = EDGE[i];
    }
};

class FakeShape final : public iPeShape {
public:
    void Destroy(int32_t) override { delete this; }
};

class FakeMesh : public iPeMesh {
public:
    PePosition PositionFor3DPoint(const PeVector3& p) const override {
        EXPECT_EQ(p.z, 50000);
        // The limits belong to the mesh: 5000 is on it, 5001 gets cell -1.
        const bool on = p.x >= -5000 && p.x <= 5000 && p.y >= -5000 && p.y <= 5000;
        return {p.x, p.y, on ? 1 : -1};
    }
    int32_t HeightAtPosition(const PePosition& p) const override { return p.x + 2 * p.y; }
    void GenerateCollisionPreprocessFor(iPeShape*, const char* const*) override { ++prepared; }
    void GeneratePathfindPreprocessFor(iPeShape*, const char* const*) override { ++prepared; }
    iPeCollision* FirstCollision(iPeShape*, void*, const PePosition& start, int32_t x, int32_t y,
                                 int32_t*) override {
        // Blocks one direction only: crossing to the positive side collides, coming back does not.
        // The test uses the endless line through EDGE, so a crossing beyond the edge's ends
        // collides too.
        if (!PositiveSide(start.x, start.y) && PositiveSide(x, y))
            return new FakeCollision;
        return nullptr;
    }
    iPePath* ShortestPath(iPeShape*, void*, const PePosition& start,
                          const PePosition& goal) override {
        // The origin is put in whatever the two ends are, and the wall is not considered.
        return new FakePath({start, {0, 0, 1}, goal});
    }
    iPePath* CurvedPath(iPeShape*, iPePath* path, void*, int32_t, int32_t, int32_t section,
                        float ratio1, float ratio2) override {
        s_record.curveSection = section;
        s_record.curveRatios[0] = ratio1;
        s_record.curveRatios[1] = ratio2;
        // Comes after the arguments are noted, so a test can check them even when there is no
        // curve.
        if (!s_record.curveAnswers)
            return nullptr;
        const PePosition* p = path->PositionArray();
        // The path passed in is only read; it stays the caller's to destroy, next to the new one.
        return new FakePath({p[0], {1, 1, 1}, {2, 2, 1}, p[path->Size() - 1]});
    }
    int prepared = 0;
};

class FakeEngine : public iPeEngine {
public:
    iPeShape* NewShape(uint32_t points, const int32_t* coordinates) override {
        // The count is in points, so six points copy twelve numbers.
        s_record.shape.assign(coordinates, coordinates + 2 * points);
        return &m_shape;
    }
    iPeMesh* LoadMeshFromBuffer(const char* format, const char* data, uint32_t,
                                const char* const*) override {
        s_record.format = format;
        // Reads the first byte without looking at the length, so the buffer must not be empty. The
        // mesh belongs to the engine and is the same object for each load.
        return data[0] == 'X' ? nullptr : &m_mesh;
    }
    void DeleteAllObjects() override { ++s_record.deletes; }

private:
    FakeShape m_shape;
    FakeMesh m_mesh;
};
// One engine serves all tests, and a new FakeLibrary resets s_record but not this object.
inline FakeEngine s_engine;

class FakeLibrary {
public:
    explicit FakeLibrary(const char* entryName = "#1") {
        // Cleared for each library, so the counts of an earlier test do not carry over.
        s_record = Record();
        const OsModuleEntry entries[] = {{entryName, reinterpret_cast<void*>(&Entry)}};
        OsModuleRegister("PathEngine.dll", entries, 1);
    }
    ~FakeLibrary() { OsModuleUnregister("PathEngine.dll"); }

private:
    static iPeEngine* Entry(iPeErrorHandler* handler) {
        // Called before the engine is returned, so the bridge's handler must be usable by the time
        // it calls the entry.
        handler->HandleError("startup", "fake engine ready");
        return &s_engine;
    }
};

struct BridgeDeleter {
    // PathEngine is only declared here, so it cannot be deleted directly and has to go back
    // through the bridge's own function.
    void operator()(PathEngine* bridge) const { PathEngineDestroy(bridge); }
};
using BridgePtr = std::unique_ptr<PathEngine, BridgeDeleter>;

inline const uint8_t MESH[] = {'t', 'o', 'k'};

// A FakeLibrary must already be alive for the mesh to load.
inline BridgePtr Loaded() {
    return BridgePtr(PathEngineCreateFromData(sizeof(MESH), MESH));
}

} // namespace petest
