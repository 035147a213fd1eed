// Test fixture of draw models and render batching: a device on the recording back end, a
// camera at the origin looking along +z (90 degrees wide, far plane at 100), and small boxes,
// materials and lights that die with the test.
#pragma once

#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grxform.h"

// Texture flags that make a layer read the vertex colour, so its shader is lit.
constexpr uint32_t TEST_LIT = 0x21; // argument 1 the vertex colour
// A layer operation whose shader is translucent.
constexpr uint32_t TEST_BLEND_OP = 3;

class GrModelTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        IGrTransformReset();
        IGrLightsResetSlots();
        Camera();
    }
    void TearDown() override {
        GrDeviceFlush(m_device);
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        IGrTransformReset();
        GrRecorded::TearDown();
    }
    HandleRec* Keep(HandleRec* handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    void Camera() {
        const float window[4] = {-100, -100, 100, 100};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 100);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
    }
    HGrTexture Texture(uint32_t flags = 0) {
        std::vector<uint32_t> pixels(16, 0xFF808080);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, flags));
    }
    // One layer over a texture of its own (so each material has its own texture set).
    HGrMaterial Material(uint32_t sortOrder, uint32_t texFlags = 0, uint32_t op = GR_TEXOP_LOAD) {
        HGrTexture texture = Texture();
        return Keep(GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, sortOrder));
    }
    // A box of half size h around the origin: position and normal, 8 corners, 12 triangles.
    HGrGeoset Box(float h = 1) {
        float vertices[8][6];
        for (int i = 0; i < 8; ++i) {
            const float p[3] = {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h};
            for (int c = 0; c < 3; ++c) {
                vertices[i][c] = p[c];
                vertices[i][3 + c] = p[c] > 0 ? 0.57735f : -0.57735f;
            }
        }
        static const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return Keep(GrGeosetCreate(8, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 36, faces, 0));
    }
    // A single-group box placed by one world transform.
    HGrGeoset PlacedBox(uint32_t transform, float h = 1) {
        HGrGeoset box = Box(h);
        const CIGrGeosetData& data = *IGrGeosetFromHandle(box)->m_data;
        const uint32_t count = 1;
        return Keep(GrGeosetCreateGrouped(8, data.vertexFvf, data.vertices.Ptr(), 36,
                                          data.indices.Ptr(), 1, &count, 1, &transform, 0));
    }
    HGrModel Model(std::vector<HGrGeometry> geometry, std::vector<HGrMaterial> materials) {
        return Keep(GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(),
                                  nullptr, nullptr));
    }
    // Sets world transform index of the model to a translation.
    static void Place(HGrModel model, uint32_t index, float x, float y, float z) {
        const float p[3] = {x, y, z};
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, p);
        GrModelSetTransform(model, index);
    }
    static CIGrModel* Ptr(HGrModel model) { return IGrModelFromHandle(model); }

    std::vector<HandleRec*> m_handles;
};
