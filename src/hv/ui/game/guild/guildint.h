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

// The body of a category, the same in both lists: a group header (opened at creation), an
// entry list, and for some kinds a hint and an invite box; collapsing hides all but the header.
class GuildCategory : public UiCtlInstance {
public:
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;

    void MakeBody(uint32_t headerText, int (*sort)(uint32_t, uint32_t)); // collapsed as remembered
    void SetHeader(const char16_t* codedName);
    void SetExtras(uint32_t hintText, uint32_t inviteType); // 0 / GUILD_INVITE_TYPES: none
    uint32_t SelectFirst();                                 // the first entry's code, 0 when empty
    bool Empty() const;
    void ClearEntrySelection();

    uint32_t m_kind = 0;

protected:
    virtual uint32_t* CollapseMask() = 0; // the context's mask, null when the kind keeps no bit

private:
    float Walk(float width, float height, bool place);
    bool Open() const;
    void ShowBody(bool shown);
};

// clang-format off
uint32_t GuildDecodeKind(uint32_t kind, uint32_t remembered); // the kind, or 0 when it keeps no bit
uint32_t GuildMakeText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                       const char16_t* name);                  // a static text
uint32_t GuildConfirmCreate(uint32_t parent, uint32_t styles, uint32_t code,
                            const char16_t* coded);            // yes (25) and no (26); 0: none
uint32_t GuildInsetTextProc(const FrameMsgHdr* hdr, const void* arg, void* out,
                            float inset);                      // a static text, inset above and below
// clang-format on

// The instance of a frame's class slot, null before its create message and after destroy.
template <class T> T* GuildInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}
