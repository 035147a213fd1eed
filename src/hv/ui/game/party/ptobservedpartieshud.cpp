// The observed parties display of the playing screen: the rosters of the teams the character
// client reports as observed, side by side, kept in the screen corner nearest to where the
// display was placed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

constexpr uint32_t OBSERVED_HUD_LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t LIST_PANEL = 36;
constexpr uint32_t ROSTER_STYLE = 0x17300;
// Added to a party id to make the child code of its roster, so a roster is found again by its
// party alone: party 4 has code 0x1000004.
constexpr uint32_t ROSTER_CODE_FIRST = 0x1000000;
constexpr uint32_t UNUSED = 1; // user data bit: not in the current layout
constexpr float COLUMN_WIDTH = 220;
// What the list asks for per party, while COLUMN_WIDTH decides how many columns fit. Rosters
// therefore narrow before parties drop out: two parties ask for 560, and in a width of 300 both
// still show, as ceil(300 / 220) = 2.
constexpr float PARTY_WIDTH = 280;

// Keeps the ranked parties in m_parties. Rebuild only records them and asks for a layout; the
// roster frames are made, ordered and hidden in Layout.
class CObservedPartiesList : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameShow(m_frameId, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_HOVER_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_OBSERVER_RANKING);
        // Comes after the registration above, so that a ranking sent in answer to this call finds
        // the list listening.
        CharCliAnnounceObservedTeams();
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Layout(msg->clientWidth, msg->clientHeight);
        return true;
    }
    // Only rosters that Layout has already made and shown count towards the height. A party
    // without a frame adds width but no height, which is why Layout reports a size change once it
    // has made one.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float height = 0;
        for (uint32_t partyId : m_parties) {
            const uint32_t roster = FrameGetChild(m_frameId, partyId + ROSTER_CODE_FIRST);
            if (roster && FrameIsShown(roster))
                height = std::max(height, FrameMeasure(roster, {COLUMN_WIDTH, 0}).y);
        }
        *msg->desired = {std::min(float(m_parties.size()) * PARTY_WIDTH, msg->availWidth), height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_HOVER_CHANGED) {
            const auto* ids = static_cast<const uint32_t*>(arg);
            const uint32_t under = ids ? ids[0] : 0;
            // The id is checked for validity before it is used in FrameContains. The list itself
            // counts as well as its descendants, so the gaps between rosters also hold rankings
            // back.
            m_underMouse = under && FrameIsValid(under) &&
                           (under == m_frameId || FrameContains(m_frameId, under));
            return false;
        }
        if (hdr->msgId != UI_MSG_CHAR_OBSERVER_RANKING)
            return false;
        // Rosters do not move under the pointer; the next ranking after it leaves counts.
        if (m_underMouse)
            return true;
        const auto* ranking = static_cast<const CharCliObserverRankingEvent*>(arg);
        if (ranking)
            Rebuild(*ranking);
        return true;
    }

