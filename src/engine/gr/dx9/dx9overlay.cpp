#include "engine/gr/dx9/dx9overlay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9state.h"
#include "platform/gdi/gdifont.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF, GREY = 0xFF7F7F7F, DIM = 0xFFC0C0C0;
constexpr uint32_t FVF_LINES = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE;
constexpr uint32_t FVF_TEXT = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1;
constexpr uint32_t LEGEND_WIDTH = 120, LEGEND_X = 124, TOGGLE_ROW = 20, BOX = 16;
// Graphs come from the core: bound what sizes a texture.
constexpr uint32_t MAX_LINES = 64;

std::string Utf8(const char16_t* text) {
    if (text == nullptr)
        return {};
    char buffer[256];
    StrToUtf8(buffer, text, sizeof buffer);
    return buffer;
}

uint32_t PowerOfTwo(uint32_t n) {
    return std::bit_ceil(n);
}

void ReleaseText(DxOverlayText* text) {
    if (text->texture != nullptr)
        text->texture->Release();
    *text = DxOverlayText{};
}

// Draws the lines white on black with the stand-in's font, then keeps the red channel as
// alpha under white texels. A texture that cannot be made leaves the text out.
void BuildText(CD3d9Device* device, const std::vector<std::string>& lines, DxOverlayText* out) {
    ReleaseText(out);
    uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(lines.size()), MAX_LINES);
    if (count == 0)
        return;
    uint32_t height = PowerOfTwo(DX_OVERLAY_LINE * count);
    GdiBitmap bitmap;
    if (!GdiBitmapCreate(&bitmap, DX_OVERLAY_TEXT_WIDTH, static_cast<int32_t>(height)))
        return;
    GdiFont* font = GdiFontCreate(DX_OVERLAY_LINE, 0);
    for (uint32_t i = 0; i < count; ++i)
        GdiTextOut(&bitmap, font, 0, static_cast<int32_t>(DX_OVERLAY_LINE * i),
                   GDI_TA_LEFT | GDI_TA_TOP, GdiRgb(255, 255, 255), nullptr, lines[i].data(),
                   lines[i].size());
    GdiFontFree(font);
    CD3d9Texture* texture = nullptr;
    D3d9LockedRect locked{};
    if (device->CreateTexture(DX_OVERLAY_TEXT_WIDTH, height, 1, 0, D3D9_FMT_A8R8G8B8,
                              D3D9_POOL_MANAGED, &texture) != 0 ||
        texture->LockRect(0, &locked, nullptr, 0) != 0) {
        if (texture != nullptr)
            texture->Release();
        GdiBitmapFree(&bitmap);
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                static_cast<size_t>(y) * locked.pitch);
        for (uint32_t x = 0; x < DX_OVERLAY_TEXT_WIDTH; ++x)
            row[x] =
                0x00FFFFFF |
                uint32_t{GdiGetPixel(bitmap, static_cast<int32_t>(x), static_cast<int32_t>(y)).red}
                    << 24;
    }
    texture->UnlockRect(0);
    GdiBitmapFree(&bitmap);
    out->texture = texture;
    out->lines = count;
}

// Line `line` of a text block shown with its top-left corner at x, y.
void PlaceLine(DxOverlayText* text, uint32_t line, float x, float y, uint32_t color) {
    if (text->texture == nullptr || line >= text->lines)
        return;
    float height = static_cast<float>(PowerOfTwo(DX_OVERLAY_LINE * text->lines));
    float v0 = static_cast<float>(DX_OVERLAY_LINE * line) / height;
    float v1 = static_cast<float>(DX_OVERLAY_LINE * (line + 1)) / height;
    // Pixel centres sit on integer coordinates: half a pixel back maps texels 1:1.
    float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + DX_OVERLAY_TEXT_WIDTH, y1 = y0 + DX_OVERLAY_LINE;
    const DxOverlayTextVertex corner[4] = {{x0, y0, 0, 1, color, 0, v0},
                                           {x1, y0, 0, 1, color, 1, v0},
                                           {x1, y1, 0, 1, color, 1, v1},
                                           {x0, y1, 0, 1, color, 0, v1}};
    for (int i : {0, 1, 2, 0, 2, 3})
        text->quads.push_back(corner[i]);
}

void Line(std::vector<DxOverlayVertex>* list, float x0, float y0, float x1, float y1,
          uint32_t color) {
    list->push_back({x0, y0, 0, 1, color});
    list->push_back({x1, y1, 0, 1, color});
}

