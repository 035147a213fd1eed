// Debug views: a second graphics model of an instance showing file data that is normally
// invisible. It is rebuilt with every build of the instance. The collision stream is outside
// data: a volume whose planes are not what they claim is skipped, and a path walk ends with
// the records. The mesh views copy the instance's model and replace its meshes, so the bone
// pass and the visibility tracks reach the copy's submodels by the same numbers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinst.h"

namespace {

// Or'ed over the archive file id in ModelDebugViewBuild, so a view's debug id differs from the
// bare file id.
constexpr uint32_t DEBUG_VIEW_ID = 0xD0000000;
constexpr uint32_t CYLINDER_SEGMENTS = 30;
constexpr uint32_t CYLINDER_COLOUR = 0x80808080;
constexpr float LIGHT_RING_RADIUS = 100;
constexpr float LIGHT_RING_HALF_HEIGHT = 5000;
constexpr uint32_t LIGHT_RING_COLOUR = 0xA8FFFF00;
constexpr uint32_t LIGHT_RING_MATERIAL_FLAGS = 256;

// The ring stands on the model's origin. The local material handle is closed once the model is
// built, so the caller is left with the model alone to close.
HGrModel Ring(float radius, const float zRange[2], uint32_t colour, uint32_t materialFlags) {
    const float center[2] = {0, 0};
    HGrMaterial material = GrMaterialCreateColor(colour, materialFlags, 0);
    HGrModel model = GrBuildRingModel(center, radius, zRange, CYLINDER_SEGMENTS, material);
    HandleClose(material);
    return model;
}

// z points down: a cylinder from its top down to its bottom (never below 0), or from 0 to a
// negative top.
HGrModel BoundingCylinder(const ModelCylinder& c) {
    // The smaller z comes first: top 150 and bottom 10 give -150 to -10, while top -30 gives 0 to
    // 30. With a negative top the bottom is not used.
    const float zRange[2] = {c.top >= 0 ? -c.top : 0,
                             c.top >= 0 ? -std::max(c.bottom, 0.0f) : -c.top};
    return Ring(c.radius, zRange, CYLINDER_COLOUR, 0);
}

// Shows that the model has lights, not where they are: size and place are constants and no light
// record is read. Null without lights, which ModelDebugViewBuild takes as nothing to show.
HGrModel LightRange(const ModelInstance* instance) {
    if (!instance->m_geom->m_geo.m_lightCount)
        return nullptr;
    const float zRange[2] = {-LIGHT_RING_HALF_HEIGHT, LIGHT_RING_HALF_HEIGHT};
    return Ring(LIGHT_RING_RADIUS, zRange, LIGHT_RING_COLOUR, LIGHT_RING_MATERIAL_FLAGS);
}

constexpr float FACE_HALF = 100000; // faces start as 200000 x 200000 squares
constexpr float PLANE_TOLERANCE = 0.01f;
constexpr uint32_t FLAT_WHITE = 0xFFFFFFFF;
constexpr uint32_t PATH_COLOURS[3] = {0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF};
constexpr uint32_t TRANSLUCENT_RED = 0x80FF0000, TRANSLUCENT_GREEN = 0x8000FF00;
constexpr uint32_t TRANSLUCENT_BLUE = 0x800000FF;
constexpr uint8_t PATH_FLAG_SQUARE = 0x01;
constexpr uint8_t MODEL_FLAG_COLLISION_END = 0x02;
constexpr float PATH_SQUARE_HALF = 20;
constexpr float PATH_LINE_HALF = 2;
constexpr float PATH_PORTAL_HALF = 5;
constexpr float PATH_WALL_HEIGHT = 50;
constexpr uint32_t DEBUG_SOUND_RECORD_BYTES = 18; // range at 8, i16 position at 12
constexpr float SOUND_BOX_HALF = 5;
constexpr float SOUND_DEFAULT_RANGE = 1080;
constexpr float SOUND_RING_BELOW = 50;
constexpr uint32_t SOUND_BOX_COLOUR = 0xA80000FF, SOUND_BOX_FLAGS = 384;
constexpr uint32_t SOUND_RING_COLOUR = 0x7F00FF00, SOUND_RING_FLAGS = 320;

struct Vec {
    float x, y, z;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec Unit(Vec a) {
    return a * (1.0f / std::sqrt(Dot(a, a)));
}

struct Plane {
    Vec n;
    float d; // inside: n . x <= d
};

// The record's words hold float bit patterns, so they are reinterpreted, not converted.
Plane PlaneOf(const ModelCollisionRecord& r) {
    const auto f = [&](int i) { return std::bit_cast<float>(r.words[i]); };
    return {{f(0), f(1), f(2)}, f(3)};
}

// Triangles as position triples, one geoset.
struct Mesh {
    std::vector<Vec> vertices;
    std::vector<uint16_t> indices;

