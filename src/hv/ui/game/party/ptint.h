// What the party windows' source files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlinstance.h"
#include "engine/frame/frameapi.h"

constexpr uint32_t PT_ART_HIGHLIGHT = 152636;      // the party buttons' 32 x 32 highlight
constexpr uint32_t PT_ART_BATTLE_ICONS = 0x7E0202; // four 64 x 64 card icons (an id of ours)

// The invitation entry's tooltip: every member of the party, a line each.
std::u16string PtInviteTooltipText(uint32_t partyId);

// Tooltip placement {anchor, side} by the half of the root frame the frame's centre lies in.
struct PtTipPlacement {
    uint32_t anchor, side;
};
void PtPlaceTipByHalf(uint32_t frameId, PtTipPlacement rightHalf, PtTipPlacement leftHalf);
// The party search rows' tooltips open towards the middle of the screen.
constexpr PtTipPlacement PT_SEARCH_TIP_RIGHT_HALF = {3, 12};
constexpr PtTipPlacement PT_SEARCH_TIP_LEFT_HALF = {5, 10};

// A battle card's title or description in the current outpost; empty without a card.
struct PartyCliBattle;
std::u16string PtBattleCardText(const PartyCliBattle& battle, bool title);

// A sort pass over the party search categories' rows: while one is open each row's sort key
// (request marks, order word) is read once, so nothing those read may change until it closes.
// Passes nest; the outermost decides.
class CPtSearchSortPass {
public:
    CPtSearchSortPass();
    ~CPtSearchSortPass();
    CPtSearchSortPass(const CPtSearchSortPass&) = delete;
    CPtSearchSortPass& operator=(const CPtSearchSortPass&) = delete;
};

// Whether a child that may not exist yet is shown.
inline bool PtIsShown(uint32_t frame) {
    return frame && FrameIsShown(frame);
}

// The hero and henchman pages of the party search window: a scrolled selectable list of member
// rows keyed by hero id or agent id, marked while the member is in the own party. A page
// answers its selection (70) and raises 7 {id} when it changes and 6 on a double click.
class PtSearchMemberList : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam);
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

protected:
    virtual void Members(std::vector<uint32_t>* ids) const = 0; // in list order
    virtual bool Marked(uint32_t id) const = 0;
    virtual FrameProc RowProc() const = 0;
    virtual bool Follows(uint32_t msgId) const = 0; // a game event that changes the rows
    virtual void Register() const = 0;

private:
    uint32_t List() const;
    void Sync(); // rows added, removed and marked as the clients list them
};
