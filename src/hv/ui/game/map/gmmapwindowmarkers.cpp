// The map markers of the character client as icons: each marker id takes the next icon slot
// for good (16 to a 128 x 128 page), so a marker that comes back keeps its picture's place.
// Markers come from the server: a position outside the explored grid is unexplored, a marker
// the server removed draws no focus ring, and slots past 64 pages are not handed out.
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapwindowint.h"

#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constcolor.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/map/gmmapconst.h"

namespace {

constexpr uint32_t TEXT_LITERAL = 8; // {literal}
constexpr uint32_t PAGE_TEXELS = 128;
constexpr uint32_t ICON_TEXELS = 32;
// 128 / 32 gives 4 cells a row and 16 a page. The texture steps of 0.25 in Update rest on the same
// division.
constexpr uint32_t PAGE_COLUMNS = 4;
constexpr uint32_t PAGE_TEXTURE_FLAGS = 0x70;
constexpr uint32_t ICON_TEXTURE_FLAGS = 0x70;
constexpr uint32_t PAGE_OP = 7;
constexpr uint32_t PAGE_LAYER = 66;
constexpr uint32_t WINDOW_MARKERS_RING_FILE = 191421;
constexpr uint32_t RING_TEXTURE_FLAGS = 0x20;
constexpr uint32_t WINDOW_MARKERS_RING_OP = 4;
constexpr uint32_t MARKER_FLAG_ALWAYS_SHOWN = 1;
// Measured in screen pixels; Pick divides it by the zoom, so at zoom 2 it reaches 6.5 map pixels.
constexpr float PICK_RADIUS = 13;
constexpr uint32_t WINDOW_MARKERS_STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;

// The field order has to match WINDOW_MARKERS_STRIP_FVF: position, then diffuse colour, then one
// pair of texture coordinates.
struct MarkerVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// One page of 16 icon cells. A null geoset means the page's quads must be rebuilt at the next
// Update. Copies share the handles, and the destructor of Markers closes them once.
struct Page {
    HGrGeoset geoset = nullptr;
    HGrMaterial material = nullptr;
    HGrTexture texture = nullptr;
};

GmMapPoint MarkerPoint(const GmMapRect& missionRect, const CharCliMarker& marker) {
    const float at[2] = {marker.x, marker.y};
    return GmMapWorldToMap(missionRect, at);
}

// Change and the zoom handler only record state and drop geosets; Update does the building, so
// several changes between two updates cost one rebuild per page. An entry's slot gives its page
// (slot / 16) and its cell in that page (slot % 16).
class Markers : public MapWindowOverlay {
public:
    explicit Markers(MapWindowView* view) : MapWindowOverlay(view) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(WINDOW_MARKERS_RING_FILE, path);
        HGrTexture ring = GrTextureCreateFromFile(path, RING_TEXTURE_FLAGS);
        const uint32_t op = WINDOW_MARKERS_RING_OP;
        HGrMaterial material =
            GrMaterialCreate(1, &ring, &op, nullptr, nullptr, nullptr, MATERIAL_FLAGS, 0);
        HandleCloseIfOpen(ring);
        // A quad of side 1 about the origin, so that Update can set the ring's place and size with
        // a transform alone.
        const float quad[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        m_ring = GrBuildQuadModel(quad, 0, 0, material);
        HandleCloseIfOpen(material);
        if (m_ring)
            GrModelSetLayer(m_ring, OVERLAY_LAYER);
        // Markers known before the window opened are taken up here; later ones arrive through the
        // message registered next.
        ChangeAll();
        FrameRegisterMsg(view->frameId, UI_GAME_EVENT_FIRST + EVENT_MARKER);
    }
    ~Markers() override {
        HandleCloseIfOpen(m_model);
        HandleCloseIfOpen(m_ring);
        for (Page& page : m_pages) {
            HandleCloseIfOpen(page.geoset);
            HandleCloseIfOpen(page.material);
            HandleCloseIfOpen(page.texture);
        }
    }

