#include "engine/frame/frdraw.h"

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfont.h"

namespace {

HandleRec*& Device() {
    static HandleRec* s_device = nullptr;
    return s_device;
}

void DeviceUpdate() {
    if (Device())
        GrDeviceUpdate(Device());
}

void DeviceClear() {
    if (!Device())
        return;
    uint32_t zero = 0;
    GrDeviceClear(Device(), GR_CLEAR_DEPTH, &zero);
}

void SetViewport(const float viewport[4]) {
    if (Device())
        GrDeviceSetViewport(Device(), viewport);
}

void RenderModels(uint32_t, const HFrameModel*) {}

void EndFrame() {
    if (Device())
        GrDeviceEndFrame(Device());
}

HFrameModel ColorQuad(const FrameRectF&, uint32_t, uint32_t) {
    return nullptr;
}

HFrameModel Duplicate(HFrameModel model) {
    return model ? HandleDuplicate(model) : nullptr;
}

void Release(HFrameModel model) {
    if (model)
        HandleClose(model);
}

void SetOpacity(HFrameModel, uint32_t) {}
void Show(HFrameModel, uint32_t) {}
void Bind(HFrameModel, const FrameRectF&, FramePoint) {}
void MarkCached(uint32_t, const HFrameModel*, int32_t) {}
void SetCursor(HandleRec*, FramePoint) {}

uint32_t DeviceCaps() {
    return 0x40; // no software cursor model can be drawn without models
}

HandleRec* LoadTexture(const char16_t* fileName) {
    return Device() ? GrTextureCreateFromFile(fileName, 0x44) : nullptr;
}

// A black-outlined white arrow with its tip at the top-left texel, 32 x 32 in DXT1: colour
// 0 black, colour 1 white, index 3 transparent.
HandleRec* ArrowTexture() {
    if (!Device())
        return nullptr;
    uint8_t pixels[64 * 8];
    for (uint32_t by = 0; by < 8; ++by) {
        for (uint32_t bx = 0; bx < 8; ++bx) {
            uint8_t* block = pixels + 8 * (by * 8 + bx);
            block[0] = block[1] = 0x00;
            block[2] = block[3] = 0xFF;
            uint32_t indices = 0;
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 4; ++px) {
                    uint32_t x = bx * 4 + px;
                    uint32_t y = by * 4 + py;
                    uint32_t index = 3;
                    if (y < 20 && x <= y / 2 + 1)
                        index = (x == 0 || x == y / 2 + 1 || y == 19) ? 0 : 1;
                    indices |= index << (2 * (py * 4 + px));
                }
            }
            for (uint32_t i = 0; i < 4; ++i)
                block[4 + i] = uint8_t(indices >> (8 * i));
        }
    }
    uint8_t* levels[1] = {pixels};
    return GrTextureCreate(levels, 15, Coord2u{32, 32}, 1, 0x44);
}

void ReleaseTexture(HandleRec* texture) {
    if (texture)
        HandleClose(texture);
}

HFrameModel TextModel(HandleRec* font, const char16_t* text, uint32_t count, float height,
                      FramePoint origin, const FrameRectF& box, uint32_t color, uint32_t flags) {
    const float pos[3] = {origin.x, origin.y, 0};
    const float clip[4] = {box.x1, box.y1, box.x2, box.y2};
    return GrFontBuildModel(font, text, count, height, pos, clip, color, flags);
}

const FrameDrawOps DEFAULT_OPS = {
    DeviceUpdate, DeviceClear, SetViewport, RenderModels, EndFrame,       ColorQuad,
    Duplicate,    Release,     SetOpacity,  Show,         Bind,           MarkCached,
    SetCursor,    DeviceCaps,  LoadTexture, ArrowTexture, ReleaseTexture, TextModel};

const FrameDrawOps*& Ops() {
    static const FrameDrawOps* s_ops = &DEFAULT_OPS;
    return s_ops;
}

} // namespace

const FrameDrawOps* FrameDrawGetOps() {
    return Ops();
}

void FrameDrawSetOps(const FrameDrawOps* ops) {
    Ops() = ops ? ops : &DEFAULT_OPS;
}

void FrameDrawSetDevice(HandleRec* device) {
    Device() = device;
}