    // Splits a convex polygon, corners in order round its edge, into triangles sharing its first
    // corner: four corners at base 8 give 8 9 10 and 8 10 11. Indices are 16-bit, so a polygon
    // that would take the mesh past 0xFFFF vertices is left out whole, as is one with under three
    // corners.
    void Fan(const std::vector<Vec>& polygon) {
        const uint32_t base = uint32_t(vertices.size());
        if (polygon.size() < 3 || base + polygon.size() > 0xFFFF)
            return;
        vertices.insert(vertices.end(), polygon.begin(), polygon.end());
        for (uint32_t k = 1; k + 1 < polygon.size(); ++k)
            indices.insert(indices.end(),
                           {uint16_t(base), uint16_t(base + k), uint16_t(base + k + 1)});
    }
    void Square(Vec centre, float halfX, float halfY) {
        Fan({{centre.x - halfX, centre.y - halfY, centre.z},
             {centre.x + halfX, centre.y - halfY, centre.z},
             {centre.x + halfX, centre.y + halfY, centre.z},
             {centre.x - halfX, centre.y + halfY, centre.z}});
    }
    // Null for an empty mesh; Parts::Add accepts that and drops the part.
    HGrGeoset Make() const {
        if (indices.empty())
            return nullptr;
        return GrGeosetCreate(uint32_t(vertices.size()), GR_FVF_POSITION, vertices.data(),
                              uint32_t(indices.size()), indices.data(), 0);
    }
};

// Cuts a convex polygon down to the inner side of one plane, walking its edges in order. Corners
// inside or on the plane stay, and an edge that changes sides adds its crossing point. The result
// may be empty.
std::vector<Vec> Clip(const std::vector<Vec>& polygon, const Plane& p) {
    std::vector<Vec> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        // The modulo pairs the last corner with the first, closing the outline.
        const Vec a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const float da = Dot(p.n, a) - p.d, db = Dot(p.n, b) - p.d;
        if (da <= 0)
            out.push_back(a);
        // da / (da - db) is the share of the edge before the crossing: distances -1 and 3 give -1
        // / -4 = 0.25, a quarter of the way from a to b.
        if ((da < 0) != (db < 0) && da != db)
            out.push_back(a + (b + a * -1) * (da / (da - db)));
    }
    return out;
}

// A convex volume's faces; false when a plane's own point is not on it (the file lied about
// its normal).
bool VolumeFaces(const Plane* planes, uint32_t count, Mesh* mesh) {
    // Every plane gives at most one face: a huge square lying on it, trimmed by all the other
    // planes. On false the mesh may already hold faces of earlier planes, so the caller must
    // discard it.
    for (uint32_t i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        const Vec point = p.n * p.d;
        // Works out to d * (|n|^2 - 1), so it measures how far the normal is from unit length: n =
        // (0, 0, 1.1) with d = 10 gives 2.1 and is refused.
        const float tdist = Dot(p.n, point) - p.d;
        // Written as a negated less-than so that a NaN from the file is refused too.
        if (!(std::fabs(tdist) < PLANE_TOLERANCE))
            return false;
        // The helper axis must not be nearly parallel to the normal, or the cross product would be
        // too short to normalise. z serves until the normal leans 0.9 or more along it, then x.
        const Vec other = std::fabs(p.n.z) < 0.9f ? Vec{0, 0, 1} : Vec{1, 0, 0};
        const Vec u = Unit(Cross(p.n, other)), v = Cross(p.n, u);
        // The corners run round the square, +u+v, +u-v, -u-v, -u+v; Clip and Fan both depend on
        // neighbours in the list being neighbours on the outline.
        std::vector<Vec> face = {point + (u + v) * FACE_HALF, point + (u + v * -1) * FACE_HALF,
                                 point + (u + v) * -FACE_HALF, point + (v + u * -1) * FACE_HALF};
        // Once fewer than three corners remain, this plane adds no face to the volume and Fan will
        // ignore it, so the clipping stops.
        for (uint32_t j = 0; j < count && face.size() >= 3; ++j)
            if (j != i)
                face = Clip(face, planes[j]);
        mesh->Fan(face);
    }
    return true;
}

// Both callers treat null as nothing to show, and close the handle themselves once the records are
// read.
HandleRec* OpenCollision(const ModelInstance* instance) {
    if (instance->m_geom->m_name.empty())
        return nullptr;
    unsigned error = 0;
    return ModelOpenCollisionFile(instance->m_geom->m_name.c_str(), &error);
}

// Submodels of one model: geosets with a material and a colour each.
struct Parts {
    // The three lists run in step: entry i of each describes submodel i.
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    std::vector<uint32_t> colours;