    void Update(float) override;
    // A press on a marker is consumed for everyone, but only an observer sends a request for it.
    bool OnMouseDown(const FrameMouseMsg& mouse) override {
        const uint32_t id = Pick({mouse.x, mouse.y});
        if (!id)
            return false;
        if (MissionCliIsObserver())
            CharCliSendObserveMarker(id);
        return true; // no drag starts on a marker
    }
    void OnMouseMove(const FrameMouseMsg& mouse) override;
    // Newly explored land can reveal any marker, so all are looked at again. For EVENT_MARKER the
    // parameter is the marker id itself, not a pointer to it.
    void OnGameEvent(uint32_t event, const void* param) override {
        if (event == EVENT_EXPLORED)
            ChangeAll();
        else if (event == EVENT_MARKER)
            Change(uint32_t(reinterpret_cast<uintptr_t>(param)));
    }
    // The quads are sized in map pixels from the zoom, so a new zoom makes every page's geometry
    // stale.
    void OnZoomChanged() override {
        for (Page& page : m_pages) {
            HandleCloseIfOpen(page.geoset);
            page.geoset = nullptr;
        }
    }
    void Draw() override;

    const std::vector<MapMarkerEntry>& Entries() const { return m_entries; }
    uint32_t PageCount() const { return uint32_t(m_pages.size()); }
    HGrModel Model() const { return m_model; }
    bool RingShown() const { return m_ringShown; }

private:
    void ChangeAll() {
        uint32_t iterator = 0;
        CharCliMarker marker;
        while (CharCliMarkerEnum(&iterator, &marker))
            Change(marker.id);
    }
    void Change(uint32_t id);
    // The page is the smallest unit of rebuilding: dropping slot 37 drops page 2 with slots 32 to
    // 47.
    void DropGeoset(uint32_t slot) {
        Page& page = m_pages[slot / MAP_MARKER_PAGE_IMAGE_COUNT];
        HandleCloseIfOpen(page.geoset);
        page.geoset = nullptr;
    }
    // The page keeps its own texture handle because LoadIcon copies pictures into it later, one
    // cell at a time. m_pagesAdded makes Update create a new model with room for the page.
    void AddPage() {
        Page page;
        page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {PAGE_TEXELS, PAGE_TEXELS}, 0,
                                            PAGE_TEXTURE_FLAGS);
        const uint32_t op = PAGE_OP, layer = PAGE_LAYER;
        page.material = GrMaterialCreate(1, &page.texture, &op, &layer, nullptr, nullptr,
                                         MATERIAL_FLAGS, GR_SORT_DEFAULT);
        m_pages.push_back(page);
        m_pagesAdded = true;
    }
    void LoadIcon(const MapMarkerEntry& entry, const CharCliMarker& marker) {
        // The icon's file id comes from the server: one no archive can hold shows no icon.
        if (!marker.valueB || marker.valueB > FILE_ID_MAX)
            return;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(marker.valueB, path);
        HGrTexture icon = GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS);
        if (!icon)
            return;
        // A nonzero state picks the team tint, applied to the loaded icon before it is copied, so
        // the page already holds the coloured picture.
        if (marker.state) {
            const ConstColorAdjust* tint = ConstColorGetTeamTint(marker.state);
            GrTextureAdjust(icon, tint->brightness, tint->scale, tint->hue, tint->saturation,
                            tint->value);
        }
        // Slot 22 is cell 6 of page 1: column 2, row 1, so its picture goes to texel (64, 32).
        const uint32_t cell = entry.slot % MAP_MARKER_PAGE_IMAGE_COUNT;
        const Coord2u at = {cell % PAGE_COLUMNS * ICON_TEXELS, cell / PAGE_COLUMNS * ICON_TEXELS};
        GrTextureCopy(m_pages[entry.slot / MAP_MARKER_PAGE_IMAGE_COUNT].texture, at, icon, 0);
        HandleClose(icon);
    }
    // The nearest visible marker within the pick radius; 0: none.
    uint32_t Pick(const FramePoint& point) const {
        const GmMapPoint p = MapWindowScreenToMap(*m_view, point);
        const float radius = PICK_RADIUS / MapWindowGetZoom(*m_view);
        // Distances are compared squared. The strict test below leaves out a marker exactly on the
        // radius and, at equal distance, keeps the one with the lower id, since entries are in id
        // order.
        float best = radius * radius;
        uint32_t found = 0;
        for (const MapMarkerEntry& entry : m_entries) {
            CharCliMarker marker;
            if (!entry.id || !entry.visible || !CharCliMarkerGet(entry.id, &marker))
                continue;
            const GmMapPoint m = MarkerPoint(m_view->missionRect, marker);
            const float d = (m.x - p.x) * (m.x - p.x) + (m.y - p.y) * (m.y - p.y);
            if (d < best) {
                best = d;
                found = entry.id;
            }
        }
        return found;
    }

    // Indexed by marker id and grown to the highest id seen. An entry whose id is 0 is a gap that
    // never got a slot, so marker id 0 cannot be shown or picked.
    std::vector<MapMarkerEntry> m_entries;
    std::vector<Page> m_pages;
    HGrModel m_model = nullptr;
    HGrModel m_ring = nullptr;
    // Set while m_model lacks a page that m_pages already has; Update clears it after making the
    // model anew.
    bool m_pagesAdded = false;
    bool m_ringShown = false;
    bool m_slotsFullLogged = false;
    // Only ever grows: a removed marker keeps its slot, so no slot is handed to a second marker.
    uint32_t m_nextSlot = 0;
    uint32_t m_hovered = 0;
};

