// Draw-call overhead: 5,000 small batches a frame through the graphics core into the 3-D back
// end and the software device: each a quad model of its own (about 8 x 6 pixels, one of three
// colour materials in turn), a frame being clear, render the models and flush. Against llvmpipe
// (OSMesa) drawing the same quads as 5,000 draws, each with its own matrix and colour. Counters:
// batches per second on each side, and the ratio (goal: tracked). Both take their thread count from
// LP_NUM_THREADS.
#include "benchmesa.h"
#include "benchpair.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgapi.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdiwnd.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t COLUMNS = 100, ROWS = 50, BATCHES = COLUMNS * ROWS;
constexpr uint32_t WINDOWED = 2;
constexpr uint32_t CLEAR = 0xFF203040;
constexpr uint32_t COLORS[3] = {0xFF4080C0, 0xFFC08040, 0xFF80C040};
constexpr float DEPTH = 100; // the quads' distance; the view is 90 degrees both ways
constexpr float SIDE = 1.5f; // a quad's side at that distance
constexpr float STEP_X = 2.0f, STEP_Y = 4.0f;

// Where quad i sits, in the plane at DEPTH.
void QuadPlace(uint32_t i, float* x, float* y) {
    *x = (float(i % COLUMNS) - COLUMNS / 2.0f) * STEP_X;
    *y = (float(i / COLUMNS) - ROWS / 2.0f) * STEP_Y;
}

class CCoreBatches {
public:
    bool Open(std::string* error);
    void Close();
    void Frame();
    uint32_t Covered();

private:
    HandleRec* Keep(HandleRec* handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrModel> m_models;
    std::vector<HandleRec*> m_handles;
};

bool CCoreBatches::Open(std::string* error) {
    ImgStartup();
    // Draws go to the pixels at once: recorded for Present, a frame that never presents
    // would time the recording alone.
    D3d9SetStillMode(D3D9_STILL_OFF);
    m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!m_device) {
        *error = "no core device on the 3-D back end";
        return false;
    }
    GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_WIDTH, WIDTH);
    GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
    GrDeviceSetMode(m_device, WINDOWED);
    GrDeviceUpdate(m_device);
    const float window[4] = {-1000, -1000, 1000, 1000};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1000);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    HGrMaterial materials[3];
    for (int k = 0; k < 3; ++k)
        materials[k] = Keep(GrMaterialCreateColor(COLORS[k], GR_MATERIAL_DISABLE_CULLING, 0));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (uint32_t i = 0; i < BATCHES; ++i) {
        float x, y;
        QuadPlace(i, &x, &y);
        const float rect[4] = {x - SIDE / 2, y - SIDE / 2, x + SIDE / 2, y + SIDE / 2};
        HGrModel model =
            Keep(GrBuildQuadModel(rect, DEPTH, GR_BUILD_TEXCOORDS_TEXTURE, materials[i % 3]));
        if (!model) {
            *error = "the core refused a quad model";
            return false;
        }
        GrModelSetTransform(model, 0);
        m_models.push_back(model);
    }
    GrModelsSetFrustum(uint32_t(m_models.size()), m_models.data());
    return true;
}

void CCoreBatches::Close() {
    if (m_device)
        GrDeviceFlush(m_device);
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
        HandleClose(*it);
    m_handles.clear();
    m_models.clear();
    if (m_device)
        HandleClose(m_device);
    m_device = nullptr;
}

void CCoreBatches::Frame() {
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
    GrDeviceRenderModels(m_device, uint32_t(m_models.size()), m_models.data(), 0);
    GrDeviceFlush(m_device);
}

uint32_t CCoreBatches::Covered() {
    std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
    const uint32_t dims[2] = {WIDTH, HEIGHT};
    GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
    uint32_t covered = 0;
    for (uint32_t p : pixels)
        covered += (p & 0xFFFFFF) != (CLEAR & 0xFFFFFF);
    return covered;
}

// The same quads through OpenGL's fixed functions: one draw each, its matrix and colour set
// before it.
class CGlBatches {
public:
    bool Open(std::string* error);
    void Close();
    void Frame();
    uint32_t Covered() const;

private:
    OSMesaContext m_context = nullptr;
    std::vector<uint8_t> m_pixels;
    std::vector<GLfloat> m_quad;
};

bool CGlBatches::Open(std::string* error) {
    m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    m_pixels.assign(size_t(WIDTH) * HEIGHT * 4, 0);
    if (m_context == nullptr ||
        !OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE, WIDTH, HEIGHT)) {
        *error = "no OSMesa context";
        return false;
    }
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const float h = SIDE / 2;
    m_quad = {-h, -h, 0, h, -h, 0, h, h, 0, -h, -h, 0, h, h, 0, -h, h, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_quad.data());
    return true;
}

void CGlBatches::Close() {
    if (m_context != nullptr)
        OSMesaDestroyContext(m_context);
    m_context = nullptr;
}

void CGlBatches::Frame() {
    glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (uint32_t i = 0; i < BATCHES; ++i) {
        float x, y;
        QuadPlace(i, &x, &y);
        glLoadIdentity();
        glTranslatef(x, y, -DEPTH);
        const uint32_t c = COLORS[i % 3];
        glColor4ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c), GLubyte(c >> 24));
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glFinish();
}

uint32_t CGlBatches::Covered() const {
    uint32_t covered = 0;
    for (size_t i = 0; i < m_pixels.size(); i += 4)
        covered += m_pixels[i] != 0x20 || m_pixels[i + 1] != 0x30 || m_pixels[i + 2] != 0x40;
    return covered;
}

void BM_CoreBatches(benchmark::State& state) {
    GdiWndForceHeadless(true);
    const char* threads = std::getenv("LP_NUM_THREADS");
    D3d9SetDrawThreads(threads != nullptr ? static_cast<uint32_t>(std::atoi(threads)) : 0);
    CCoreBatches core;
    CGlBatches gl;
    std::string error;
    if (!core.Open(&error) || !gl.Open(&error)) {
        state.SkipWithError(error.c_str());
    } else {
        core.Frame();
        gl.Frame();
        // Every quad must reach the screen on both sides: about 40 pixels each.
        if (core.Covered() < BATCHES * 20 || gl.Covered() < BATCHES * 20) {
            state.SkipWithError("a renderer left most quads undrawn");
        } else {
            CBenchPair pair;
            for (auto _ : state)
                pair.Run([&] { core.Frame(); }, [&] { gl.Frame(); });
            state.counters["hv_batches_s"] = state.iterations() * BATCHES / pair.ProjectSeconds();
            state.counters["llvmpipe_batches_s"] =
                state.iterations() * BATCHES / pair.AnchorSeconds();
            state.counters["hv_covered"] = core.Covered();
            state.counters["threads"] = threads != nullptr ? std::atoi(threads) : 0;
            pair.Report(state, 0, "llvmpipe");
        }
    }
    core.Close();
    gl.Close();
}

} // namespace

BENCHMARK(BM_CoreBatches)->Unit(benchmark::kMillisecond)->MinTime(2.0);
