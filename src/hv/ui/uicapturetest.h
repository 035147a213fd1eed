// Helpers of the tests that read a capture: the display list written beside a picture (or
// UiCaptureDisplayList), frames found in it by child codes, their rectangles in pixels, and
// the structural check of an options page's picture, shared by the headless run of the
// program and the in-process run of the game's dialog.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdibitmap.h"

namespace uicapturetest {

// One line of the display list: a frame in tree order, its depth, child code and screen
// rectangle in frame units (y grows upward).
struct ListedFrame {
    unsigned depth = 0;
    uint32_t code = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int parent = -1;
};

inline std::vector<ListedFrame> ParseDisplayList(const std::vector<std::string>& lines) {
    std::vector<ListedFrame> frames;
    std::vector<int> open; // the last frame seen at each depth
    for (const std::string& line : lines) {
        ListedFrame f;
        if (std::sscanf(line.c_str(), "%u %u %f %f %f %f", &f.depth, &f.code, &f.x1, &f.y1, &f.x2,
                        &f.y2) != 6 ||
            f.depth > open.size())
            return {};
        open.resize(f.depth);
        f.parent = f.depth ? open.back() : -1;
        open.push_back(int(frames.size()));
        frames.push_back(f);
    }
    return frames;
}

inline std::vector<ListedFrame> ParseDisplayList(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return ParseDisplayList(lines);
}

// The frame with this path of child codes below the first line; null when absent.
inline const ListedFrame* FindListed(const std::vector<ListedFrame>& frames,
                                     const std::vector<uint32_t>& codes) {
    int at = frames.empty() ? -1 : 0;
    for (uint32_t code : codes) {
        int found = -1;
        for (size_t i = 0; i < frames.size() && found < 0; ++i) {
            if (frames[i].parent == at && frames[i].code == code)
                found = int(i);
        }
        if (found < 0)
            return nullptr;
        at = found;
    }
    return at < 0 ? nullptr : &frames[size_t(at)];
}
inline const ListedFrame* FindListed(const std::vector<ListedFrame>& frames,
                                     std::initializer_list<uint32_t> codes) {
    return FindListed(frames, std::vector<uint32_t>(codes));
}

// Half-open pixel rectangle, rows counted from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

inline PixelRect ToPixels(const ListedFrame& f, const ListedFrame& screen,
                          const GdiBitmap& bitmap) {
    const float sx = float(bitmap.width) / (screen.x2 - screen.x1);
    const float sy = float(bitmap.height) / (screen.y2 - screen.y1);
    return {int(std::lround(f.x1 * sx)), int(std::lround(bitmap.height - f.y2 * sy)),
            int(std::lround(f.x2 * sx)), int(std::lround(bitmap.height - f.y1 * sy))};
}

inline bool Near(uint8_t a, uint8_t b) {
    return std::abs(int(a) - int(b)) <= 1;
}

inline bool SameColor(const GdiColor& c, uint32_t argb, bool exact) {
    const uint8_t r = uint8_t(argb >> 16), g = uint8_t(argb >> 8), b = uint8_t(argb);
    if (exact)
        return c.red == r && c.green == g && c.blue == b;
    return Near(c.red, r) && Near(c.green, g) && Near(c.blue, b);
}

// The options dialog as the root key class makes it: root child 0, a page control (child 1)
// whose page c has its tab at ~c.
constexpr uint32_t OPTIONS_DIALOG = 0;
constexpr uint32_t OPTIONS_PAGES = 1;
constexpr uint32_t OPTIONS_PAGE_COUNT = 5;
// Below this many pixels a side a control's visible part is a sliver of a scrolled row.
constexpr int CONTROL_SIDE_MIN = 4;
// Text shadows and frame art reach this far past a control's rectangle.
constexpr int CONTROL_BLEED = 2;
// A page's frame art: its outline on the page's own edge.
constexpr int PAGE_BORDER = 2;

struct OptionsPageShot {
    uint32_t page;
    const char* name;
    unsigned controlsMin; // controls at least partly in view
    // Every frame below the page is a control, inked against the frame it sits in; else only
    // those of the page's content frame (below).
    bool wholePage = false;
};

// The first frame below `at`, in list order, holding more than a few listed children: the
// page's own content frame (a panel inside it may hold as many).
constexpr unsigned CONTENT_CHILDREN_MIN = 4;

inline int ContentOf(const std::vector<ListedFrame>& frames, int at) {
    std::vector<unsigned> children(frames.size());
    for (const ListedFrame& f : frames) {
        if (f.parent >= 0)
            ++children[size_t(f.parent)];
    }
    for (size_t i = size_t(at) + 1; i < frames.size() && frames[i].depth > frames[at].depth; ++i) {
        if (children[i] >= CONTENT_CHILDREN_MIN)
            return int(i);
    }
    return -1;
}

// The part of a frame its ancestors up to `top` leave in view, in frame units.
inline ListedFrame InView(const std::vector<ListedFrame>& frames, int at, int top) {
    ListedFrame view = frames[size_t(at)];
    for (int up = view.parent; up >= top && up >= 0; up = frames[size_t(up)].parent) {
        const ListedFrame& a = frames[size_t(up)];
        view.x1 = std::max(view.x1, a.x1);
        view.y1 = std::max(view.y1, a.y1);
        view.x2 = std::min(view.x2, a.x2);
        view.y2 = std::min(view.y2, a.y2);
    }
    return view;
}

inline uint32_t ColorOf(const GdiColor& c) {
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

// The colour most pixels of the rectangle show: the page's ground.
inline uint32_t CommonColor(const GdiBitmap& bitmap, const PixelRect& r) {
    std::map<uint32_t, unsigned> counts;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x)
            ++counts[ColorOf(GdiGetPixel(bitmap, x, y))];
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

inline bool InkIn(const GdiBitmap& bitmap, const PixelRect& r, uint32_t ground) {
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            if (!SameColor(GdiGetPixel(bitmap, x, y), ground, false))
                return true;
        }
    }
    return false;
}