// Brings one entry in line with the character client. A new marker takes a slot, a removed one
// turns invisible but keeps it, and a changed visibility drops the page's geoset. Every marker
// that has a slot gets its icon loaded again.
void Markers::Change(uint32_t id) {
    // The id comes from an event, and this bound also limits how far the vector below can grow.
    if (id >= CHAR_MARKER_IDS)
        return;
    if (m_entries.size() <= id)
        m_entries.resize(size_t(id) + 1);
    // The reference is taken after the resize, which may move the entries.
    MapMarkerEntry& entry = m_entries[id];
    CharCliMarker marker;
    if (!CharCliMarkerGet(id, &marker)) {
        if (entry.id) {
            entry.visible = 0;
            DropGeoset(entry.slot);
        }
        return;
    }
    const uint32_t visible = MapMarkerIsVisible(marker, m_view->missionRect) ? 1 : 0;
    if (!entry.id) {
        if (m_nextSlot >= MAP_MARKER_SLOTS_MAX) {
            if (!m_slotsFullLogged)
                LogMsgA(1, "Map window: no icon slot left for marker %u", id);
            m_slotsFullLogged = true;
            return;
        }
        // Slots 0, 16, 32 and so on are the first of a page, so the page must exist before the
        // slot is used by DropGeoset and LoadIcon.
        if (m_nextSlot % MAP_MARKER_PAGE_IMAGE_COUNT == 0)
            AddPage();
        entry = {id, m_nextSlot++, visible};
        DropGeoset(entry.slot);
    } else if (entry.visible != visible) {
        // Visibility is baked into the vertex colours, so a change only shows after the page is
        // rebuilt.
        entry.visible = visible;
        DropGeoset(entry.slot);
    }
    LoadIcon(entry, marker);
}