private:
    void Rebuild(const CharCliObserverRankingEvent& ranking) {
        ASSERTMSG(ranking.tokens || !ranking.count, "msg.teamToken");
        std::vector<uint32_t> parties;
        // A token without a party gives 0 and is skipped, so m_parties never holds 0 and keeps the
        // ranking's order.
        for (uint32_t i = 0; i < ranking.count; ++i)
            if (const uint32_t party = MissionCliGetTeamParty(ranking.tokens[i], 0))
                parties.push_back(party);
        FrameShow(m_frameId, parties.empty() ? 0 : 1);
        // The comparison includes the order: {1, 2} after {2, 1} goes on to a new layout, while a
        // repeated ranking stops here.
        if (parties == m_parties)
            return;
        m_parties = parties;
        FrameInvalidateLayout(m_frameId);
        if (!parties.empty())
            FrameNotifySizeChanged(m_frameId);
    }
    // First marks every child UNUSED, then clears the mark on the rosters it places. Children
    // still marked at the end are hidden but kept, so a party that returns gets its old frame
    // back.
    void Layout(float width, float) {
        // Rounds up, so a column that is only begun still counts: a width of 221 gives two
        // columns, and a width of 0 gives none.
        const uint32_t columns = uint32_t(std::ceil(width / COLUMN_WIDTH));
        const uint32_t n = std::min(uint32_t(m_parties.size()), columns);
        std::vector<uint32_t> rosters;
        for (uint32_t child = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(m_frameId, FRAME_REL_NEXT, child))
            FrameSetUserData(child, FrameGetUserData(child) | UNUSED);
        bool changed = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t code = m_parties[i] + ROSTER_CODE_FIRST;
            uint32_t roster = FrameGetChild(m_frameId, code);
            if (!roster) {
                roster =
                    FrameCreate(m_frameId, ROSTER_STYLE, code, PtRosterProc, m_parties[i], nullptr);
                changed = true;
            }
            // Only the one bit is changed, which leaves the rest of the roster's user data intact.
            FrameSetUserData(roster, FrameGetUserData(roster) & ~UNUSED);
            rosters.push_back(roster);
        }
        uint32_t firstUnused = 0;
        for (uint32_t child = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(m_frameId, FRAME_REL_NEXT, child))
            if (FrameGetUserData(child) & UNUSED) {
                firstUnused = child;
                break;
            }
        // Each roster goes directly before the same anchor, so inserting them in turn leaves them
        // in ranking order. The anchor is an unused child and is never moved itself.
        for (uint32_t roster : rosters)
            FrameSetSiblingOrder(roster, FRAME_ORDER_BEFORE, firstUnused);
        for (uint32_t child = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(m_frameId, FRAME_REL_NEXT, child)) {
            const bool used = !(FrameGetUserData(child) & UNUSED);
            // Touches only children whose visibility differs, so a layout that alters nothing
            // leaves changed false and does not ask for another measurement.
            if ((FrameIsShown(child) != 0) != used) {
                FrameShow(child, used ? 1 : 0);
                changed = true;
            }
        }
        if (changed)
            FrameNotifySizeChanged(m_frameId);
        // Also keeps the division below from dividing by zero.
        if (!n)
            return;
        const float each = width / float(n);
        float x = 0;
        for (uint32_t roster : rosters) {
            // The gap is taken from every roster but the last, which ends flush with the right
            // edge. With a width of 500, three columns and a gap of 4, the columns start 166.67
            // apart and the first two rosters are 162.67 wide.
            const float rosterWidth = std::max(0.0f, each - (roster == rosters.back() ? 0 : GAP));
            const FramePoint size = FrameMeasure(roster, {rosterWidth, 0});
            FrameSetRect(roster, {x, 0}, {rosterWidth, size.y});
            x += each;
        }
    }

    std::vector<uint32_t> m_parties;
    bool m_underMouse = false;
};

// Holds the list as its only child, under code 0, and decides which corner the list sits in. The
// list does not exist until UI_MSG_PARTY_FLAG8 arrives.
class CObservedPartiesHud : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_FLAG8);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t list = FrameGetChild(m_frameId, 0);
        if (!list)
            return true;
        const FramePoint size = FrameMeasure(list, {msg->clientWidth, msg->clientHeight});
        // y grows upward, so 0 is the left or bottom edge. In the right half, a list 280 wide in a
        // client width of 500 starts at x = 220.
        const float x = m_leftHalf ? 0 : msg->clientWidth - size.x;
        const float y = m_lowerHalf ? 0 : msg->clientHeight - size.y;
        FrameSetRect(list, {x, y}, size);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_PARTY_FLAG8) {
            // A repeated message finds the list and creates nothing.
            if (!FrameGetChild(m_frameId, 0)) {
                const uint32_t list = FrameCreate(m_frameId, OBSERVED_HUD_LIST_STYLE, 0,
                                                  PtObservedPartiesListProc, 0, nullptr);
                FrameAddClass(list, UiCtlPanelBackground, LIST_PANEL);
            }
            return true;
        }
        if (hdr->msgId == FRAME_MSG_AFTER_LAYOUT) {
            const auto* msg = static_cast<const FrameAfterLayoutMsg*>(arg);
            // Compares centres: a display from 600 to 1000 in a parent 1024 wide has its centre at
            // 800, past 512, so it counts as right. A centre exactly in the middle counts as upper
            // and right.
            const bool lower = msg->y + msg->height / 2 < msg->parentHeight / 2;
            const bool left = msg->x + msg->width / 2 < msg->parentWidth / 2;
            // This message follows a layout, so asking for a new one without a change of corner
            // would repeat without end.
            if (lower != m_lowerHalf || left != m_leftHalf) {
                m_lowerHalf = lower;
                m_leftHalf = left;
                FrameInvalidateLayout(m_frameId);
            }
            return false;
        }
        return false;
    }

private:
    bool m_lowerHalf = false;
    bool m_leftHalf = false;
};

} // namespace

uint32_t PtObservedPartiesListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObservedPartiesList>(hdr, arg, out);
}

uint32_t PtObservedPartiesHudProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObservedPartiesHud>(hdr, arg, out);
}