// The colour most pixels of the rectangle outside the given ones show.
inline uint32_t CommonColorOutside(const GdiBitmap& bitmap, const PixelRect& r,
                                   const std::vector<PixelRect>& skip) {
    std::map<uint32_t, unsigned> counts;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            if (std::none_of(skip.begin(), skip.end(),
                             [&](const PixelRect& s) { return s.Holds(x, y); }))
                ++counts[ColorOf(GdiGetPixel(bitmap, x, y))];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

inline unsigned StrayPixels(const GdiBitmap& bitmap, const PixelRect& area,
                            const std::vector<PixelRect>& drawn, uint32_t ground) {
    unsigned stray = 0;
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            if (std::none_of(drawn.begin(), drawn.end(),
                             [&](const PixelRect& r) { return r.Holds(x, y); }) &&
                !SameColor(GdiGetPixel(bitmap, x, y), ground, false))
                ++stray;
        }
    }
    return stray;
}

// A frame below a page in view, with the part of it that shows.
struct SeenControl {
    size_t at;
    PixelRect seen;
};

// Every frame below the one at `top`: its rectangle widened by the bleed goes to `drawn`, and
// those whose part in view (clipped by the frames up to `clip`) is more than a sliver are
// returned.
inline std::vector<SeenControl> ControlsBelow(const std::vector<ListedFrame>& frames, int top,
                                              int clip, const GdiBitmap& bitmap,
                                              std::vector<PixelRect>* drawn) {
    std::vector<SeenControl> controls;
    for (size_t i = size_t(top) + 1;
         i < frames.size() && frames[i].depth > frames[size_t(top)].depth; ++i) {
        const PixelRect all = ToPixels(frames[i], frames[0], bitmap);
        drawn->push_back({all.x0 - CONTROL_BLEED, all.y0 - CONTROL_BLEED, all.x1 + CONTROL_BLEED,
                          all.y1 + CONTROL_BLEED});
        const PixelRect seen = ToPixels(InView(frames, int(i), clip), frames[0], bitmap);
        if (seen.x1 - seen.x0 >= CONTROL_SIDE_MIN && seen.y1 - seen.y0 >= CONTROL_SIDE_MIN)
            controls.push_back({i, seen});
    }
    return controls;
}

