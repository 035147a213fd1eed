#include "platform/audio/audioendpoint.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Endpoint {
    uint32_t id;
    AudioEndpointKind kind;
    std::string name;
};

struct EndpointList {
    std::mutex lock;
    uint32_t nextId = 1;
    std::vector<Endpoint> endpoints;
};

EndpointList& TheList() {
    static EndpointList list;
    return list;
}

} // namespace

uint32_t AudioEndpointAdd(AudioEndpointKind kind, const char* name) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    const uint32_t id = list.nextId++;
    list.endpoints.push_back({id, kind, name ? name : ""});
    return id;
}

bool AudioEndpointRemove(uint32_t id) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (auto it = list.endpoints.begin(); it != list.endpoints.end(); ++it) {
        if (it->id == id) {
            list.endpoints.erase(it);
            return true;
        }
    }
    return false;
}

unsigned AudioEndpointCount(AudioEndpointKind kind) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    unsigned count = 0;
    for (const Endpoint& endpoint : list.endpoints)
        count += endpoint.kind == kind;
    return count;
}
