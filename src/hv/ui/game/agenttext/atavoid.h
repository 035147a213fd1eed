// Labels that keep clear of each other: name labels, party advertisements and monologues
// register here when their frame is made; once a frame they are placed lowest first, and a
// label that would cover one below it rests on that one's top instead.
#pragma once

#include <cstdint>

#include "hv/ui/game/agenttext/atbase.h"

class AtAvoid : public AtBase {
public:
    explicit AtAvoid(uint32_t frame); // joins the registry
    ~AtAvoid() override;              // leaves it
};

// clang-format off
void     AtAvoidInit();        // at start-up: no label may live
void     AtAvoidDestroyAll();  // at shutdown: every registered label deleted
uint32_t AtAvoidCount();
// Whether two boxes (left, bottom, right, top) overlap; touching edges do not.
bool     AtBoxesOverlap(const float a[4], const float b[4]);
// clang-format on