void Rectangle(std::vector<DxOverlayVertex>* list, float x0, float y0, float x1, float y1,
               uint32_t color) {
    Line(list, x0, y0, x1, y0, color);
    Line(list, x1, y0, x1, y1, color);
    Line(list, x1, y1, x0, y1, color);
    Line(list, x0, y1, x0, y0, color);
}

DxPerfGraph* CreateGraph(DxContext* context, DxPerfOverlay* overlay, uint32_t id) {
    const DdiCallbacks* core = IDxDdiGetCallbacks();
    if (core->perfGraphGetInfo == nullptr)
        return nullptr;
    const char16_t* title = nullptr;
    const char16_t* const* names = nullptr;
    const char16_t* const* toggleNames = nullptr;
    const uint32_t* colors = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, toggles = 0;
    float range[2] = {0, 1};
    core->perfGraphGetInfo(id, &title, &seriesCount, &names, &colors, range, &toggleCount,
                           &toggleNames, &toggles);
    if (title == nullptr)
        return nullptr; // the core does not know the graph
    auto* graph = new DxPerfGraph;
    graph->id = id;
    graph->minimum = range[0];
    graph->maximum = range[1];
    seriesCount = std::min(seriesCount, MAX_LINES);
    toggleCount = std::min(toggleCount, 32u);
    for (uint32_t i = 0; i < seriesCount; ++i) {
        graph->names.push_back(Utf8(names ? names[i] : nullptr));
        graph->colors.push_back(colors ? colors[i] : WHITE);
    }
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->toggleNames.push_back(Utf8(toggleNames ? toggleNames[i] : nullptr));
    graph->toggles = toggles;
    graph->rings.resize(seriesCount);
    BuildText(overlay->device, graph->names, &graph->legend);
    BuildText(overlay->device, graph->toggleNames, &graph->toggleText);
    BuildText(overlay->device, {Utf8(title), "Legend", "Toggles"}, &graph->header);
    BuildText(overlay->device, IDxPerfGraphLabels(graph->minimum, graph->maximum), &graph->labels);
    if (core->idHeld != nullptr)
        core->idHeld(context->deviceId, DDI_ID_PERF_GRAPH, id);
    return graph;
}

void DestroyGraph(DxPerfGraph* graph) {
    ReleaseText(&graph->header);
    ReleaseText(&graph->labels);
    ReleaseText(&graph->legend);
    ReleaseText(&graph->toggleText);
    delete graph;
}

void DrawText(CD3d9Device* device, const DxOverlayText& text) {
    if (text.texture == nullptr || text.quads.empty())
        return;
    device->SetTexture(0, text.texture);
    device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, static_cast<uint32_t>(text.quads.size() / 3),
                            text.quads.data(), sizeof(DxOverlayTextVertex));
}

} // namespace

std::vector<std::string> IDxPerfGraphLabels(float minimum, float maximum) {
    std::vector<std::string> labels;
    float range = maximum - minimum;
    const char* format = std::fmod(range, 10.0f) < 0.01f ? "%0.0f" : "%0.2f";
    for (int i = 1; i <= 10; ++i) {
        char text[17];
        snprintf(text, sizeof text, format, minimum + (static_cast<float>(i) / 10) * range);
        labels.push_back(text);
    }
    return labels;
}

DxPerfOverlay* IDxPerfOverlayCreate(CD3d9Device* device) {
    auto* overlay = new DxPerfOverlay;
    overlay->device = device;
    overlay->graphs.resize(1, nullptr);
    return overlay;
}

void IDxPerfOverlayDestroy(DxPerfOverlay* overlay) {
    if (overlay == nullptr)
        return;
    for (DxPerfGraph* graph : overlay->graphs)
        if (graph != nullptr)
            DestroyGraph(graph);
    delete overlay;
}

void IDxPerfOverlaySetVisible(DxPerfOverlay* overlay, uint32_t visible) {
    overlay->visible = visible;
}

void IDxPerfOverlaySelect(DxPerfOverlay* overlay, uint32_t backwards) {
    size_t count = overlay->graphs.size();
    size_t index = overlay->current;
    for (size_t step = 0; step < count; ++step) {
        index = backwards ? (index + count - 1) % count : (index + 1) % count;
        if (overlay->graphs[index] != nullptr) {
            overlay->current = static_cast<uint32_t>(index);
            return;
        }
    }
}

void IDxPerfOverlayKey(DxPerfOverlay* overlay, uint32_t character) {
    if (overlay == nullptr || overlay->current >= overlay->graphs.size())
        return;
    DxPerfGraph* graph = overlay->graphs[overlay->current];
    if (graph == nullptr)
        return;
    uint32_t bit;
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = (character - 0x61 + 10) % 32;
    else
        return;
    graph->toggles ^= 1u << bit;
    graph->dirty = true;
    if (const auto set = IDxDdiGetCallbacks()->perfGraphSetToggles)
        set(graph->id, graph->toggles);
}

