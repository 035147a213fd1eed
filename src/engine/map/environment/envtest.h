// Environments for the layer's tests, written by the map builder's chunk writer, with the
// name list the chunk's dependency part would give and a recording device of chosen abilities.
// The including test brings the file and recorder interfaces (base/file/fileapi.h,
// engine/gr/record/recapi.h).
#pragma once

#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envint.h"

#include "engine/gr/grtest.h"
#include "mapgen.h"

#include <string>
#include <vector>

namespace envtest {

constexpr float RECT[4] = {-50000, -50000, 50000, 50000};

inline Environment* Import(const std::vector<mapgen::EnvLook>& looks,
                           const EnvHeights* heights = nullptr) {
    mapgen::Description desc;
    desc.environments = looks;
    std::vector<uint32_t> ids;
    mapgen::Bytes body = mapgen::EnvironmentBody(desc, &ids);
    std::u16string names = mapgen::NameList(ids);
    return EnvImport(RECT, uint32_t(body.size()), body.data(), names.c_str(), heights, nullptr);
}

// A recording device whose capability word the test chooses.
class EnvDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void Start(uint32_t caps) {
        RecProfile profile;
        profile.caps = caps;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device) << "a device on the recording back end";
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 1); // the capabilities are the mode's
    }
    void TearDown() override {
        EnvDestroy(m_env);
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    CGrDevice* Device() { return IGrDeviceFromHandle(m_device); }
    const float* Constant(uint32_t id) {
        CGrDevice* d = Device();
        return id < d->m_constants.Count() ? d->m_constants[id].value : nullptr;
    }
    void Update(const float camera[3], float seconds = 0.1f) {
        const float view[3] = {1, 0, 0};
        EnvUpdate(m_env, nullptr, seconds, camera, view);
    }
    std::vector<HandleRec*> Models(const float camera[3]) {
        TArray<HandleRec*> list;
        EnvAddModels(m_env, camera, &list);
        return std::vector<HandleRec*>(list.begin(), list.end());
    }

    HGrDevice m_device = nullptr;
    Environment* m_env = nullptr;
};

} // namespace envtest
