// Test helper: a builder model written as a loose model file in the test folder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