inline void ExpectInk(const GdiBitmap& bitmap, const ListedFrame& f, const PixelRect& seen,
                      uint32_t ground) {
    EXPECT_TRUE(InkIn(bitmap, seen, ground)) << "the control with child code " << f.code << " at "
                                             << f.x1 << ", " << f.y1 << " draws nothing";
}

// Every frame below the page at `pageAt` in view shows ink against the ground of the frame it
// sits in (a list row against its list, a label against the page), and nothing draws on the
// page outside them.
inline void ExpectWholePage(const std::vector<ListedFrame>& frames, int pageAt,
                            const GdiBitmap& bitmap, const OptionsPageShot& shot) {
    // Inside the border the page draws on its own edge.
    PixelRect area = ToPixels(frames[size_t(pageAt)], frames[0], bitmap);
    area = {area.x0 + PAGE_BORDER, area.y0 + PAGE_BORDER, area.x1 - PAGE_BORDER,
            area.y1 - PAGE_BORDER};
    std::vector<PixelRect> drawn;
    std::map<int, uint32_t> grounds; // by parent, measured once
    const std::vector<SeenControl> controls = ControlsBelow(frames, pageAt, pageAt, bitmap, &drawn);
    for (const SeenControl& control : controls) {
        const int parent = frames[control.at].parent;
        if (!grounds.count(parent))
            grounds[parent] =
                CommonColor(bitmap, ToPixels(InView(frames, parent, pageAt), frames[0], bitmap));
        ExpectInk(bitmap, frames[control.at], control.seen, grounds[parent]);
    }
    EXPECT_GE(controls.size(), shot.controlsMin) << "too few controls in view";
    const uint32_t ground = CommonColorOutside(bitmap, area, drawn);
    EXPECT_EQ(StrayPixels(bitmap, area, drawn, ground), 0u)
        << "the page draws outside its controls";
}

// The picture of one page: the dialog with its five tabs and only this page; every control of
// the page in view draws inside its rectangle and nothing draws on the page outside them.
inline void ExpectOptionsPage(const std::vector<ListedFrame>& frames, const GdiBitmap& bitmap,
                              const OptionsPageShot& shot) {
    ASSERT_FALSE(frames.empty()) << "no display list beside the picture";
    const ListedFrame* pages = FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES});
    ASSERT_TRUE(pages) << "the options dialog is not shown";
    for (uint32_t page = 0; page < OPTIONS_PAGE_COUNT; ++page) {
        EXPECT_TRUE(FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, ~page}))
            << "the tab of page " << page;
        EXPECT_EQ(bool(FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, page})),
                  page == shot.page)
            << "page " << page << " shown or hidden wrongly";
    }
    const ListedFrame* page = FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, shot.page});
    ASSERT_TRUE(page);
    const int pageAt = int(page - frames.data());
    if (shot.wholePage) {
        ExpectWholePage(frames, pageAt, bitmap, shot);
        return;
    }
    const int content = ContentOf(frames, pageAt);
    ASSERT_GE(content, 0) << "the page lists no controls";
    // The view's clip frame: the page's first child holding the content.
    int clip = content;
    while (frames[size_t(clip)].parent != pageAt)
        clip = frames[size_t(clip)].parent;

    const PixelRect area = ToPixels(frames[size_t(clip)], frames[0], bitmap);
    const uint32_t ground = CommonColor(bitmap, area);
    std::vector<PixelRect> drawn;
    const std::vector<SeenControl> controls = ControlsBelow(frames, content, clip, bitmap, &drawn);
    for (const SeenControl& control : controls)
        ExpectInk(bitmap, frames[control.at], control.seen, ground);
    EXPECT_GE(controls.size(), shot.controlsMin) << "too few controls in view";
    EXPECT_EQ(StrayPixels(bitmap, area, drawn, ground), 0u)
        << "the page draws outside its controls";
}

} // namespace uicapturetest
