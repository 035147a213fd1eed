// Test helpers: a builder model written as a loose model file in the test folder, and a
// fixture that makes models from builder descriptions on the recording device, closes them
// and shuts the model layer down after each test.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/logtest.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "mdlgen.h"

// The file's path as the model layer takes it.
inline std::u16string MdlTestWriteModel(const std::string& name, const MdlgenModel& model) {
    const char* dir = std::getenv("HV_TEST_DIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
    std::vector<uint8_t> file = MdlgenContainer(2, MdlgenStream2(model));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return std::u16string(path.begin(), path.end());
}

class MdlTestModels : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
        const float camera[3] = {0, 0, 0}, ahead[3] = {0, 1, 0};
        ModelSetView(camera, ahead);
    }
    void TearDown() override {
        for (auto it = m_models.rbegin(); it != m_models.rend(); ++it)
            ModelClose(*it);
        ModelShutdown();
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    // A model of the description at the position, closed by the fixture.
    HModel MakeModel(const std::string& name, const MdlgenModel& file, float x = 0) {
        const std::u16string path = MdlTestWriteModel(name, file);
        const float at[3] = {x, 0, 0};
        m_models.push_back(ModelCreate(path.c_str(), at, 0, nullptr));
        return m_models.back();
    }
    bool Logged(const char* text) {
        const std::vector<std::string> lines = LogTestDrain(m_log);
        return std::any_of(lines.begin(), lines.end(), [text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    std::vector<HModel> m_models;
    LogQueue* m_log = nullptr;
};
