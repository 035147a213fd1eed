// Draws a few scenes through the graphics core into the device's window on a real X server,
// reads the window back with XGetImage (GdiWndReadScreen) and compares it byte for byte with
// the frame the device captured. Exit 0 when every scene matches; 1 when one differs, when no
// window could be read or when the device fell back to headless windows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

namespace {

constexpr uint32_t WIDTH = 320, HEIGHT = 240;
constexpr uint32_t WINDOWED = 2;

std::vector<HandleRec*> s_handles;

HandleRec* Keep(HandleRec* handle) {
    if (handle)
        s_handles.push_back(handle);
    return handle;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One pass of one stage: the vertex colour (lit with normals) or the texture.
HGrMaterial Material(HGrTexture texture, uint32_t blendMode) {
    const uint32_t stages = 1, op = 0, flags = 0;
    const uint32_t args = texture ? 0x1 | 0x2 : 0x10 | 0x20;
    return Keep(GrMaterialCreatePasses(1, &blendMode, &stages, 1, &args, &texture, &op, &op, &flags,
                                       nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0));
}

// A quad facing the camera at depth z, x and y in view units; colour or coordinates per
// corner.
HGrModel Quad(float x0, float y0, float x1, float y1, float z, uint32_t color, bool textured,
              HGrMaterial material) {
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {0, 1, 1, 0},
                vs[4] = {0, 0, 1, 1};
    std::vector<uint32_t> words;
    for (int k = 0; k < 4; ++k) {
        words.insert(words.end(),
                     {Bits(xs[k]), Bits(ys[k]), Bits(z), color ^ uint32_t(k) * 0x203010});
        if (textured)
            words.insert(words.end(), {Bits(us[k]), Bits(vs[k])});
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | (textured ? GR_FVF_TEXCOORD0 : 0);
    HGrGeoset geoset = Keep(GrGeosetCreate(4, fvf, words.data(), 6, indices, 0));
    HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

HGrTexture Checker() {
    std::vector<uint32_t> texels(64 * 64);
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000 | (i % 64) * 4 << 16 | (i / 64) * 4 << 8 |
                    (((i % 64) / 8 + i / 512) & 1 ? 0xE0 : 0x30);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(texels.data())};
    return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {64, 64}, 1,
                                GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIPS));
}

// The scenes: quads with vertex colours and blending, a texture, and haze.
std::vector<HGrModel> Scene(int which, HGrDevice device) {
    const uint32_t hazeColor = 0xFF8090A0;
    GrDeviceSetHaze(device, &hazeColor, 50, which == 2 ? 350.0f : 0.0f);
    switch (which) {
    case 0:
        return {Quad(-60, -40, 20, 40, 100, 0xFFC04020, false, Material(nullptr, 0)),
                Quad(-20, -20, 60, 50, 90, 0x8020C040, false, Material(nullptr, 7))};
    case 1:
        return {Quad(-40, -30, 40, 30, 100, 0xFFFFFFFF, true, Material(Checker(), 0))};
    default:
        return {Quad(-60, -30, -10, 30, 100, 0xFFC04020, false, Material(nullptr, 0)),
                Quad(10, -30, 60, 30, 250, 0xFF2040C0, false, Material(nullptr, 0))};
    }
}

// Renders one scene, presents it and compares the window with the capture; false on a
// difference.
bool Check(HGrDevice device, int which) {
    const uint32_t clear = 0xFF203040;
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    std::vector<HGrModel> models = Scene(which, device);
    GrModelsSetFrustum(uint32_t(models.size()), models.data());
    GrDeviceRenderModels(device, uint32_t(models.size()), models.data(), 0);
    GrDeviceFlush(device);
    std::vector<uint32_t> captured(size_t(WIDTH) * HEIGHT);
    const uint32_t dims[2] = {WIDTH, HEIGHT};
    GrDeviceCaptureFrame(device, GR_FORMAT_ARGB8888, dims, captured.data());
    GrDeviceEndFrame(device);

    const uint32_t window = uint32_t(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(device)));
    GdiBitmap shown;
    if (!GdiWndReadScreen(window, &shown)) {
        std::fprintf(stderr, "scene %d: the window could not be read back\n", which);
        return false;
    }
    bool same = shown.width == int32_t(WIDTH) && shown.height == int32_t(HEIGHT);
    uint32_t differing = 0, firstX = 0, firstY = 0;
    for (uint32_t y = 0; same && y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const uint8_t* p = shown.pixels + size_t(y) * size_t(shown.stride) + 3 * x;
            const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (rgb != (captured[size_t(y) * WIDTH + x] & 0xFFFFFF) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    if (!same)
        std::fprintf(stderr, "scene %d: the window shows %dx%d, the frame is %ux%u\n", which,
                     shown.width, shown.height, WIDTH, HEIGHT);
    else if (differing)
        std::fprintf(stderr, "scene %d: %u pixels differ, the first at (%u, %u)\n", which,
                     differing, firstX, firstY);
    else
        std::printf("scene %d: the window matches the capture\n", which);
    GdiBitmapFree(&shown);
    for (auto it = s_handles.rbegin(); it != s_handles.rend(); ++it)
        HandleClose(*it);
    s_handles.clear();
    return same && differing == 0;
}

} // namespace

int main() {
    if (std::getenv("HV_HEADLESS") || GdiWndIsHeadless()) {
        std::fprintf(stderr, "xvfbcheck: no X display: the device would fall back to headless\n");
        return 1;
    }
    ImgStartup();
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        std::fprintf(stderr, "xvfbcheck: no device on the 3-D back end\n");
        return 1;
    }
    GrDeviceSetModeMetric(device, WINDOWED, GR_METRIC_WIDTH, WIDTH);
    GrDeviceSetModeMetric(device, WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
    GrDeviceSetMode(device, WINDOWED);
    GrDeviceUpdate(device);
    const float window[4] = {-float(WIDTH) / 2, -float(HEIGHT) / 2, float(WIDTH) / 2,
                             float(HEIGHT) / 2};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 400);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    bool ok = true;
    for (int which = 0; which < 3 && ok; ++which)
        ok = Check(device, which);
    if (GdiWndIsHeadless()) {
        std::fprintf(stderr, "xvfbcheck: the device fell back to headless windows\n");
        ok = false;
    }
    GrDeviceFlush(device);
    HandleClose(device);
    return ok ? 0 : 1;
}
