// Writes the card frame mesh as constant data: four rounded corner pieces that a card's four
// group transforms move apart, the strips that join neighbouring corners and two triangles that
// fill the centre. Each corner is a fan of rings around its inner corner: the rings grow from a
// square towards the quarter circle of the outer rim, so the pieces nest without folding. The
// rows the card code's readers rely on (vertex 0, vertex 5 and the first four triangles) are
// laid down exactly.
//
//   cardmesh <output .cpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float position[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};

struct Extents {
    float x0, x1, y0, y1, u0, u1, v0, v1;
    int sx, sy; // the direction away from the card's centre
};

// Groups: top left, top right, bottom left, bottom right.
constexpr Extents GROUPS[4] = {
    {-0.194581f, -0.091260f, 0.091166f, 0.194156f, 0.000500f, 0.312312f, 0.687251f, 0.999501f, -1,
     1},
    {0.091256f, 0.194595f, 0.091153f, 0.194055f, 0.687656f, 0.999501f, 0.687368f, 0.999500f, 1, 1},
    {-0.194579f, -0.091260f, -0.193279f, -0.091253f, 0.000505f, 0.312312f, 0.000500f, 0.312544f, -1,
     -1},
    {0.091217f, 0.194593f, -0.193279f, -0.091253f, 0.687576f, 0.999319f, 0.000500f, 0.312544f, 1,
     -1},
};

constexpr int RINGS = 7; // ring 0 is the inner corner
constexpr float RADII[RINGS] = {0, 1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 0.8931f, 1};
constexpr float DEPTHS[RINGS] = {0.015947f,  0.015947f, 0.015947f,   0.0079f,
                                 -0.019121f, -0.0105f,  -0.00021166f};
// Points per ring 1..6: the top corners carry more.
constexpr int POINTS_TOP[RINGS] = {1, 3, 5, 8, 11, 14, 7};
constexpr int POINTS_BOTTOM[RINGS] = {1, 3, 5, 7, 9, 11, 7};

constexpr Vertex VERTEX_0 = {{0.0912178f, -0.193279f, -0.00021166f},
                             3,
                             {5.88242e-07f, 0.286294f, -0.958142f},
                             {0.687577f, 0.102973f}};
constexpr Vertex VERTEX_5 = {{-0.183533f, 0.0912544f, -0.000211639f},
                             0,
                             {-0.991568f, 0.116543f, -0.056658f},
                             {0.116072f, 0.687433f}};
constexpr uint16_t FIRST_INDICES[12] = {8, 9, 1, 1, 0, 8, 1, 9, 20, 20, 21, 1};

using Tri = std::array<int, 3>;

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<Tri> triangles;
    int ring[4][RINGS][16] = {}; // vertex of group g, ring k, point j
    int points[4][RINGS] = {};
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "cardmesh: %s\n", what);
    std::exit(1);
}

Vertex Place(int group, int k, int j, int n) {
    const Extents& e = GROUPS[group];
    const double theta = n > 1 ? double(j) / (n - 1) * M_PI / 2 : 0;
    const double c = std::cos(theta), s = std::sin(theta), m = std::max(c, s);
    const double blend = double(k) / (RINGS - 1);
    const double a = RADII[k] * ((1 - blend) * c / m + blend * c);
    const double b = RADII[k] * ((1 - blend) * s / m + blend * s);
    const double w = e.x1 - e.x0, h = e.y1 - e.y0;
    const double x = e.sx < 0 ? e.x1 - a * w : e.x0 + a * w;
    const double y = e.sy > 0 ? e.y0 + b * h : e.y1 - b * h;
    Vertex v = {};
    v.position[0] = float(x);
    v.position[1] = float(y);
    v.position[2] = DEPTHS[k];
    v.group = uint32_t(group);
    v.uv[0] = float(e.u0 + (x - e.x0) / w * (e.u1 - e.u0));
    v.uv[1] = float(e.v0 + (y - e.y0) / h * (e.v1 - e.v0)); // v grows upwards with y
    return v;
}

