// Test fixture of the start menu and its icons: the view entered in a situation, input by
// screen position, the bar placed and its popup's entries read lowest first.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/frame/frint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmstartmenutest {

class StartMenuTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        GmStartMenuForceAvailableForTest(false, 0);
        PartyCliReset();
    }
    void TearDown() override {
        PartyCliReset();
        GmViewEventContextTest::TearDown();
    }
    static void Situation(uint32_t map, uint32_t mission, bool observer) {
        MissionCliContext& context = *MissionCliGetContext();
        context.map = map;
        context.missionId = mission;
        context.playerFlags = observer ? PLAYER_FLAG_OBSERVER : 0;
    }
    static uint32_t Mask(uint32_t (*test)(uint32_t)) {
        uint32_t mask = 0;
        for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
            mask |= test(item) ? 1u << item : 0;
        return mask;
    }
    // Series n of the score table holds one record.
    static void Scores(uint32_t series) {
        const uint32_t words[3] = {1, 2, 3};
        CharCliScoreListAppend(3, words);
        CharCliScoreSet(1, 1u << series);
    }
    static void OwnParty() {
        PartyCliOnBuildBegin(4);
        PartyCliOnPlayerAdd(4, 3, 0);
        PartyCliOnBuildEnd(4);
        PartyCliOnOwnParty(4, 1);
    }
    // Input in screen units, as the frame system's mouse takes it.
    static FramePoint Screen(uint32_t frame, float fx = 0.5f, float fy = 0.5f) {
        const FrameRectF r = FrameGetScreenRect(frame);
        return {r.x1 + (r.x2 - r.x1) * fx, r.y1 + (r.y2 - r.y1) * fy};
    }
    static FramePoint Norm(FramePoint p) {
        const FramePoint screen = FrameGetScreenSize();
        return {p.x * 1024 / screen.x, p.y * 768 / screen.y};
    }
    void PressAt(FramePoint p) { Press(Norm(p).x, Norm(p).y); }
    void MoveHeld(FramePoint p) { MoveTo(Norm(p).x, Norm(p).y, 1); }
    void ReleaseAt(FramePoint p) { Release(Norm(p).x, Norm(p).y); }
    uint32_t Bar() { return Child(GM_CONTROL_START_MENU); }
    uint32_t Popup() { return FrameGetChild(Bar(), GM_START_MENU_BAR_POPUP); }
    // The bar placed at x, y of the view, laid out.
    uint32_t PlaceBar(float x, float y) {
        FrameSetRect(Bar(), {x, y}, {84, 21});
        Advance();
        return Bar();
    }
    // The popup's entries, lowest first: an item, or "-" for a separator.
    std::vector<std::string> Entries() {
        std::vector<std::pair<float, std::string>> rows;
        for (Frame* child : FrameLookup(Popup())->children) {
            const FrameRectF r = FrameGetScreenRect(child->id);
            const uint32_t code = child->childCode;
            rows.push_back({r.y1, code < START_MENU_ITEMS ? std::to_string(code) : "-"});
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.second);
        return out;
    }
    static PrefWindow Stored(uint32_t item) {
        PrefWindow record = {};
        PrefGetWindow(GmStartMenuGetItemPref(item), &record);
        return record;
    }
    uint32_t IconOf(uint32_t item) { return Child(GM_CONTROL_START_MENU_WINDOW_FIRST + item); }
    // The highlight flag a row's selection control keeps in its class slot.
    static bool Highlighted(uint32_t row) {
        const uint32_t selection = FrameGetChild(row, GM_START_MENU_ROW_SELECTION);
        for (const FrameClassEntry& entry : FrameLookup(selection)->classes)
            if (entry.proc == GmCtlSelectionProc)
                return entry.param & GM_CTL_SELECTION_HIGHLIGHTED;
        return false;
    }
};

} // namespace gmstartmenutest