    // Parts owns the handles it was given and closes them here, after Make has built the model
    // from them. Pass it by pointer: a copy would close the same handles a second time.
    ~Parts() {
        for (HGrGeoset g : geosets)
            HandleClose(g);
        for (HGrMaterial m : materials)
            HandleClose(m);
    }
    // Takes over both handles in either case. With a null geoset the material is closed at once,
    // so callers can pass a fresh material without testing the mesh first.
    void Add(HGrGeoset geoset, HGrMaterial material, uint32_t colour) {
        if (!geoset) {
            HandleClose(material);
            return;
        }
        geosets.push_back(geoset);
        materials.push_back(material);
        colours.push_back(colour);
    }
    // Null when no part was added, so an empty view ends up with no second model.
    HGrModel Make() const {
        if (geosets.empty())
            return nullptr;
        return GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr,
                             colours.data());
    }
};

void AddVolumes(ModelInstance* instance, Parts* parts) {
    HandleRec* file = OpenCollision(instance);
    if (!file)
        return;
    // The planes of all volumes come as one run; counts says how many belong to each volume and
    // flags picks its colour.
    std::vector<uint32_t> flags, counts;
    std::vector<ModelCollisionRecord> records;
    ModelLoadCollisionPlanes(file, &flags, &counts, &records);
    HandleClose(file);
    std::vector<Plane> planes;
    for (const ModelCollisionRecord& r : records)
        planes.push_back(PlaneOf(r));
    size_t first = 0;
    // Advancing first in the loop header keeps it right when a volume is skipped by continue, and
    // it must come before ++v to use the current count. Counts of 6 and 4 put the second volume at
    // plane 6.
    for (size_t v = 0; v < flags.size(); first += counts[v], ++v) {
        Mesh mesh;
        if (!VolumeFaces(planes.data() + first, counts[v], &mesh)) {
            LOGMSGONCEA(
                2, "Model: a collision volume's plane is not on its own point; volume skipped");
            continue;
        }
        parts->Add(mesh.Make(), GrMaterialCreateColorPlain(FLAT_WHITE),
                   ModelDebugVolumeColour(flags[v]));
    }
}

struct PathPoint {
    uint8_t flags, portal;
    Vec at;
};

