#include "platform/audio/audioasio.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string subkey;
    std::string clsid;
    std::string description;
    bool hasDescription;
};

struct Class {
    std::string clsid;
    std::string path;
    bool exists;
    AudioAsioFactory factory;
};

struct AsioRegistry {
    std::mutex lock;
    std::vector<Entry> entries;
    std::vector<Class> classes;
};

AsioRegistry& TheAsioRegistry() {
    static AsioRegistry registry;
    return registry;
}

bool CopyOut(const std::string& text, char* out, unsigned bytes) {
    if (!out || text.size() + 1 > bytes)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in the byte order of a GUID in memory.
bool ParseGuid(const std::string& text, uint8_t guid[16]) {
    unsigned a = 0, b = 0, c = 0, d[8] = {};
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0],
                    &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]) != 11)
        return false;
    for (int i = 0; i < 4; ++i)
        guid[i] = uint8_t(a >> (8 * i));
    guid[4] = uint8_t(b);
    guid[5] = uint8_t(b >> 8);
    guid[6] = uint8_t(c);
    guid[7] = uint8_t(c >> 8);
    for (int i = 0; i < 8; ++i)
        guid[8 + i] = uint8_t(d[i]);
    return true;
}

} // namespace

void AudioAsioRegisterEntry(const char* subkey, const char* clsid, const char* description) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.entries.push_back(
        {subkey, clsid, description ? description : "", description != nullptr});
}

void AudioAsioRegisterClass(const char* clsid, const char* libraryPath, bool libraryExists,
                            AudioAsioFactory factory) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.classes.push_back({clsid, libraryPath, libraryExists, factory});
}

void AudioAsioClearRegistry() {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.entries.clear();
    registry.classes.clear();
}

bool AudioAsioEnumEntry(unsigned index, char* subkey, unsigned bytes) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return index < registry.entries.size() &&
           CopyOut(registry.entries[index].subkey, subkey, bytes);
}

bool AudioAsioQueryEntry(const char* subkey, const char* value, char* text, unsigned bytes) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const Entry& entry : registry.entries) {
        if (Lower(entry.subkey) != Lower(subkey))
            continue;
        if (Lower(value) == "clsid")
            return CopyOut(entry.clsid, text, bytes);
        if (Lower(value) == "description" && entry.hasDescription)
            return CopyOut(entry.description, text, bytes);
        return false;
    }
    return false;
}

bool AudioAsioEnumClass(unsigned index, char* clsid, unsigned bytes) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return index < registry.classes.size() && CopyOut(registry.classes[index].clsid, clsid, bytes);
}

bool AudioAsioClassLibrary(const char* clsid, char* path, unsigned bytes) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const Class& entry : registry.classes)
        if (Lower(entry.clsid) == Lower(clsid))
            return CopyOut(entry.path, path, bytes);
    return false;
}

bool AudioAsioFileExists(const char* path) {
    AsioRegistry& registry = TheAsioRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const Class& entry : registry.classes)
        if (entry.path == path)
            return entry.exists;
    return false;
}

int32_t AudioAsioCreate(const uint8_t classId[16], AudioAsioDriver** driver) {
    constexpr int32_t CLASS_NOT_REGISTERED = int32_t(0x80040154);
    if (!driver)
        return int32_t(0x80004003);
    *driver = nullptr;
    AudioAsioFactory factory = nullptr;
    {
        AsioRegistry& registry = TheAsioRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        for (const Class& entry : registry.classes) {
            uint8_t guid[16];
            if (ParseGuid(entry.clsid, guid) && std::memcmp(guid, classId, 16) == 0)
                factory = entry.factory;
        }
    }
    if (!factory)
        return CLASS_NOT_REGISTERED;
    *driver = factory();
    return *driver ? 0 : int32_t(0x8007000E);
}

bool AudioAsioParseClassId(const char* text, uint8_t classId[16]) {
    return text && ParseGuid(text, classId);
}
