// The road's playing screen as the benchmarks draw it: one frame the software device recorded
// in a headless run of the road (tools/playframe writes it once per build tree), read back,
// fitted to a screen size, and its work counted.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9capture.h"

namespace benchplayframe {

// The frame's file: HV_PLAYSCREEN_FRAME, else the build tree's, written by tools/playframe
// when missing. False with the reason when there is none.
inline bool FramePath(std::string* path, std::string* error) {
    if (const char* named = std::getenv("HV_PLAYSCREEN_FRAME")) {
        *path = named;
        return true;
    }
    *path = std::string(HV_PLAYSCREEN_TREE) + "/playscreen.d3d9frame";
    if (FILE* file = std::fopen(path->c_str(), "rb")) {
        std::fclose(file);
        return true;
    }
    std::fprintf(stderr, "playscreen: recording the road's playing screen with tools/playframe\n");
    const std::string command =
        std::string("'") + HV_PLAYFRAME_TOOL + "' '" + HV_PLAYSCREEN_TREE + "' '" + *path + "'";
    if (std::system(command.c_str()) == 0)
        return true;
    *error = "tools/playframe could not record the playing screen";
    return false;
}

// The work a frame gives the device: draws, primitives, and the pixels its triangles cover
// inside their scissor after culling (before depth, stencil and alpha tests), with the stages
// each runs.
struct Work {
    uint64_t draws = 0, clears = 0, copies = 0, triangles = 0, lines = 0;
    double pixels = 0, stagePixels = 0;
};

// Area of the triangle's part inside the rectangle (Sutherland-Hodgman, then the shoelace).
inline double ClippedArea(const D3d9Primitive& p, const D3d9Rect& r) {
    std::vector<std::pair<double, double>> poly = {
        {p.v[0].x, p.v[0].y}, {p.v[1].x, p.v[1].y}, {p.v[2].x, p.v[2].y}};
    const auto clip = [&poly](auto inside, auto cross) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(a))
                out.push_back(a);
            if (inside(a) != inside(b))
                out.push_back(cross(a, b));
        }
        poly.swap(out);
    };
    const auto atX = [](double x) {
        return [x](std::pair<double, double> a, std::pair<double, double> b) {
            return std::pair{x, a.second +
                                    (b.second - a.second) * (x - a.first) / (b.first - a.first)};
        };
    };
    const auto atY = [](double y) {
        return [y](std::pair<double, double> a, std::pair<double, double> b) {
            return std::pair{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second),
                             y};
        };
    };
    clip([&](auto a) { return a.first >= r.left; }, atX(r.left));
    clip([&](auto a) { return a.first <= r.right; }, atX(r.right));
    clip([&](auto a) { return a.second >= r.top; }, atY(r.top));
    clip([&](auto a) { return a.second <= r.bottom; }, atY(r.bottom));
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto a = poly[i], b = poly[(i + 1) % poly.size()];
        twice += a.first * b.second - b.first * a.second;
    }
    return std::fabs(twice) / 2;
}

inline Work CountWork(const D3d9CapturedFrame& frame) {
    Work w;
    for (const D3d9CapturedCommand& c : frame.commands) {
        w.clears += c.kind == D3D9_CAPTURED_CLEAR;
        w.copies += c.kind == D3D9_CAPTURED_COPY;
        if (c.kind != D3D9_CAPTURED_DRAW)
            continue;
        ++w.draws;
        const uint32_t cull = frame.states[c.states].render[D3D9_RS_CULLMODE];
        for (const D3d9Primitive& p : c.primitives) {
            if (p.corners == 2) {
                ++w.lines;
                continue;
            }
            ++w.triangles;
            // Positive is clockwise on the screen, as the device's setup reckons it.
            const double area = (double(p.v[1].x) - p.v[0].x) * (double(p.v[2].y) - p.v[0].y) -
                                (double(p.v[1].y) - p.v[0].y) * (double(p.v[2].x) - p.v[0].x);
            if ((cull == D3D9_CULL_CW && area > 0) || (cull == D3D9_CULL_CCW && area < 0))
                continue;
            const double pixels = ClippedArea(p, c.rect);
            w.pixels += pixels;
            w.stagePixels += pixels * c.stages;
        }
    }
    return w;
}

inline D3d9Rect ScaleRect(const D3d9Rect& r, double sx, double sy) {
    return {int32_t(std::lround(r.left * sx)), int32_t(std::lround(r.top * sy)),
            int32_t(std::lround(r.right * sx)), int32_t(std::lround(r.bottom * sy))};
}

// The frame on a screen of another size: every surface of the screen's size that is no
// texture (the back buffer, its depth, screen-sized targets) takes the new size, their
// texels sampled nearest, and whatever is drawn, cleared or copied on them stretches with
// them. The scene's textures and their levels stay as they were.
inline D3d9CapturedFrame Fit(const D3d9CapturedFrame& in, uint32_t width, uint32_t height) {
    D3d9CapturedFrame out = in;
    if (in.width == width && in.height == height)
        return out;
    const double sx = double(width) / in.width, sy = double(height) / in.height;
    std::vector<bool> scaled(in.surfaces.size(), false);
    for (size_t k = 0; k < in.surfaces.size(); ++k) {
        const D3d9CapturedSurface& s = in.surfaces[k];
        if (s.texture >= 0 || s.width != in.width || s.height != in.height ||
            s.pitch != int32_t(s.width * 4))
            continue;
        scaled[k] = true;
        D3d9CapturedSurface& t = out.surfaces[k];
        t.width = width, t.height = height, t.pitch = int32_t(width * 4);
        t.bits.assign(size_t(width) * height * 4, 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const size_t from =
                    size_t(uint32_t(y / sy)) * s.pitch + size_t(uint32_t(x / sx)) * 4;
                std::copy_n(&s.bits[from], 4, &t.bits[size_t(y) * t.pitch + size_t(x) * 4]);
            }
    }
    out.width = width, out.height = height;
    for (D3d9CapturedCommand& c : out.commands) {
        const int32_t written = c.kind == D3D9_CAPTURED_DRAW ? c.target : c.surface;
        if (c.kind == D3D9_CAPTURED_COPY && scaled[size_t(c.source)])
            c.from = ScaleRect(c.from, sx, sy);
        if (!scaled[size_t(written)])
            continue;
        c.rect = ScaleRect(c.rect, sx, sy);
        for (D3d9Primitive& p : c.primitives)
            for (D3d9ScreenVertex& v : p.v) {
                // Pixel centres sit on whole coordinates: stretch about the centres' grid.
                v.x = float((v.x + 0.5) * sx - 0.5);
                v.y = float((v.y + 0.5) * sy - 0.5);
            }
    }
    return out;
}

} // namespace benchplayframe
