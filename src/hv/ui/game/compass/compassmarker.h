// The compass's map markers: the character client's markers flagged for the compass, as icons
// packed 16 to a 128 x 128 atlas page, faded in near the centre and held on the rim when out of
// range, hidden in blocks the player has not explored. Entries are keyed by the server's marker
// id, so an id never sizes an allocation; an entry keeps its atlas slot for good.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "base/rtl/handle.h"
#include "hv/ui/game/compass/compassint.h"
#include "hv/ui/game/compass/compasstarget.h"

struct CharCliMarker;

constexpr uint32_t COMPASS_MARKER_ALWAYS_SHOWN = 0x1; // regardless of exploration
constexpr uint32_t COMPASS_MARKER_ON_COMPASS = 0x2;
constexpr uint32_t COMPASS_ATLAS_ICONS = 16;           // icons of a page
constexpr float COMPASS_MARKER_PICK = 0.002197265625f; // squared, in normalised units

struct CompassMarkerEntry {
    bool visible = false;
    uint32_t slot = 0; // atlas slot; 0: none yet
    bool hasSlot = false;
    CompassVec at = {INFINITY, INFINITY}; // on the compass, client coordinates
};

// clang-format off
uint8_t CompassMarkerAlpha(float distance, bool highlighted); // distance in normalised units
// clang-format on

class CompassMarkers {
public:
    explicit CompassMarkers(const CompassRect& rect);
    ~CompassMarkers();
    CompassMarkers(const CompassMarkers&) = delete;
    CompassMarkers& operator=(const CompassMarkers&) = delete;

    void SetRect(const CompassRect& rect) { m_rect = rect; }
    void AddModels(uint32_t frame) const; // every page on layer 9
    void Change(uint32_t id);             // the marker was added or changed
    void ExploredChanged();               // every entry's visibility again
    void SetHighlight(uint32_t id) { m_highlight = id; }
    uint32_t Pick(CompassVec client, CompassVec* at) const;      // 0: none under the point
    uint32_t Nearest(CompassVec world, CompassVec centre) const; // 0: none near
    void Update(CompassVec centre, CompassVec up);
    bool IsVisible(const CharCliMarker& marker) const;

    // For tests.
    const std::map<uint32_t, CompassMarkerEntry>& Entries() const { return m_entries; }
    uint32_t PageCount() const { return uint32_t(m_pages.size()); }
    const std::vector<CompassVertex>& PageVertices(uint32_t page) const {
        return m_pages[page].vertices;
    }

private:
    struct Page {
        std::vector<CompassVertex> vertices;
        HandleRec* dynaset = nullptr;
        HandleRec* model = nullptr;
        HandleRec* texture = nullptr;
    };
    void AddPage();
    void LoadIcon(const CompassMarkerEntry& entry, const CharCliMarker& marker);

    CompassRect m_rect;
    float m_explore[4] = {}; // world-map cells
    std::map<uint32_t, CompassMarkerEntry> m_entries;
    std::vector<Page> m_pages;
    uint32_t m_nextSlot = 0;
    uint32_t m_highlight = 0;
};