// Returns an empty list when there is no collision file, and PathMeshes then makes nothing.
std::vector<PathPoint> PathPoints(ModelInstance* instance) {
    std::vector<PathPoint> points;
    HandleRec* file = OpenCollision(instance);
    if (!file)
        return points;
    std::vector<ModelCollisionRecord> records;
    ModelLoadCollisionData(file, nullptr, nullptr, &records, nullptr);
    HandleClose(file);
    // Word 0 packs the flags in bits 8-15 and the portal in bits 16-23: 0x00010200 gives flags
    // 0x02 and portal 1. The position follows as three float bit patterns.
    for (const ModelCollisionRecord& r : records)
        points.push_back({uint8_t(r.words[0] >> 8),
                          uint8_t(r.words[0] >> 16),
                          {std::bit_cast<float>(r.words[1]), std::bit_cast<float>(r.words[2]),
                           std::bit_cast<float>(r.words[3])}});
    return points;
}

// Polylines end at a point with the end flag; the last one also ends with the records.
void PathMeshes(const std::vector<PathPoint>& points, bool flat, Mesh meshes[3]) {
    // Mesh 0 collects the path segments, mesh 1 the portal markers and mesh 2 the marked points of
    // the flat view. AddPaths picks colours by the same numbers.
    for (size_t i = 0; i < points.size(); ++i) {
        const PathPoint& p = points[i];
        if (p.portal)
            meshes[1].Square(p.at, PATH_PORTAL_HALF, PATH_PORTAL_HALF);
        if (flat && (p.flags & PATH_FLAG_SQUARE))
            meshes[2].Square(p.at, PATH_SQUARE_HALF, PATH_SQUARE_HALF);
        // The second test also guards the read of points[i + 1] below. Markers come first, so the
        // closing point of a path still gets its own.
        if ((p.flags & MODEL_FLAG_COLLISION_END) || i + 1 == points.size())
            continue;
        const Vec a = p.at, b = points[i + 1].at;
        if (flat) {
            // Crossing with z gives a level vector at right angles to the segment. It is zero when
            // both points share x and y; such a segment has no width direction and would divide by
            // zero below.
            const Vec side = Cross(b + a * -1, {0, 0, 1});
            const float length = std::sqrt(Dot(side, side));
            if (length == 0)
                continue;
            // Scaled to the half width: from (0,0,0) to (10,0,0), side is (0,-10,0) and s is
            // (0,-2,0), so the strip is 4 wide.
            const Vec s = side * (PATH_LINE_HALF / length);
            meshes[0].Fan({a + s, b + s, b + s * -1, a + s * -1});
        } else {
            const Vec up = {0, 0, -PATH_WALL_HEIGHT}; // z points down
            meshes[0].Fan({a, b, b + up, a + up});
        }
    }
}

void AddPaths(ModelInstance* instance, bool flat, Parts* parts) {
    Mesh meshes[3];
    PathMeshes(PathPoints(instance), flat, meshes);
    const uint32_t wallColours[2] = {TRANSLUCENT_RED, TRANSLUCENT_GREEN};
    // Mesh 2 is filled only in the flat view, so the wall view stops at two, which is also all
    // that wallColours holds.
    for (uint32_t i = 0; i < (flat ? 3u : 2u); ++i) {
        const uint32_t colour = flat ? PATH_COLOURS[i] : wallColours[i];
        parts->Add(meshes[i].Make(), GrMaterialCreateColorPlain(colour), colour);
    }
}

// The layers belong to the geometry file, and Parts closes what it is given, so each one is
// duplicated first. The colour argument sets the submodel colour only; the material is translucent
// blue for both callers.
void AddCollisionGeosets(ModelInstance* instance, uint32_t colour, Parts* parts) {
    for (HandleRec* geoset : ModelCollisionLayers(instance->m_geom))
        if (geoset)
            parts->Add(HandleDuplicate(geoset), GrMaterialCreateColorPlain(TRANSLUCENT_BLUE),
                       colour);
}