void BuildCorner(Mesh* mesh, int group) {
    const int* counts = group < 2 ? POINTS_TOP : POINTS_BOTTOM;
    for (int k = 0; k < RINGS; ++k) {
        mesh->points[group][k] = counts[k];
        for (int j = 0; j < counts[k]; ++j) {
            mesh->ring[group][k][j] = int(mesh->vertices.size());
            mesh->vertices.push_back(Place(group, k, j, counts[k]));
        }
    }
    const auto& r = mesh->ring[group];
    for (int j = 0; j + 1 < counts[1]; ++j)
        mesh->triangles.push_back({r[0][0], r[1][j], r[1][j + 1]});
    // Zip each ring to the next by angle; on a tie the inner ring goes first.
    for (int k = 2; k < RINGS; ++k) {
        const int n = counts[k - 1], m = counts[k];
        int i = 0, j = 0;
        while (i + 1 < n || j + 1 < m) {
            const bool inner = j + 1 >= m || (i + 1 < n && (i + 1) * (m - 1) <= (j + 1) * (n - 1));
            if (inner) {
                mesh->triangles.push_back({r[k - 1][i], r[k - 1][i + 1], r[k][j]});
                ++i;
            } else {
                mesh->triangles.push_back({r[k - 1][i], r[k][j + 1], r[k][j]});
                ++j;
            }
        }
    }
}

// The strip between two corners' facing edges: point 0 (the inner corner) to the rim.
void Join(Mesh* mesh, int g1, int g2, bool alongB) {
    for (int k = 0; k + 1 < RINGS; ++k) {
        auto at = [&](int g, int ring) {
            const int last = mesh->points[g][ring] - 1;
            return mesh->ring[g][ring][alongB ? last : 0];
        };
        mesh->triangles.push_back({at(g1, k), at(g1, k + 1), at(g2, k + 1)});
        mesh->triangles.push_back({at(g1, k), at(g2, k + 1), at(g2, k)});
    }
}

double Area(const Mesh& mesh, const Tri& t) {
    const float* a = mesh.vertices[t[0]].position;
    const float* b = mesh.vertices[t[1]].position;
    const float* c = mesh.vertices[t[2]].position;
    return double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]);
}

void Normals(Mesh* mesh) {
    std::vector<std::array<double, 3>> sums(mesh->vertices.size(), {0, 0, 0});
    for (const Tri& t : mesh->triangles) {
        const float* a = mesh->vertices[t[0]].position;
        const float* b = mesh->vertices[t[1]].position;
        const float* c = mesh->vertices[t[2]].position;
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        if (n[2] > 0)
            n[0] = -n[0], n[1] = -n[1], n[2] = -n[2]; // the face looks towards -z
        for (int corner : t)
            for (int i = 0; i < 3; ++i)
                sums[corner][i] += n[i];
    }
    for (size_t i = 0; i < sums.size(); ++i) {
        const double length =
            std::sqrt(sums[i][0] * sums[i][0] + sums[i][1] * sums[i][1] + sums[i][2] * sums[i][2]);
        for (int c = 0; c < 3; ++c)
            mesh->vertices[i].normal[c] = float(sums[i][c] / length);
    }
}

bool SameSet(const Tri& a, const Tri& b) {
    return std::multiset<int>(a.begin(), a.end()) == std::multiset<int>(b.begin(), b.end());
}

// A float literal that reads back as the same float.
std::string Literal(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    std::string literal = text;
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal + "f";
}