DdiResult IDxPerfGraphValues(DxContext* context, const DdiCommand* cmd) {
    DxPerfOverlay* overlay = context->overlay;
    if (overlay == nullptr)
        return DDI_OK;
    uint32_t id = DdiGetU32(cmd, 8);
    if (id == 0 || id == DDI_INVALID_ID)
        return DDI_OK;
    if (overlay->graphs.size() <= id)
        overlay->graphs.resize(size_t{id} + 1, nullptr);
    DxPerfGraph*& graph = overlay->graphs[id];
    if (graph == nullptr)
        graph = CreateGraph(context, overlay, id);
    if (graph == nullptr)
        return DDI_OK;
    auto* values = static_cast<const float*>(DdiGetPtr(cmd, 12));
    float span = graph->maximum - graph->minimum;
    size_t ringLength = graph->rings.empty() ? 0 : graph->rings[0].size();
    if (values == nullptr || ringLength == 0)
        return DDI_OK; // nothing laid out yet to hold the sample
    for (size_t i = 0; i < graph->rings.size(); ++i) {
        float t = span != 0 ? (values[i] - graph->minimum) / span : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        graph->rings[i][graph->write].y = graph->top + (1 - t) * (graph->bottom - graph->top);
    }
    graph->write = static_cast<uint32_t>((graph->write + 1) % ringLength);
    return DDI_OK;
}

void IDxPerfGraphRelease(DxContext* context, uint32_t graphId) {
    DxPerfOverlay* overlay = context->overlay;
    if (overlay == nullptr || graphId >= overlay->graphs.size() ||
        overlay->graphs[graphId] == nullptr)
        return;
    DestroyGraph(overlay->graphs[graphId]);
    overlay->graphs[graphId] = nullptr;
    if (overlay->current == graphId) {
        IDxPerfOverlaySelect(overlay, 0);
        if (overlay->graphs[overlay->current] == nullptr)
            overlay->current = 0;
    }
}

void IDxPerfGraphLayout(DxPerfOverlay* overlay, DxPerfGraph* graph, uint32_t width,
                        uint32_t height) {
    (void)overlay;
    bool resized = width != graph->width || height != graph->height;
    graph->width = width;
    graph->height = height;
    graph->dirty = false;
    float w = static_cast<float>(width);
    uint32_t h = height * 60 / 100;
    graph->left = 4;
    graph->right = w - DX_OVERLAY_MARGIN + 4;
    graph->top = static_cast<float>((height - h) / 2);
    graph->bottom = graph->top + static_cast<float>(h);
    if (resized) {
        uint32_t length = width > DX_OVERLAY_MARGIN ? (width - DX_OVERLAY_MARGIN) / 2 : 0;
        for (size_t i = 0; i < graph->rings.size(); ++i) {
            graph->rings[i].assign(length, DxOverlayVertex{});
            for (uint32_t k = 0; k < length; ++k)
                graph->rings[i][k] = {4.0f + 2.0f * k, graph->bottom, 0, 1, graph->colors[i]};
        }
        graph->write = 0;
    }
    float left = graph->left, right = graph->right, top = graph->top, bottom = graph->bottom;
    graph->grid.clear();
    Rectangle(&graph->grid, left, top, right, bottom, WHITE);
    for (int i = 1; i <= 9; ++i) {
        float y = top + (bottom - top) * static_cast<float>(i) / 10;
        Line(&graph->grid, 5, y, right, y, GREY);
    }
    graph->labels.quads.clear();
    for (uint32_t i = 1; i <= 10; ++i) {
        float centre = top + (bottom - top) * static_cast<float>(10 - i) / 10;
        PlaceLine(&graph->labels, i - 1, right + 1, centre - DX_OVERLAY_LINE / 2.0f, WHITE);
    }
    float legendX = w - LEGEND_X;
    float legendBottom = top + static_cast<float>(DX_OVERLAY_LINE * graph->names.size());
    Rectangle(&graph->grid, legendX, top, legendX + LEGEND_WIDTH, legendBottom, WHITE);
    graph->legend.quads.clear();
    for (uint32_t i = 0; i < graph->names.size(); ++i)
        PlaceLine(&graph->legend, i, legendX + 2, top + static_cast<float>(DX_OVERLAY_LINE * i),
                  graph->colors[i]);
    graph->header.quads.clear();
    PlaceLine(&graph->header, 0, left, top - DX_OVERLAY_LINE, WHITE);
    PlaceLine(&graph->header, 1, legendX, top - DX_OVERLAY_LINE, WHITE);
    graph->toggleText.quads.clear();
    if (graph->toggleNames.empty())
        return;
    float toggleTop = legendBottom + 20;
    float toggleBottom = toggleTop + static_cast<float>(TOGGLE_ROW * graph->toggleNames.size());
    Rectangle(&graph->grid, legendX, toggleTop, legendX + LEGEND_WIDTH, toggleBottom, WHITE);
    PlaceLine(&graph->header, 2, legendX, toggleTop - DX_OVERLAY_LINE, WHITE);
    for (uint32_t i = 0; i < graph->toggleNames.size(); ++i) {
        float y = toggleTop + static_cast<float>(TOGGLE_ROW * i) + 2;
        float x = legendX + 2;
        bool set = (graph->toggles >> i) & 1;
        Rectangle(&graph->grid, x, y, x + BOX, y + BOX, WHITE);
        if (set) {
            Line(&graph->grid, x + 3, y + 8, x + 7, y + 12, WHITE);
            Line(&graph->grid, x + 7, y + 12, x + 13, y + 3, WHITE);
        }
        PlaceLine(&graph->toggleText, i, x + BOX + 4, y, set ? WHITE : DIM);
    }
}