void AddSounds(ModelInstance* instance, Parts* parts) {
    const ModelSkeleton& s = instance->m_skel->m_skel;
    for (uint32_t i = 0; i < s.m_soundCount; ++i) {
        // Records are 18 bytes apart, so their fields fall on odd alignments and are read through
        // the Load helpers.
        const uint8_t* r = s.m_data.data() + s.m_soundOffset + DEBUG_SOUND_RECORD_BYTES * i;
        float p[3];
        // The cast to int16_t restores the sign: a stored 0xFFFF is -1, not 65535.
        for (int c = 0; c < 3; ++c)
            p[c] = float(int16_t(LoadU16(r + 12 + 2 * c)));
        float range = LoadF32(r + 8);
        // A stored range of zero stands for the default, not for a ring of no size.
        if (range == 0)
            range = SOUND_DEFAULT_RANGE;
        const float low[3] = {p[0] - SOUND_BOX_HALF, p[1] - SOUND_BOX_HALF, p[2] - SOUND_BOX_HALF};
        const float high[3] = {p[0] + SOUND_BOX_HALF, p[1] + SOUND_BOX_HALF, p[2] + SOUND_BOX_HALF};
        parts->Add(GrBuildBoxGeoset(low, high),
                   GrMaterialCreateColor(SOUND_BOX_COLOUR, SOUND_BOX_FLAGS, 0), SOUND_BOX_COLOUR);
        // Spans 50 either side of the sound: a z of 10 gives -40 to 60.
        const float zRange[2] = {p[2] + SOUND_RING_BELOW - 2 * SOUND_RING_BELOW,
                                 p[2] + SOUND_RING_BELOW};
        parts->Add(GrBuildRingGeoset(p, range, zRange, CYLINDER_SEGMENTS),
                   GrMaterialCreateColor(SOUND_RING_COLOUR, SOUND_RING_FLAGS, 0),
                   SOUND_RING_COLOUR);
    }
}

constexpr uint32_t VIEW_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE; // 11
constexpr uint32_t FRAME_FVF = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
constexpr float DIRECTION_LENGTH = 8;
constexpr Vec DEFAULT_DIRECTION = {0, 0, -1}; // up, z pointing down
constexpr uint32_t LINE_COLOURS[3] = {0x80FF0000, 0x8000FF00,
                                      0x800000FF}; // normal, tangent, bitangent
constexpr uint32_t LINE_MATERIAL_COLOUR = 0x80FFFFFF;
constexpr uint32_t BONE_GROUP_TEXTURE_FLAGS = 0x400000;
constexpr uint32_t MAX_U16_VERTICES = 0xFFFF;

// Handed to the graphics core as raw bytes, so the field order and sizes must match VIEW_FVF.
struct ViewVertex {
    float position[3];
    uint32_t group;
    uint32_t colour;
};

// Directions are normal, tangent and bitangent, in the order of LINE_COLOURS; those the file lacks
// stay zero.
struct MeshVertex {
    Vec position;
    uint32_t group = 0;
    Vec directions[3] = {};
};

