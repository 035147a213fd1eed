// Shared internals of the software device: process-wide profile, faults, trace and log,
// and the layout of each format.
#pragma once

#include "platform/d3d9/d3d9.h"

// The injected result for this call, or D3D9_OK; counts the call either way.
uint32_t ID3d9Fault(D3d9Call call);
// One trace line: the call's name and its arguments, printf-style.
void ID3d9Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One log line; also printed to standard error.
void ID3d9Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs a line only the first time this text is met.
void ID3d9LogOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ID3d9CountObject(int delta);
// A read of a surface of the back buffer's size: with HV_D3D9_CAPTURE set, the first one
// writes the frame's recorded commands to that file (d3d9capture.h).
void ID3d9CaptureOnRead(CD3d9Device* device);
uint64_t ID3d9NextStamp();
// StretchRect's copy, point sampled, of rectangles already checked.
void ID3d9CopyRect(
    CD3d9Surface* source, const D3d9Rect& from, CD3d9Surface* dest,
    const D3d9Rect& to); // a number never handed out before, for serials and versions

// Storage of a format: blockSide 1 for plain texels, 4 for the block formats.
struct D3d9FormatLayout {
    uint32_t bytesPerBlock;
    uint32_t blockSide;
};
bool ID3d9FormatLayout(uint32_t format, D3d9FormatLayout* layout); // false outside the subset
// The texels (x0, y0), (x1, y0), (x0, y1), (x1, y1) as D3d9ReadTexel reads them; block
// texels are decoded one by one, without their blocks' palettes.
void ID3d9ReadTexelQuad(uint32_t format, const uint8_t* bits, int32_t pitch, const uint32_t x[2],
                        const uint32_t y[2], D3d9Color out[4]);
bool ID3d9IsTextureFormat(uint32_t format);
bool ID3d9IsDepthFormat(uint32_t format);
bool ID3d9IsRenderTargetFormat(uint32_t format);
uint64_t ID3d9SurfaceBytes(const D3d9FormatLayout& layout, uint32_t width, uint32_t height,
                           int32_t* pitch);
