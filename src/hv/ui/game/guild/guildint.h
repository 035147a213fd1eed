// Inside the guild window: the grouped list the roster and the alliance page share. Its
// items are the categories (child code = the category kind, user value = its order key);
// categories report the entry the player picked and the list tells its owner.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uictlinstance.h"

constexpr uint32_t GUILD_CATLIST_FLAG_INVITING = 1; // bit 0 of the list's flags

class GuildCategoryList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;

    uint32_t List() const;                  // the frame list of categories
    uint32_t Category(uint32_t kind) const; // the category frame, 0 when missing
    uint32_t AddCategory(uint32_t kind, uint32_t orderKey, FrameProc proc); // made when missing
    void RemoveCategory(uint32_t kind);
    void ClearSelection();               // selectedId 0, no category selected
    void ClearAll();                     // no selection, no categories
    uint32_t FirstShownCategory() const; // the first shown category frame, 0 when none

    uint32_t m_selectedId = 0;
    uint32_t m_flags = 0;
};

// clang-format off
uint32_t GuildDecodeKind(uint32_t kind, uint32_t remembered); // the kind, or 0 when it keeps no bit
// clang-format on