// The mesh's vertices in a format of their own, from a copy of the file bytes (the file puts
// them at any byte offset).
std::vector<MeshVertex> MeshVertices(const ModelGeometry& g, const ModelGeosetRec& r,
                                     uint32_t* frame) {
    // Word vectors give the converter aligned buffers, with the byte count rounded up to whole
    // words. The record's vertex range must lie inside the file data, as nothing checks it here.
    const uint32_t sourceBytes = GrFvfVertexBytes(r.format);
    std::vector<uint32_t> source((size_t(r.vertexCount) * sourceBytes + 3) / 4);
    std::memcpy(source.data(), g.m_data.data() + r.vertexOffset,
                size_t(r.vertexCount) * sourceBytes);
    *frame = r.format & FRAME_FVF;
    // Asks only for the fields the views use, and for group and directions only where the source
    // has them, so the reading loop below must test the same bits.
    const uint32_t format = GR_FVF_POSITION | (r.format & GR_FVF_GROUP) | *frame;
    const uint32_t bytes = GrFvfVertexBytes(format);
    std::vector<uint32_t> converted((size_t(r.vertexCount) * bytes + 3) / 4);
    ConvertFvf(converted.data(), 0, format, source.data(), r.format, r.vertexCount, nullptr, 0);
    std::vector<MeshVertex> out(r.vertexCount);
    const uint8_t* at = reinterpret_cast<const uint8_t*>(converted.data());
    for (MeshVertex& v : out) {
        const uint8_t* field = at;
        std::memcpy(&v.position, field, 12);
        field += 12;
        if (format & GR_FVF_GROUP) {
            v.group = LoadU32(field) & 0xFF;
            field += 4;
        }
        // The shifts are 0, 2 and 3, stepping over the bit next to the normal's. The field pointer
        // moves only past fields that are present, so this order must follow the converted layout.
        for (uint32_t k = 0; k < 3; ++k)
            if (format & (GR_FVF_NORMAL << (k ? k + 1 : 0))) {
                std::memcpy(&v.directions[k], field, 12);
                field += 12;
            }
        at += bytes;
    }
    return out;
}

// Groups 1, 2, 3, 4 give white, red, green, blue, repeating.
uint32_t BoneGroupColour(uint32_t group) {
    // Group 1 shifts by 0 and leaves only the alpha bits, which the next line turns to white;
    // group 2 shifts by 8, giving red. Group 0 wraps round to a shift of 24, the same blue as
    // group 4.
    const uint32_t colour = 0xFF000000 | (0xFF000000u >> ((8 * group - 8) % 32));
    return colour == 0xFF000000 ? 0xFFFFFFFF : colour;
}

HGrGeoset ViewGeoset(const ModelGeometry& g, const ModelGeosetRec& r,
                     const std::vector<ViewVertex>& vertices,
                     const std::vector<uint16_t>& indices) {
    if (indices.empty())
        return nullptr;
    // The source's group sizes and transform table are carried over unchanged, so a group number
    // in a view vertex still selects the same bones and the view moves with the model.
    std::vector<uint32_t> groups(r.groupCount), table(r.transformTableCount);
    for (uint32_t i = 0; i < r.groupCount; ++i)
        groups[i] = LoadU32(g.m_data.data() + r.groupOffset + 4 * i);
    for (uint32_t i = 0; i < r.transformTableCount; ++i)
        table[i] = LoadU32(g.m_data.data() + r.transformTableOffset + 4 * i);
    return GrGeosetCreateGrouped(uint32_t(vertices.size()), VIEW_FVF, vertices.data(),
                                 uint32_t(indices.size()), indices.data(), r.groupCount,
                                 groups.data(), r.transformTableCount, table.data(), 0);
}

// A short line (a degenerate triangle) from every vertex along each direction it has.
HGrGeoset DirectionLines(const ModelGeometry& g, const ModelGeosetRec& r) {
    uint32_t frame = 0;
    const std::vector<MeshVertex> mesh = MeshVertices(g, r, &frame);
    std::vector<ViewVertex> vertices;
    std::vector<uint16_t> indices;
    for (const MeshVertex& v : mesh)
        for (uint32_t k = 0; k < 3; ++k) {
            const bool has = frame & (GR_FVF_NORMAL << (k ? k + 1 : 0));
            // Direction 0 is drawn even without a normal, using the default; tangent and bitangent
            // need their own. Indices are 16-bit, so lines that would pass the vertex limit are
            // left out: at three vertices each, 21845 fit.
            if ((k && !has) || vertices.size() + 3 > MAX_U16_VERTICES)
                continue;
            const Vec end =
                v.position + (has ? v.directions[k] : DEFAULT_DIRECTION) * DIRECTION_LENGTH;
            const uint16_t base = uint16_t(vertices.size());
            vertices.push_back(
                {{v.position.x, v.position.y, v.position.z}, v.group, LINE_COLOURS[k]});
            vertices.push_back({{end.x, end.y, end.z}, v.group, LINE_COLOURS[k]});
            vertices.push_back({{end.x, end.y, end.z}, v.group, LINE_COLOURS[k]});
            indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
        }
    return ViewGeoset(g, r, vertices, indices);
}

