// The ASIO output: the mix is pulled in 32-bit float inside the driver's buffer switch, at the
// driver's preferred size, and converted per output channel to the driver's sample type.
// One driver is loaded at a time, and one output receives its callbacks.
#pragma once

#include "external/smx/src/smx_output.h"
#include "platform/audio/audioasio.h"

#include <cstdint>

namespace Smx {

constexpr int ASIO_NO_BUFFER = -5001;
constexpr int ASIO_ALREADY_OPEN = -5002;
constexpr int ASIO_NO_DRIVER = -5003;

struct AsioDriverNode {
    int index;
    uint8_t classId[16];
    char name[128];
    AudioAsioDriver* driver;
    AsioDriverNode* next;
};

// The installed drivers, found through the registry.
class AsioDriverList {
public:
    AsioDriverList(); // scans the registry
    ~AsioDriverList();
    // clang-format off
    int  count() const { return m_count; }
    int  open(int index, AudioAsioDriver** driver);   // -5001, -5003, -5002, or the creation's result
    int  close(int index);
    int  nameOf(int index, char* buffer, int size) const; // long names end in "..."
    bool currentName(char* name) const;               // 32 bytes
    bool loadByName(const char* name);                // reloads the previous driver on failure
    void unloadCurrent();
    // clang-format on

private:
    AsioDriverNode* find(int index) const;

    AsioDriverNode* m_first = nullptr;
    int m_count = 0;
    int m_current = -1;
};

// clang-format off
AudioAsioDriver* AsioLoadedDriver();          // the driver loaded by the list, or null
const OutputDescription* OutputASIODescription();
// clang-format on

} // namespace Smx