void Markers::Update(float) {
    const bool allBuilt =
        std::all_of(m_pages.begin(), m_pages.end(), [](const Page& p) { return p.geoset; });
    if (!allBuilt) {
        // Half of 32 screen pixels in map pixels: 16 at zoom 1 and 8 at zoom 2, so icons keep
        // their size on screen.
        const float half = ICON_TEXELS / (2 * MapWindowGetZoom(*m_view));
        std::vector<std::vector<MarkerVertex>> vertices(m_pages.size());
        for (const MapMarkerEntry& entry : m_entries) {
            if (!entry.id)
                continue;
            CharCliMarker marker;
            // A removed marker still gets a quad, at the origin and fully transparent, so its page
            // never runs out of vertices.
            GmMapPoint p = CharCliMarkerGet(entry.id, &marker)
                               ? MarkerPoint(m_view->missionRect, marker)
                               : GmMapPoint{0, 0};
            // A position the server sent that is not a finite point is drawn nowhere.
            const bool placed = std::isfinite(p.x) && std::isfinite(p.y);
            if (!placed)
                p = {0, 0};
            // An alpha of 0 hides the quad without taking it out of the page.
            const uint32_t color = entry.visible && placed ? 0xFFFFFFFF : 0x00FFFFFF;
            const uint32_t cell = entry.slot % MAP_MARKER_PAGE_IMAGE_COUNT;
            // Cell 6 starts at u 0.5, t 0.25 and ends 0.25 further on in both directions.
            const float u0 = float(cell % PAGE_COLUMNS * ICON_TEXELS) / PAGE_TEXELS;
            const float t0 = float(cell / PAGE_COLUMNS * ICON_TEXELS) / PAGE_TEXELS;
            std::vector<MarkerVertex>& page = vertices[entry.slot / MAP_MARKER_PAGE_IMAGE_COUNT];
            ASSERT(page.size() < MAP_MARKER_PAGE_IMAGE_COUNT * 4);
            // Corners go upper left, upper right, lower left, lower right. Map y grows downward
            // and drawing y upward, hence the minus sign.
            page.push_back({p.x - half, -p.y + half, 0, color, u0, t0});
            page.push_back({p.x + half, -p.y + half, 0, color, u0 + 0.25f, t0});
            page.push_back({p.x - half, -p.y - half, 0, color, u0, t0 + 0.25f});
            page.push_back({p.x + half, -p.y - half, 0, color, u0 + 0.25f, t0 + 0.25f});
        }
        for (size_t n = m_pages.size(); n-- > 0;) {
            Page& page = m_pages[n];
            if (page.geoset)
                continue;
            const std::vector<MarkerVertex>& v = vertices[n];
            // A page is added only when its first slot is being handed out, so each page has at
            // least one entry and thus four vertices.
            ASSERTMSG(!v.empty(), "vertices->Count()");
            ASSERT(v.size() % 4 == 0);
            std::vector<uint16_t> indices;
            // Two triangles share the edge between corners 1 and 2: quad 0 gives 0, 1, 2, 2, 1, 3
            // and quad 1 gives 4, 5, 6, 6, 5, 7.
            for (size_t q = 0; q < v.size() / 4; ++q)
                for (const uint16_t k : {0, 1, 2, 2, 1, 3})
                    indices.push_back(uint16_t(q * 4 + k));
            page.geoset = GrGeosetCreate(uint32_t(v.size()), WINDOW_MARKERS_STRIP_FVF, v.data(),
                                         uint32_t(indices.size()), indices.data(), 0);
            // With an unchanged number of pages the existing model just takes the new geometry.
            // After a page was added its index would not exist there, so the model is made anew
            // below.
            if (m_model && !m_pagesAdded && page.geoset)
                GrModelSetGeometry(m_model, uint32_t(n), page.geoset);
        }
        if (m_pagesAdded) {
            HandleCloseIfOpen(m_model);
            std::vector<HGrGeometry> geosets;
            std::vector<HGrMaterial> materials;
            for (const Page& page : m_pages) {
                geosets.push_back(page.geoset);
                materials.push_back(page.material);
            }
            m_model = GrModelCreate(uint32_t(m_pages.size()), geosets.data(), materials.data(),
                                    nullptr, nullptr);
            if (m_model)
                GrModelSetLayer(m_model, OVERLAY_LAYER);
            m_pagesAdded = false;
        }
    }
    // The server removes markers at will: a focused marker that is gone has no ring.
    CharCliMarker focused;
    const uint32_t focus = AvGetMarker();
    m_ringShown = focus && CharCliMarkerGet(focus, &focused) && m_ring;
    // The marker data is filled in only if the lookup succeeded, so it is read only when
    // m_ringShown is already true.
    const GmMapPoint p = m_ringShown ? MarkerPoint(m_view->missionRect, focused) : GmMapPoint{};
    m_ringShown = m_ringShown && std::isfinite(p.x) && std::isfinite(p.y);
    if (m_ringShown) {
        // The ring's place is set up on a pushed world matrix and given to the model before the
        // pop, which leaves the caller's matrix as it was. The unit quad scaled by 32 / zoom
        // covers 32 screen pixels.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {p.x, -p.y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, ICON_TEXELS / MapWindowGetZoom(*m_view));
        GrModelSetTransform(m_ring, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

void Markers::OnMouseMove(const FrameMouseMsg& mouse) {
    const uint32_t id = Pick({mouse.x, mouse.y});
    if (id == m_hovered)
        return;
    CharCliMarker marker;
    const bool named = id && CharCliMarkerGet(id, &marker) && marker.text && *marker.text;
    // The marker's text is passed as a parameter of the literal string, not as a coded string of
    // its own. A marker without text gets no tip and reports id 0 to MapWindowHover.
    const char16_t* tip =
        named ? TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, marker.text, 0u) : nullptr;
    m_hovered = MapWindowHover(*m_view, mouse, m_hovered, named ? id : 0, tip);
}

void Markers::Draw() {
    if (!m_model && !m_ringShown)
        return;
    if (!MapWindowBeginDraw(*m_view))
        return;
    std::vector<HGrModel> models;
    if (m_ringShown)
        models.push_back(m_ring);
    if (m_model)
        models.push_back(m_model);
    // Only the icon model is reset to identity: the ring carries the transform from Update, which
    // a reset would wipe out. The ring was put first, so the icons are drawn over it.
    GmMapSetIdentityTransforms(m_model ? 1 : 0, &m_model);
    GrModelsSetFrustum(uint32_t(models.size()), models.data());
    for (HGrModel model : models)
        GrDeviceRenderModels(nullptr, 1, &model, 0);
    MapWindowEndDraw();
}

} // namespace

// The grid has one bit per 32 x 32 map pixels, row by row. With a width of 64, the point (100, 70)
// is in cell (3, 2), so bit 2 * 64 + 3 = 131, which is bit 3 of word 4. A width of 0 means there
// is no grid, and everything counts as explored.
bool MapIsExplored(const GmMapPoint& point) {
    uint32_t width = 0, height = 0;
    CharCliGetMapDims(&width, &height);
    if (!width)
        return true;
    // The point comes from a server's marker: outside the grid is unexplored land.
    if (!(point.x >= 0 && point.y >= 0))
        return false;
    // The limits are compared as floats, before the conversion to size_t, because a huge or
    // infinite coordinate has no valid integer value.
    const float bx = std::floor(point.x / 32), by = std::floor(point.y / 32);
    if (bx >= float(width) || by >= float(height))
        return false;
    const size_t bit = size_t(bx) + size_t(by) * width;
    const std::vector<uint32_t>& bits = CharCliGetMapBits();
    // The bit array's length is checked separately from the grid's size, so an array shorter than
    // the size promises reads as unexplored.
    return bit / 32 < bits.size() && (bits[bit / 32] >> (bit % 32)) & 1;
}

// The explored grid decides only when the marker's flag does not force it and the window is not
// showing a mission image.
bool MapMarkerIsVisible(const CharCliMarker& marker, const GmMapRect& missionRect) {
    return (marker.valueA & MARKER_FLAG_ALWAYS_SHOWN) || MapWindowUsesMissionImage() ||
           MapIsExplored(MarkerPoint(missionRect, marker));
}

std::unique_ptr<MapWindowOverlay> MapMarkersOverlayCreate(MapWindowView* view) {
    return std::make_unique<Markers>(view);
}

// This and the accessors below cast without a check, so the overlay must come from
// MapMarkersOverlayCreate. The reference lasts no longer than the overlay, and a change may add
// entries to it.
const std::vector<MapMarkerEntry>& MapMarkersGetEntries(MapWindowOverlay* overlay) {
    return static_cast<Markers*>(overlay)->Entries();
}

uint32_t MapMarkersGetPageCount(MapWindowOverlay* overlay) {
    return static_cast<Markers*>(overlay)->PageCount();
}

HGrModel MapMarkersGetModel(MapWindowOverlay* overlay) {
    return static_cast<Markers*>(overlay)->Model();
}

bool MapMarkersRingShown(MapWindowOverlay* overlay) {
    return static_cast<Markers*>(overlay)->RingShown();
}