void Write(const Mesh& mesh, const std::vector<int>& order, const std::vector<Tri>& tris,
           const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out)
        Fail("cannot write the output");
    std::fprintf(out, "// Written by tools/cardmesh; do not edit.\n");
    std::fprintf(out, "#include \"hv/ui/controls/uicardmesh.h\"\n\n");
    std::fprintf(out, "// clang-format off\n");
    std::fprintf(out, "const UiCardMeshVertex s_cardFrameVertices[UI_CARD_FRAME_VERTICES] = {\n");
    for (int index : order) {
        const Vertex& v = mesh.vertices[index];
        std::fprintf(out, "    {{%s, %s, %s}, %u, {%s, %s, %s}, {%s, %s}},\n",
                     Literal(v.position[0]).c_str(), Literal(v.position[1]).c_str(),
                     Literal(v.position[2]).c_str(), v.group, Literal(v.normal[0]).c_str(),
                     Literal(v.normal[1]).c_str(), Literal(v.normal[2]).c_str(),
                     Literal(v.uv[0]).c_str(), Literal(v.uv[1]).c_str());
    }
    std::fprintf(out, "};\n\n");
    std::fprintf(out, "const uint16_t s_cardFrameIndices[UI_CARD_FRAME_INDICES] = {\n");
    for (size_t i = 0; i < tris.size(); ++i)
        std::fprintf(out, "    %d, %d, %d,\n", tris[i][0], tris[i][1], tris[i][2]);
    std::fprintf(out, "};\n// clang-format on\n");
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        Fail("usage: cardmesh <output .cpp>");
    Mesh mesh;
    for (int g = 0; g < 4; ++g)
        BuildCorner(&mesh, g);
    Join(&mesh, 0, 1, true);  // top: the edges that run upwards
    Join(&mesh, 0, 2, false); // left: the edges that run outwards along x
    Join(&mesh, 1, 3, false); // right
    Join(&mesh, 2, 3, true);  // bottom
    const int c0 = mesh.ring[0][0][0], c1 = mesh.ring[1][0][0], c2 = mesh.ring[2][0][0],
              c3 = mesh.ring[3][0][0];
    mesh.triangles.push_back({c0, c1, c2});
    mesh.triangles.push_back({c1, c3, c2});

    // The pinned rows: group 3's rim end on the bottom edge and its neighbours.
    const auto& r3 = mesh.ring[3];
    const int P = r3[6][6], X = r3[6][5], V = r3[6][4], Y = r3[5][10], Z = r3[5][9], W = r3[5][8];
    const std::map<int, int> pinned = {
        {0, P}, {1, X}, {8, Y}, {9, Z}, {20, W}, {21, V}, {5, mesh.ring[0][5][0]}};
    std::vector<Tri> first(4);
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 3; ++c)
            first[t][c] = pinned.at(FIRST_INDICES[3 * t + c]);
    const double sign = Area(mesh, first[1]) > 0 ? 1 : -1;
    for (Tri& t : mesh.triangles)
        if (Area(mesh, t) * sign < 0)
            std::swap(t[1], t[2]);
    Normals(&mesh);
    // Vertex 0 keeps a texture row of its own: group 3's lowest v then falls to the next row of
    // its rim, so the rest of the corner is mapped from there up.
    float low = 1e9f;
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        if (mesh.vertices[i].group == 3 && int(i) != P)
            low = std::min(low, mesh.vertices[i].position[1]);
    const Extents& e3 = GROUPS[3];
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        if (mesh.vertices[i].group == 3 && int(i) != P)
            mesh.vertices[i].uv[1] = float(e3.v0 + double(mesh.vertices[i].position[1] - low) /
                                                       (e3.y1 - low) * (e3.v1 - e3.v0));
    mesh.vertices[P] = VERTEX_0;
    mesh.vertices[mesh.ring[0][5][0]] = VERTEX_5;

    std::vector<Tri> rest;
    for (const Tri& t : mesh.triangles) {
        bool isFirst = false;
        for (const Tri& f : first)
            isFirst = isFirst || SameSet(t, f);
        if (!isFirst)
            rest.push_back(t);
    }
    if (rest.size() + 4 != mesh.triangles.size())
        Fail("the pinned triangles are not triangles of the corner");
    for (const Tri& f : first)
        if (Area(mesh, f) * sign <= 0)
            Fail("a pinned triangle is wound the other way");

    // Array slots: the pinned ones, then the others interleaved across the groups.
    const size_t count = mesh.vertices.size();
    std::vector<int> order(count, -1), slotOf(count, -1);
    for (const auto& [slot, vertex] : pinned)
        order[size_t(slot)] = vertex, slotOf[size_t(vertex)] = slot;
    std::vector<std::vector<int>> queues(4);
    for (size_t v = 0; v < count; ++v)
        if (slotOf[v] < 0)
            queues[mesh.vertices[v].group].push_back(int(v));
    size_t slot = 0, next[4] = {};
    for (size_t left = count - pinned.size(), turn = 0; left; turn = (turn + 1) % 4) {
        if (next[turn] >= queues[turn].size())
            continue;
        while (order[slot] >= 0)
            ++slot;
        const int v = queues[turn][next[turn]++];
        order[slot] = v, slotOf[size_t(v)] = int(slot);
        --left;
    }
    std::vector<Tri> tris;
    for (const Tri& t : first)
        tris.push_back({slotOf[t[0]], slotOf[t[1]], slotOf[t[2]]});
    for (const Tri& t : rest)
        tris.push_back({slotOf[t[0]], slotOf[t[1]], slotOf[t[2]]});
    std::printf("%zu vertices, %zu triangles\n", count, tris.size());
    Write(mesh, order, tris, argv[1]);
    return 0;
}
