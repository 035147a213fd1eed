// The map view: one world drawn as a flat map (parchment, the satellite picture veiled by the
// explored-area fog, detail chunks loaded near the visible area, paper, drifting overlays, the
// frontier, the trail, a border fade and the quest marker). Its owner (the map window, the world
// map screen) says what is visible, where the player is and how much detail to blend in; the
// view loads, ages and draws its content. Coordinates are map pixels (gmmaphelpers.h). A null
// view (a world without map images) takes every call and does nothing.
#pragma once

#include <cstdint>

#include "hv/ui/game/map/gmmaphelpers.h"

struct MapView;

constexpr uint32_t MAP_VIEW_OPTION_DRIFT = 1; // drifting overlays (the world map screen)

// clang-format off
MapView* MapViewCreate(uint32_t world, uint32_t options);     // world < 9 with map images
void     MapViewDestroy(MapView* view);                       // null allowed
void     MapViewSetViewRect(MapView* view, const GmMapRectF& rect); // the visible map pixels
void     MapViewSetDrawRect(MapView* view, const GmMapRectF& rect); // what the projection shows
void     MapViewSetMissionRect(MapView* view, const GmMapRect& rect);
void     MapViewSetLimits(MapView* view, const GmMapRectF& rect);   // the allowed area
void     MapViewSetFocus(MapView* view, const GmMapPoint& focus);   // the followed position
// The quest marker: the arrow toward a and the marker at m (+infinity hides either).
void     MapViewSetQuest(MapView* view, int32_t quest, const GmMapPoint& a, const GmMapPoint& m);
void     MapViewClearQuest(MapView* view);
void     MapViewSetShowExplored(MapView* view, uint32_t show); // the trail dots
void     MapViewSetDetailBlend(MapView* view, float amount);   // 0 satellite .. 1 detail chunks
void     MapViewSetMarkerScale(MapView* view, float scale);
void     MapViewSetOpacity(MapView* view, float opacity);      // 0..1
void     MapViewUpdate(MapView* view, float seconds);          // loads, fades, ages
void     MapViewDraw(MapView* view);
void     MapViewDrawQuestMarker(MapView* view);
void     MapViewRebuildTerritory(MapView* view);               // the frontier models again
void     MapViewRefreshExplored(MapView* view, const GmMapRectF& rect); // explored bits changed
// clang-format on