// The mesh itself, each vertex in its bone group's colour.
HGrGeoset BoneGroups(const ModelGeometry& g, const ModelGeosetRec& r) {
    uint32_t frame = 0;
    const std::vector<MeshVertex> mesh = MeshVertices(g, r, &frame);
    std::vector<ViewVertex> vertices;
    for (const MeshVertex& v : mesh)
        vertices.push_back(
            {{v.position.x, v.position.y, v.position.z}, v.group, BoneGroupColour(v.group)});
    // The vertices keep their order and number, so the geoset's first index list can be used as it
    // stands.
    std::vector<uint16_t> indices(r.indexCount[0]);
    for (uint32_t i = 0; i < r.indexCount[0]; ++i)
        indices[i] = LoadU16(g.m_data.data() + r.indexOffset[0] + 2 * i);
    return ViewGeoset(g, r, vertices, indices);
}

// A copy of the instance's model whose meshes show the view; clouds, cloths, lightning and
// streaks keep their own geometry and materials.
HGrModel MeshView(ModelInstance* instance, uint32_t kind) {
    // Needs a loaded instance that already has its graphics model, because the view starts as a
    // copy of it.
    if (!instance->IsLoaded() || !instance->m_grModel)
        return nullptr;
    const ModelGeometry& g = instance->m_geom->m_geo;
    HGrModel view = GrModelCreateInstance(instance->m_grModel);
    HGrMaterial material = kind == MODEL_DEBUG_VIEW_BONE_GROUPS
                               ? GrMaterialCreateColor(0xFFFFFFFF, 0, BONE_GROUP_TEXTURE_FLAGS)
                               : GrMaterialCreateColor(LINE_MATERIAL_COLOUR, 0, 0);
    // Geoset i of the file is submodel i of the copy. Submodels past the geosets are not touched.
    for (uint32_t i = 0; i < g.m_geoHdrs.size(); ++i) {
        const ModelGeosetRec& r = g.m_geoHdrs[i];
        HGrGeoset geoset =
            kind == MODEL_DEBUG_VIEW_BONE_GROUPS ? BoneGroups(g, r) : DirectionLines(g, r);
        // Without a replacement the copy would go on showing the original mesh here, so the
        // submodel is hidden.
        if (!geoset) {
            GrModelShowSubmodel(view, i, 0);
            continue;
        }
        GrModelSetGeometry(view, i, geoset);
        HandleClose(geoset);
        GrModelSetMaterial(view, i, material);
    }
    // One material serves all the replaced submodels, so it is closed only after the loop.
    HandleClose(material);
    // Set for the mesh views alone, as they copy the instance's submodels; CloseView clears it
    // before another kind is built.
    instance->m_flags |= MODEL_FLAG_SECOND_MODEL_FOLLOWS;
    return view;
}

HGrModel BuildParts(ModelInstance* instance, uint32_t kind) {
    Parts parts;
    switch (kind) {
    case MODEL_DEBUG_VIEW_VOLUMES:
        AddVolumes(instance, &parts);
        break;
    case MODEL_DEBUG_VIEW_COLLISION:
        AddCollisionGeosets(instance, TRANSLUCENT_BLUE, &parts);
        AddPaths(instance, false, &parts);
        break;
    case MODEL_DEBUG_VIEW_COLLISION_VOLUMES:
        AddCollisionGeosets(instance, FLAT_WHITE, &parts);
        AddVolumes(instance, &parts);
        break;
    case MODEL_DEBUG_VIEW_FLAT_PATHS:
        AddPaths(instance, true, &parts);
        break;
    case MODEL_DEBUG_VIEW_SOUNDS:
        AddSounds(instance, &parts);
        break;
    case MODEL_DEBUG_VIEW_DIRECTIONS:
    case MODEL_DEBUG_VIEW_BONE_GROUPS:
        // These two kinds build from the instance's model and leave parts empty.
        return MeshView(instance, kind);
    default:
        break;
    }
    return parts.Make();
}

