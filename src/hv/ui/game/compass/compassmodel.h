// The compass's bezel: a three-layer quad over the compass rectangle whose rose layer turns
// with the up vector while the ring and glass stay put.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "hv/ui/game/compass/compassint.h"

class CompassModel {
public:
    explicit CompassModel(const CompassRect& rect);
    ~CompassModel();
    CompassModel(const CompassModel&) = delete;
    CompassModel& operator=(const CompassModel&) = delete;

    void SetRect(const CompassRect& rect); // the world transform follows
    void AddModels(uint32_t frame) const;  // layer 5
    void Update(CompassVec up);            // turns the rose
    HandleRec* Model() const { return m_model; }

private:
    CompassRect m_rect;
    HandleRec* m_model = nullptr;
};
