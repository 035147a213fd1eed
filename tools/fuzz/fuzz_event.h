// An event loop that nothing runs, for harnesses whose windows write preferences: those schedule
// their flushes in the game's event context, as the program's do. Made before the run's other
// state and gone after it.
#pragma once

#include <cstdint>

#include "base/rtl/rtltime.h"
#include "engine/event/eventapi.h"
#include "engine/event/evtint.h"

class FuzzEventContext {
public:
    FuzzEventContext() {
        EventSetPlatform(&Platform());
        EventContextCreate([](const EventDispatchRecord*, const void*) {}, 0, nullptr, nullptr);
    }
    ~FuzzEventContext() {
        uint32_t now = TimeGetRealMs();
        for (int i = 0; i < 16 && EventContextCount(); ++i) {
            EventQuit();
            EventStep(now += 100000, 1);
        }
        EventSetPlatform(nullptr);
        EventLayerReset();
    }
    FuzzEventContext(const FuzzEventContext&) = delete;
    FuzzEventContext& operator=(const FuzzEventContext&) = delete;

private:
    static const EventPlatform& Platform() {
        static uint64_t s_counter = 1'000'000'000;
        static const EventPlatform s_platform = {
            [] { return s_counter; },  [](uint64_t ticks) { return ticks; },
            [](uint64_t, uint64_t) {}, [](ExeIdleProc) {},
            [](ExeIdleProc) {},        [] {}};
        return s_platform;
    }
};