void IDxPerfOverlayDraw(DxContext* context) {
    DxPerfOverlay* overlay = context->overlay;
    if (overlay == nullptr || !overlay->visible)
        return;
    if (overlay->current == 0)
        IDxPerfOverlaySelect(overlay, 0);
    if (overlay->current == 0 || overlay->current >= overlay->graphs.size())
        return;
    DxPerfGraph* graph = overlay->graphs[overlay->current];
    uint32_t width = context->backBufferDesc.width, height = context->backBufferDesc.height;
    if (graph == nullptr || width == 0 || height == 0)
        return;
    if (graph->dirty || width != graph->width || height != graph->height)
        IDxPerfGraphLayout(overlay, graph, width, height);
    CD3d9Device* device = context->device;
    if (device->BeginScene() != 0)
        return;
    device->SetVertexShader(nullptr);
    context->shader.currentVertexShader = nullptr;
    // Lines have no texture, and an empty sampler reads black: they take the diffuse colour
    // alone, the text its texture's alpha under the diffuse colour.
    constexpr uint32_t STAGE_MASK = 1u << D3D9_TSS_COLOROP | 1u << D3D9_TSS_COLORARG1 |
                                    1u << D3D9_TSS_COLORARG2 | 1u << D3D9_TSS_ALPHAOP |
                                    1u << D3D9_TSS_ALPHAARG1;
    static constexpr uint32_t LINE_STAGE[6] = {STAGE_MASK,          D3D9_TOP_SELECTARG2,
                                               D3D9_TA_TEXTURE,     D3D9_TA_DIFFUSE,
                                               D3D9_TOP_SELECTARG2, D3D9_TA_TEXTURE};
    static constexpr uint32_t TEXT_STAGE[6] = {STAGE_MASK,      D3D9_TOP_MODULATE, D3D9_TA_TEXTURE,
                                               D3D9_TA_DIFFUSE, D3D9_TOP_MODULATE, D3D9_TA_TEXTURE};
    IDxShaderApplyTss(context, 0, 6, LINE_STAGE);
    device->SetFVF(FVF_LINES);
    if (!graph->grid.empty())
        device->DrawPrimitiveUP(D3D9_PT_LINELIST, static_cast<uint32_t>(graph->grid.size() / 2),
                                graph->grid.data(), sizeof(DxOverlayVertex));
    for (const std::vector<DxOverlayVertex>& ring : graph->rings)
        if (ring.size() >= 2)
            device->DrawPrimitiveUP(D3D9_PT_LINESTRIP, static_cast<uint32_t>(ring.size() - 1),
                                    ring.data(), sizeof(DxOverlayVertex));
    IDxShaderApplyTss(context, 0, 6, TEXT_STAGE);
    device->SetFVF(FVF_TEXT);
    DrawText(device, graph->labels);
    DrawText(device, graph->header);
    DrawText(device, graph->legend);
    DrawText(device, graph->toggleText);
    // The texture cache must not believe sampler 0 still holds what it bound.
    device->SetTexture(0, nullptr);
    if (context->boundCount != 0)
        context->bound[0] = DDI_INVALID_ID;
    device->EndScene();
    IDxDrawForgetVertexFormat(context);
}