// Resets the pointer as well as the flag, since ModelDebugViewBuild asserts that no second model
// is present.
void CloseView(ModelInstance* instance) {
    HandleCloseIfOpen(instance->m_grEffectModel);
    instance->m_grEffectModel = nullptr;
    instance->m_flags &= ~MODEL_FLAG_SECOND_MODEL_FOLLOWS;
}

} // namespace

// Returns 0 only for a kind out of range; a valid view with nothing to show still returns 1 and
// leaves the instance without a second model. Any earlier view must be closed first.
uint32_t ModelDebugViewBuild(ModelInstance* instance, uint32_t kind) {
    ASSERT(!instance->m_grEffectModel);
    if (kind < MODEL_DEBUG_VIEW_FIRST || kind > MODEL_DEBUG_VIEW_LAST)
        return 0;
    HGrModel model = nullptr;
    switch (kind) {
    case MODEL_DEBUG_VIEW_CYLINDER_0:
    case MODEL_DEBUG_VIEW_CYLINDER_1:
        // The kind's distance from the first cylinder view is the cylinder index, so the two
        // constants must stay consecutive.
        model = BoundingCylinder(
            instance->m_skel->m_skel.m_cylinders[kind - MODEL_DEBUG_VIEW_CYLINDER_0]);
        ASSERTMSG(model, "m_grEffectModel");
        break;
    case MODEL_DEBUG_VIEW_LIGHTS:
        model = LightRange(instance);
        break;
    default:
        model = BuildParts(instance, kind);
        break;
    }
    if (!model)
        return 1;
    instance->m_grEffectModel = model;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    GrModelSetDebugId(model,
                      ExtractArchiveFileId(instance->m_skel->m_name.c_str()) | DEBUG_VIEW_ID);
    return 1;
}

uint32_t ModelDebugBoneGroupColour(uint32_t group) {
    return BoneGroupColour(group);
}

// The first match wins, so flags 5 give 0x6000FF00 and the 0x4 bit has no effect. No flags at all
// gives opaque black; the others are translucent.
uint32_t ModelDebugVolumeColour(uint32_t flags) {
    const uint32_t alpha = flags ? 0x60000000 : 0xFF000000;
    if (flags & 0x1)
        return alpha | 0x00FF00;
    if (flags & 0x2)
        return alpha | 0x0000FF;
    // Must stand before the single-bit tests, or a volume with both 0x4 and 0x8 would take the
    // colour of 0x4.
    if (flags == 12)
        return alpha | 0xCF6060;
    if (flags & 0x4)
        return alpha | 0xFFFF00;
    if (flags & 0x8)
        return alpha | 0x00FFFF;
    return alpha;
}

// Closes the old view before building, as the build asserts. The kind is stored whatever the build
// returns, so a view that is empty now is tried again at the next rebuild.
void ModelDebugViewSet(ModelInstance* instance, uint32_t kind) {
    CloseView(instance);
    instance->m_debugView = kind;
    ModelDebugViewBuild(instance, kind);
}

void ModelDebugViewRebuild(ModelInstance* instance) {
    // Zero means no view was chosen. Otherwise the old view is closed and made again from the
    // instance's present data.
    if (!instance->m_debugView)
        return;
    CloseView(instance);
    ModelDebugViewBuild(instance, instance->m_debugView);
}

void ModelSetDebugView(HModel model, uint32_t kind) {
    ModelDebugViewSet(ModelFromHandle(model), kind);
}
