#include <gtest/gtest.h>

#include "engine/map/mapoverlay.h"

TEST(MapOverlay, ShapesPlacesAndLayersAsSet) {
    HMapOverlay ring = MapOverlayCreateRadius(0.25f, 2, nullptr, nullptr);
    MapOverlay* o = MapOverlayFromHandle(ring);
    EXPECT_EQ(o->radius, 1.0f) << "a circle is at least 1 unit";
    EXPECT_EQ(o->flags, MAP_OVERLAY_RADIUS_FORM);
    EXPECT_EQ(o->texScaleX, 0.5f);
    EXPECT_EQ(o->layers[1].params[6], 0.7853982f) << "spin default";

    const MapPos at = {10, 20, 1, 0};
    const float dir[2] = {0, 1};
    MapOverlaySetPosition(ring, at, dir);
    EXPECT_TRUE(o->flags & MAP_OVERLAY_DIRTY);
    o->flags &= ~MAP_OVERLAY_DIRTY;
    MapOverlaySetPosition(ring, at, dir);
    EXPECT_FALSE(o->flags & MAP_OVERLAY_DIRTY) << "the same place again changes nothing";

    const float rect[4] = {-3, -4, 3, 4};
    MapOverlaySetRect(ring, rect);
    EXPECT_EQ(o->radius, 5.0f) << "half the diagonal";
    EXPECT_FALSE(o->flags & MAP_OVERLAY_RADIUS_FORM);
    EXPECT_EQ(o->texScaleY, -0.125f);

    const MapOverlayParam params[2] = {{1, 3, 0.25f}, {0, 0, 0.9f}};
    MapOverlaySetParams(ring, 2, params);
    EXPECT_EQ(o->layers[1].params[3], 0.25f);
    EXPECT_EQ(o->layers[0].params[0], 0.9f);
    const uint8_t green[4] = {0, 255, 0, 96};
    MapOverlaySetColor(ring, green);
    EXPECT_EQ(o->color[3], 96);
    EXPECT_EQ(MapOverlayGetLayerTexture(ring, 0), nullptr) << "no texture was given";
    HandleClose(ring);
}

TEST(MapOverlayDeathTest, ParametersOutsideTheLayersAreProgrammingErrors) {
    HMapOverlay ring = MapOverlayCreateRadius(4, 1, nullptr, nullptr);
    const MapOverlayParam layer[1] = {{1, 0, 1}};
    EXPECT_DEATH(MapOverlaySetParams(ring, 1, layer), "ptr->layerIndex < m_layerArray.Count()");
    const MapOverlayParam param[1] = {{0, MAP_OVERLAY_PARAMS, 1}};
    EXPECT_DEATH(MapOverlaySetParams(ring, 1, param), "ptr->param < MAP_OVERLAY_PARAMS");
    HandleClose(ring);
}
