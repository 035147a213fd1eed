// What the bridge expects of the outside path-finding library: its entry point and the
// interfaces it calls, each method at the virtual slot the library's tables give it (the
// Reserved methods hold the slots the bridge does not call). Nothing implements these in
// the program: a library is only ever an entry table registered with the module stand-in.
#pragma once

#include <cstdint>

#define PE_RESERVED(n)                                                                             \
    virtual void Reserved##n() {}

struct PeVector3 {
    int32_t x, y, z;
};

// A point on the mesh; cell -1 when the point is not on it.
struct PePosition {
    int32_t x, y, cell;
};

class iPePath {
public:
    virtual void Destroy(int32_t flags) = 0; // 0
    PE_RESERVED(1)
    virtual uint32_t Size() const = 0; // 2
    PE_RESERVED(3)
    PE_RESERVED(4)
    virtual const PePosition* PositionArray() const = 0; // 5
};

class iPeCollision {
public:
    virtual void Destroy(int32_t flags) = 0; // 0
    PE_RESERVED(1)
    virtual void CollidingLine(int32_t coords[4]) const = 0; // 2: x0, y0, x1, y1
};

class iPeShape {
public:
    virtual void Destroy(int32_t flags) = 0; // 0
};

class iPeMesh {
public:
    // clang-format off
    PE_RESERVED(0) PE_RESERVED(1) PE_RESERVED(2) PE_RESERVED(3) PE_RESERVED(4) PE_RESERVED(5)
    PE_RESERVED(6) PE_RESERVED(7) PE_RESERVED(8) PE_RESERVED(9) PE_RESERVED(10) PE_RESERVED(11)
    PE_RESERVED(12) PE_RESERVED(13) PE_RESERVED(14) PE_RESERVED(15) PE_RESERVED(16)
    PE_RESERVED(17)
    virtual PePosition PositionFor3DPoint(const PeVector3& point) const = 0; // 18
    PE_RESERVED(19) PE_RESERVED(20) PE_RESERVED(21) PE_RESERVED(22) PE_RESERVED(23)
    PE_RESERVED(24) PE_RESERVED(25) PE_RESERVED(26) PE_RESERVED(27) PE_RESERVED(28)
    PE_RESERVED(29)
    virtual int32_t HeightAtPosition(const PePosition& position) const = 0; // 30
    PE_RESERVED(31) PE_RESERVED(32) PE_RESERVED(33) PE_RESERVED(34) PE_RESERVED(35)
    PE_RESERVED(36) PE_RESERVED(37) PE_RESERVED(38) PE_RESERVED(39) PE_RESERVED(40)
    PE_RESERVED(41) PE_RESERVED(42) PE_RESERVED(43)
    virtual void GenerateCollisionPreprocessFor(iPeShape* shape, const char* const* attributes) = 0; // 44
    virtual void GeneratePathfindPreprocessFor(iPeShape* shape, const char* const* attributes) = 0;  // 45
    PE_RESERVED(46) PE_RESERVED(47) PE_RESERVED(48) PE_RESERVED(49) PE_RESERVED(50)
    PE_RESERVED(51) PE_RESERVED(52) PE_RESERVED(53) PE_RESERVED(54) PE_RESERVED(55)
    PE_RESERVED(56) PE_RESERVED(57) PE_RESERVED(58) PE_RESERVED(59) PE_RESERVED(60)
    PE_RESERVED(61) PE_RESERVED(62)
    // 63: the first collision moving from start toward (x, y); null when none.
    virtual iPeCollision* FirstCollision(iPeShape* shape, void* context, const PePosition& start,
                                         int32_t x, int32_t y, int32_t* cell) = 0;
    PE_RESERVED(64) PE_RESERVED(65)
    virtual iPePath* ShortestPath(iPeShape* shape, void* context, const PePosition& start,
                                  const PePosition& goal) = 0; // 66
    PE_RESERVED(67) PE_RESERVED(68) PE_RESERVED(69)
    virtual iPePath* CurvedPath(iPeShape* shape, iPePath* path, void* context, int32_t startX,
                                int32_t startY, int32_t sectionLength, float turnRatio1,
                                float turnRatio2) = 0; // 70
    // clang-format on
};

class iPeEngine {
public:
    // clang-format off
    PE_RESERVED(0) PE_RESERVED(1) PE_RESERVED(2) PE_RESERVED(3) PE_RESERVED(4) PE_RESERVED(5)
    PE_RESERVED(6) PE_RESERVED(7)
    virtual iPeShape* NewShape(uint32_t points, const int32_t* coordinates) = 0; // 8
    virtual iPeMesh* LoadMeshFromBuffer(const char* format, const char* data, uint32_t bytes,
                                        const char* const* options) = 0;   // 9
    PE_RESERVED(10) PE_RESERVED(11) PE_RESERVED(12) PE_RESERVED(13) PE_RESERVED(14)
    PE_RESERVED(15) PE_RESERVED(16) PE_RESERVED(17)
    virtual void DeleteAllObjects() = 0; // 18
    // clang-format on
};

// The error handler the program gives the library.
class iPeErrorHandler {
public:
    virtual void Destroy(int32_t flags) = 0;                                    // 0
    virtual int32_t HandleError(const char* type, const char* description) = 0; // 1
};

// Export 1 of the library, registered as the entry "#1".
using PeEntryProc = iPeEngine* (*)(iPeErrorHandler* handler);

#undef PE_RESERVED
