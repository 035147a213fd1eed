// The graphics page of the options dialog: display mode, multisampling, interface scale and the
// quality preset, above the advanced panel. A full-screen change stands only once the player
// confirms it within fifteen seconds; a mode the device refuses goes back at once. The
// selections that stand are remembered in the lists' user values (the multisample list's too,
// so a revert never falls back to its first item).
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/dialog/dlgapi.h"
#include "engine/event/eventapi.h"
#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/alert/alertapi.h"
#include "hv/const/consttxt.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/dlgconst.h"
#include "hv/ui/dialog/dlgoptint.h"

namespace {

// Lies above GRAPHICS_CODE_LAST_LABEL, so the header is outside the label bound that OnChildNotify
// passes to RelayoutOnLabelSize.
constexpr uint32_t CODE_HEADER = 10;
constexpr uint32_t GRAPHICS_CODE_LAST_LABEL = 7; // codes below 8 are the labels
constexpr uint32_t LABEL_RIGHT_STYLE = 0x8000;
constexpr float LABEL_WIDTH = 300;

constexpr uint32_t TEXT_FULL_SCREEN = 1352; // {"width x height"}
constexpr uint32_t TEXT_RATE = 1354;        // {rate}
constexpr uint32_t TEXT_RATE_DEFAULT = 1355;
// Indexed by window style. BuildResolutionList adds these first, so for the window kinds the
// style, the item index and the index in m_entries are the same number.
constexpr uint32_t WINDOW_KIND_TEXTS[DLG_OPTGFX_WINDOW_KINDS] = {1351, 78864, 100267};
constexpr uint32_t MIN_COLOR_BITS = 24;
constexpr uint32_t MIN_WIDTH = 800;
constexpr uint32_t MIN_HEIGHT = 600;

constexpr uint32_t COUNTDOWN_STYLES = FRAME_STYLE_POPUP;
constexpr uint32_t TEXT_CONFIRM = 1373;
constexpr uint32_t GRAPHICS_TEXT_REVERT = 30;
constexpr uint32_t TEXT_KEEP = 1374;
constexpr uint32_t NOTICE_STYLES = DLG_MSG_STYLE_ICON_INFO | DLG_MSG_STYLE_BTN_LEFT | 0x20;
constexpr uint32_t TEXT_REFUSED = 1356;
constexpr uint32_t TEXT_OK = 23;
constexpr unsigned EMB_DISPLAY_FAILED = 60;
constexpr unsigned PAGE_DISPLAY_FAILED = 1;

// One level of the multisample list. The value is what the device metric and the preference
// receive; the item's place in the list can differ from it when a level before it is not offered.
struct MultisampleRow {
    uint32_t value;
    uint32_t capability; // device capability bit; 0: always offered
    uint32_t text;
};
// The values must run 0, 1, 2 and so on without a gap, because m_multisampleMap is indexed by
// them. Row 0 needs no capability, so the list has at least one item, and item 0 can stand in for
// a level not offered.
constexpr MultisampleRow MULTISAMPLE_ROWS[] = {
    {0, 0, 1360},
    {1, GR_CAPS_MULTISAMPLE_1, 1361},
    {2, GR_CAPS_MULTISAMPLE_2, 1362},
    {3, GR_CAPS_MULTISAMPLE_3, 1363},
    {4, GR_CAPS_MULTISAMPLE_4, 100268},
};
constexpr uint32_t MULTISAMPLE_LEVELS = std::size(MULTISAMPLE_ROWS);

// The value travels through the list as unsigned item data: -1 is stored as 0xFFFFFFFF and cast
// back to a signed number when the player chooses it.
struct ScaleRow {
    uint32_t text;
    int32_t value;
};
// The first row is also what UpdateScale shows while the list is disabled or the current scale has
// no item.
constexpr ScaleRow SCALE_ROWS[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};
constexpr uint32_t SCALE_MIN_WIDTH = 800; // the list is offered only above this size
constexpr uint32_t SCALE_MIN_HEIGHT = 600;

// The settings one slider position stands for. ApplyPreset sends them to the map, the device, the
// agent view and the preferences.
struct Preset {
    uint32_t terrain;
    uint32_t reflections;
    uint32_t shader;
    uint32_t filtering;
    uint32_t shadows;
    uint32_t textureLod;
    bool postProcess;
    bool playerResolution;
};
// The index is the slider position. Positions 2 and 3 share terrain quality 3, so PresetPosition
// has to tell them apart by reflections 3 with shadows 4; a change to those two numbers here must
// be made there too.
constexpr Preset PRESETS[DLG_OPTGFX_QUALITY_MAX + 1] = {
    {1, 0, 1, 0, 1, 1, false, false},
    {2, 1, 2, 0, 2, 0, false, false},
    {3, 2, 3, 0, 3, 0, true, false},
    {3, 3, 3, 1, 4, 0, true, true},
};

// One item of the resolution list, at the same index in m_entries as in the list. Its rates are
// the slice of m_rates that starts at firstRate and is rateCount long. A window kind has size 0 x
// 0 and the single rate 0.
struct DisplayEntry {
    uint32_t mode;
    uint32_t style; // window style value of a window kind
    uint32_t width;
    uint32_t height;
    uint32_t firstRate;
    uint32_t rateCount;
};

struct ChildRow {
    uint32_t code;
    const char16_t* name;
    uint32_t text; // labels only
    uint32_t style;
};
const ChildRow LABELS[] = {
    {CODE_HEADER, u"TxtHeader", 1349, 0},
    {1, u"TxtResolution", 1350, 0},
    {2, u"TxtRefresh", 1353, 0},
    {3, u"TxtMultiSample", 1364, 0},
    {7, u"TxtScale", 1395, 0},
    {4, u"TxtQualityLabel", 1357, 0},
    {5, u"TxtQualityLow", 1358, 0},
    {6, u"TxtQualityHigh", 1359, LABEL_RIGHT_STYLE},
};
const ChildRow GRAPHICS_LISTS[] = {
    {DLG_OPTGFX_RESOLUTION, u"DropResolution", 0, 0},
    {DLG_OPTGFX_REFRESH, u"DropRefresh", 0, 0},
    {DLG_OPTGFX_MULTISAMPLE, u"DropMultiSample", 0, 0},
    {DLG_OPTGFX_SCALE, u"DropScale", 0, 0},
};
// Label and control rows of the layout, each below the one before.
const uint32_t LAYOUT_ROWS[][2] = {
    {1, 2},
    {DLG_OPTGFX_RESOLUTION, DLG_OPTGFX_REFRESH},
    {7, 3},
    {DLG_OPTGFX_SCALE, DLG_OPTGFX_MULTISAMPLE},
};

// Reads the value stored for the given mode, whichever mode the device is in now. The null device
// stands for the current one.
uint32_t Metric(uint32_t mode, uint32_t metric) {
    return GrDeviceGetModeMetric(nullptr, mode, metric);
}

void SetMetric(uint32_t mode, uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, mode, metric, value);
}

// Quality settings go to both modes, so that switching between window and full screen does not
// change the picture quality.
void GraphicsSetBothModes(uint32_t metric, uint32_t value) {
    SetMetric(GR_MODE_WINDOWED, metric, value);
    SetMetric(GR_MODE_FULLSCREEN, metric, value);
}

} // namespace

// Post-processing follows a setting: started or stopped only when it changes.
void IDlgOptionsSetPostProcess(bool on) {
    if (on && !PostProcIsActive())
        PostProcStartup();
    else if (!on && PostProcIsActive())
        PostProcShutdown();
    // Written on each call, even when post-processing was already in the wanted state, so the
    // preference cannot lag behind what was asked for.
    PrefSetFlag(PREF_FLAG_POST_PROCESS, on ? 1 : 0);
}

namespace {

// Pairs each running setting with its preference, so the choice takes effect now and is found
// again at the next start. The device metrics are only set here; this method does not call
// GrDeviceUpdate itself.
void ApplyPreset(const Preset& preset) {
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, preset.terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(preset.terrain));
    MapSetPref(MAP_PREF_REFLECTIONS, preset.reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(preset.reflections));
    GraphicsSetBothModes(GR_METRIC_DETAIL, preset.shader);
    PrefSetEnum(PREF_ENUM_SHADER_QUALITY, int32_t(preset.shader));
    GraphicsSetBothModes(GR_METRIC_TEX_FILTER, preset.filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, preset.filtering);
    AvSetPref(AV_PREF_SHADOW_QUALITY, preset.shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(preset.shadows));
    GraphicsSetBothModes(GR_METRIC_TEX_LOD, preset.textureLod);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, preset.textureLod);
    IDlgOptionsSetPostProcess(preset.postProcess);
    PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, preset.playerResolution ? 1 : 0);
    // Runs after the terrain and reflection settings are both in place, so that one call covers
    // the two.
    MapApplyTerrainPrefs();
}

// The preset position the current settings show. A preference file may hold any terrain
// quality the preference allows (0-4): below 1 shows as the lowest, above 3 as the highest.
int32_t PresetPosition() {
    const uint32_t terrain = MapGetPref(MAP_PREF_TERRAIN_QUALITY);
    // Terrain alone can reach position 2 at most: 0 and 1 give 0, 2 gives 1, and 3 or 4 give 2.
    int32_t position = terrain <= 1 ? 0 : terrain == 2 ? 1 : 2;
    // Post-processing begins with preset 2, so terrain quality 1 with post-processing running
    // still shows as position 2.
    if (position < 2 && PostProcIsActive())
        position = 2;
    // These two together mark the highest preset and outweigh terrain: terrain 2 with reflections
    // 3 and shadows 4 shows as position 3.
    if (MapGetPref(MAP_PREF_REFLECTIONS) == 3 && AvGetPref(AV_PREF_SHADOW_QUALITY) == 4)
        position = 3;
    return position;
}

// Holds the page's lists in step with the device. Item indices are used directly as indices into
// m_entries and m_rates, so the lists and the vectors must be filled in the same order. A display
// choice runs through OnChildNotify, OnDisplayChoice and ApplyDisplay, and ends in Remember,
// AskConfirmation or Revert.
class GraphicsPage : public IDlgOptionsPage {
public:
    // The order matters: the children must exist before the lists are filled, the lists must be
    // filled before Synchronise selects in them, and Remember must come after Synchronise so that
    // the stored indices match what the device shows.
    void OnCreate(uintptr_t) {
        for (const ChildRow& row : LABELS) {
            const uint32_t id =
                IDlgOptionsLabel(m_frameId, row.style, row.code, row.text, row.name);
            if (row.code == CODE_HEADER)
                FrameSetTextStyle(id, HEADER_TEXT_STYLE);
        }
        for (const ChildRow& row : GRAPHICS_LISTS)
            FrameCreate(m_frameId, row.style, row.code, UiCtlDropListProc, 0, row.name);
        IDlgOptionsSlider(m_frameId, 0, DLG_OPTGFX_QUALITY, {0, DLG_OPTGFX_QUALITY_MAX},
                          u"SliderQuality");
        FrameCreate(m_frameId, 0, DLG_OPTGFX_ADVANCED, DlgOptGraphicsAdvancedProc, 0, u"Advanced");
        BuildResolutionList();
        BuildMultisampleList();
        for (const ScaleRow& row : SCALE_ROWS)
            CtlDropListAddItem(Child(DLG_OPTGFX_SCALE), TextEncode(row.text), uint32_t(row.value));
        Synchronise();
        Remember();
        UpdateScale();
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCREEN_SIZE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_INPUT_LANGUAGE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    // Takes back the three registrations made at the end of OnCreate; a message added there needs
    // its counterpart here.
    void OnDestroy() {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_SCREEN_SIZE);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_INPUT_LANGUAGE);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void BuildLayout(Ui::CLayout* layout) override {
        using L = Ui::CLayout;
        layout->BeginColumn(L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddFrame(CODE_HEADER, L::PLACE_LEFT, L::PLACE_TOP, true);
        for (const auto& row : LAYOUT_ROWS) {
            layout->AddSpace(3, L::PLACE_LEFT, L::PLACE_TOP);
            layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
            // The first cell of each row has the same fixed width, in label rows and list rows
            // alike, so the second column lines up down the page.
            layout->AddFrame(row[0], L::PLACE_LEFT, L::PLACE_TOP, true)
                ->SetDims({LABEL_WIDTH, 0}, L::DIMS_FIXED);
            // The right-hand lists take the width left over in their row, while labels and
            // left-hand lists keep to the left.
            const bool list = row[1] == DLG_OPTGFX_REFRESH || row[1] == DLG_OPTGFX_MULTISAMPLE;
            layout->AddFrame(row[1], list ? L::PLACE_FILL : L::PLACE_LEFT, L::PLACE_TOP, true);
            layout->End();
        }
        layout->AddSpace(3, L::PLACE_LEFT, L::PLACE_TOP);
        layout->AddFrame(4, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddSpace(1, L::PLACE_LEFT, L::PLACE_TOP);
        layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
        layout->AddFrame(5, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddFrame(6, L::PLACE_RIGHT, L::PLACE_TOP, true);
        layout->End();
        layout->AddFrame(DLG_OPTGFX_QUALITY, L::PLACE_FILL, L::PLACE_TOP, true);
        layout->AddFrame(DLG_OPTGFX_ADVANCED, L::PLACE_FILL, L::PLACE_FILL, true);
        layout->End();
    }
    // Reads the device again on each layout, so the page also follows changes made elsewhere, such
    // as a resized window.
    bool OnLayout(const FrameLayoutMsg*) {
        Synchronise();
        // While the countdown is open the lists show a choice not yet confirmed. Remembering it
        // here would overwrite the selections Revert needs to go back to.
        if (!Child(DLG_OPTGFX_COUNTDOWN))
            Remember();
        return false;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case FRAME_MSG_TIMER:
            OnRelayoutTimer(arg);
            return true;
        case FRAME_MSG_FONT_SET:
            Relayout();
            return false;
        case FRAME_MSG_SCREEN_SIZE:
            UpdateScale();
            return false;
        case FRAME_MSG_INPUT_LANGUAGE:
            // Only a notice whose second word is 3 refreshes the multisample list; the others
            // leave it as it is.
            if (static_cast<const uint32_t*>(arg)[1] == 3)
                SynchroniseMultisample();
            return false;
        default:
            return false;
        }
    }

private:
    // Fills the resolution list and, in the same order, m_entries and m_rates. The window kinds
    // come first, then one entry for each full-screen size the device offers.
    void BuildResolutionList() {
        const uint32_t list = Child(DLG_OPTGFX_RESOLUTION);
        for (uint32_t style = 0; style < DLG_OPTGFX_WINDOW_KINDS; ++style) {
            // A single rate of 0 gives a window kind one item in the refresh list, shown as the
            // default rate, so ApplyDisplay can index the rates in the same way for both modes.
            m_entries.push_back({GR_MODE_WINDOWED, style, 0, 0, uint32_t(m_rates.size()), 1});
            m_rates.push_back(0);
            CtlDropListAddItem(list, TextEncode(WINDOW_KIND_TEXTS[style]), style);
        }
        // Grouped by size, ordered by width, then height; each size's rates ascending, with
        // repeats kept (the device lists a rate once per format).
        std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> sizes;
        uint32_t width = 0, height = 0, bits = 0, rate = 0;
        // The device's modes are numbered from 0, and the first index it does not know ends the
        // loop.
        for (uint32_t index = 0; GrDeviceEnumModes(0, 0, index, &width, &height, &bits, &rate);
             ++index) {
            // The limits are inclusive: 800 x 600 at 24 bits is kept, while 799 x 600, 1280 x 599
            // or a 16-bit mode is dropped.
            if (bits >= MIN_COLOR_BITS && width >= MIN_WIDTH && height >= MIN_HEIGHT)
                sizes[{width, height}].push_back(rate);
        }
        for (auto& [size, rates] : sizes) {
            std::sort(rates.begin(), rates.end());
            // Taken before the entry is added, so it is the index the new entry gets; the list
            // item carries it as its value.
            const uint32_t index = uint32_t(m_entries.size());
            // The start of the slice is an offset and not a pointer, because m_rates still grows.
            // With three window kinds, then 800 x 600 at 60 and 1024 x 768 at 60, 60 and 75, the
            // second size gets firstRate 4 and rateCount 3.
            m_entries.push_back({GR_MODE_FULLSCREEN, 0, size.first, size.second,
                                 uint32_t(m_rates.size()), uint32_t(rates.size())});
            m_rates.insert(m_rates.end(), rates.begin(), rates.end());
            const std::string literal =
                std::to_string(size.first) + " x " + std::to_string(size.second);
            // Copying char by char is enough here, since the text holds nothing but ASCII digits,
            // spaces and an x.
            const std::u16string wide(literal.begin(), literal.end());
            CtlDropListAddItem(
                list, TextEncodeParams(TEXT_FULL_SCREEN, TEXT_PARAM_STR1, wide.c_str(), 0u), index);
        }
    }
    // Replaces the rates shown with those of one entry and selects the first, which is the lowest.
    // Callers that want another rate must select it afterwards.
    void BuildRefreshList(uint32_t entryIndex) {
        const uint32_t list = Child(DLG_OPTGFX_REFRESH);
        const DisplayEntry& entry = m_entries[entryIndex];
        // ApplyDisplay reads the rate at the selected index, so an empty list would leave it
        // nothing to read. Entries are built with at least one rate.
        ASSERTMSG(entry.rateCount, "res.refreshCount");
        CtlDropListClear(list);
        for (uint32_t i = 0; i < entry.rateCount; ++i) {
            // Items keep the order of the slice, which lets ApplyDisplay turn a list index back
            // into a rate by adding it to firstRate.
            const uint32_t rate = m_rates[entry.firstRate + i];
            CtlDropListAddItem(list,
                               rate ? TextEncodeParams(TEXT_RATE, TEXT_PARAM_NUM1, rate, 0u)
                                    : TextEncode(TEXT_RATE_DEFAULT),
                               rate);
        }
        CtlDropListSetSelection(list, 0);
        FrameEnable(list, entry.mode == GR_MODE_FULLSCREEN ? 1 : 0);
    }
    // Offers the levels the device is capable of and notes where each one landed. A device with
    // levels 1 and 2 alone gives the map 0, 1, 2, 0, 0.
    void BuildMultisampleList() {
        const uint32_t list = Child(DLG_OPTGFX_MULTISAMPLE);
        const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        for (const MultisampleRow& row : MULTISAMPLE_ROWS) {
            // A level the device lacks points to item 0, so a stored level of 4 on such a device
            // shows the first item and not an index past the end.
            m_multisampleMap[row.value] = 0;
            if (row.capability && !(caps & row.capability))
                continue;
            // The count before the item is added is the index the item will have.
            m_multisampleMap[row.value] = CtlDropListGetCount(list);
            CtlDropListAddItem(list, TextEncode(row.text), row.value);
        }
    }

    // Finds the item that matches the device's present state by mode and style and, in full
    // screen, also by size.
    uint32_t CurrentEntry() const {
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t style = GrDeviceGetMetric(nullptr, GR_METRIC_WINDOW_STYLE);
        for (uint32_t i = 0; i < m_entries.size(); ++i) {
            const DisplayEntry& entry = m_entries[i];
            if (entry.mode != mode || entry.style != style)
                continue;
            // A window may have any size and its entry holds 0 x 0, so the size counts in full
            // screen alone.
            if (mode != GR_MODE_FULLSCREEN ||
                (entry.width == GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH) &&
                 entry.height == GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)))
                return i;
        }
        // A full-screen size that is not in the list, such as 1600 x 1200 on a device that does
        // not list it, shows as the first window kind.
        return 0;
    }
    void Synchronise() {
        const uint32_t entry = CurrentEntry();
        CtlDropListSetSelection(Child(DLG_OPTGFX_RESOLUTION), entry);
        BuildRefreshList(entry);
        // BuildRefreshList has just selected the first item, and that stays when the device's rate
        // is not in the list: 90 with the rates 60, 60 and 75 shows 60.
        IDlgOptionsSelectValue(Child(DLG_OPTGFX_REFRESH),
                               GrDeviceGetMetric(nullptr, GR_METRIC_REFRESH));
        SynchroniseMultisample();
        CtlSliderSetValue(Child(DLG_OPTGFX_QUALITY), PresetPosition());
    }
    void SynchroniseMultisample() {
        const uint32_t list = Child(DLG_OPTGFX_MULTISAMPLE);
        const uint32_t level = GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE);
        // The clamp keeps a level above the table inside the map; a level of 7 would be looked up
        // as 4.
        CtlDropListSetSelection(list, m_multisampleMap[std::min(level, MULTISAMPLE_LEVELS - 1)]);
        // The block concerns full screen. In a window the list stays enabled even when the device
        // forbids multisampling in full screen.
        const bool blocked = GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN &&
                             Metric(GR_MODE_FULLSCREEN, GR_METRIC_NO_MULTISAMPLE) != 0;
        FrameEnable(list, blocked ? 0 : 1);
    }
    void UpdateScale() {
        const uint32_t list = Child(DLG_OPTGFX_SCALE);
        // Both sides must be larger than the limit: 1024 x 600 leaves the list disabled, and 1024
        // x 768 enables it unless the scale is automatic.
        const bool enabled = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH) > SCALE_MIN_WIDTH &&
                             GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT) > SCALE_MIN_HEIGHT &&
                             !FrameIsUiScaleAuto();
        FrameEnable(list, enabled ? 1 : 0);
        // When the list is disabled the lookup is skipped and the first item, of value -1, is
        // shown whatever the real scale is.
        if (!enabled || !IDlgOptionsSelectValue(list, uint32_t(FrameGetUiScale())))
            CtlDropListSetSelection(list, 0);
    }

    // The selections that stand, to go back to after a refusal or an unconfirmed change.
    void Remember() {
        // List indices are stored, not values. They stay valid for resolution and multisampling
        // because those lists are not rebuilt while the page lives; the refresh index belongs to
        // the remembered resolution.
        for (uint32_t code : {DLG_OPTGFX_RESOLUTION, DLG_OPTGFX_REFRESH, DLG_OPTGFX_MULTISAMPLE})
            FrameSetUserData(Child(code), CtlDropListGetSelection(Child(code)));
    }

    // The device settings a display choice compares with, read before any is set: a read
    // sends the changes already pending.
    struct DeviceState {
        uint32_t mode;
        // The style comes from the windowed mode's own store, and the size and rate below from the
        // full-screen one, so each can be compared even while the device is in the other mode.
        uint32_t windowStyle;
        uint32_t width;
        uint32_t height;
        uint32_t refresh;
        // Indexed by mode, because the two modes can hold different levels while multisampling is
        // blocked in full screen.
        uint32_t multisample[GR_MODES];
        uint32_t noFullMultisample;
    };
    static DeviceState ReadDevice() {
        DeviceState state = {};
        state.mode = GrDeviceGetMode(nullptr);
        state.windowStyle = Metric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE);
        state.width = Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH);
        state.height = Metric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT);
        state.refresh = Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH);
        for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
            state.multisample[mode] = Metric(mode, GR_METRIC_MULTISAMPLE);
        state.noFullMultisample = Metric(GR_MODE_FULLSCREEN, GR_METRIC_NO_MULTISAMPLE);
        return state;
    }

    // Sets the device to the lists' choice; false when the device refuses it.
    bool ApplyDisplay(bool* needsConfirmation) {
        const uint32_t resIndex = CtlDropListGetSelection(Child(DLG_OPTGFX_RESOLUTION));
        const uint32_t refreshIndex = CtlDropListGetSelection(Child(DLG_OPTGFX_REFRESH));
        const uint32_t multiSampleIndex = CtlDropListGetSelection(Child(DLG_OPTGFX_MULTISAMPLE));
        ASSERTMSG(resIndex != CTL_DROPLIST_INDEX_NULL, "resIndex != CTL_DROPLIST_INDEX_NULL");
        ASSERTMSG(refreshIndex != CTL_DROPLIST_INDEX_NULL,
                  "refreshIndex != CTL_DROPLIST_INDEX_NULL");
        ASSERTMSG(multiSampleIndex != CTL_DROPLIST_INDEX_NULL,
                  "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
        const DisplayEntry& entry = m_entries[resIndex];
        // Correct only when the refresh list was last built for this same entry. That is why a new
        // resolution and Revert both call BuildRefreshList before they come here.
        const uint32_t rate = m_rates[entry.firstRate + refreshIndex];
        const uint32_t level =
            CtlDropListGetItemValue(Child(DLG_OPTGFX_MULTISAMPLE), multiSampleIndex);
        // Must stay ahead of the first set below. A read in between would send a half-made change
        // to the device, for example a new width with the old height.
        const DeviceState device = ReadDevice();
        *needsConfirmation = false;
        if (entry.mode == GR_MODE_WINDOWED) {
            if (entry.style != device.windowStyle) {
                SetMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, entry.style);
                PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, entry.style);
            }
        } else {
            *needsConfirmation = SetFullScreenSize(entry, rate, device);
        }
        if (device.mode != entry.mode) {
            GrDeviceSetMode(nullptr, entry.mode);
            // The preference follows both ways, so the next start opens in the mode chosen.
            PrefSetFlag(PREF_FLAG_WINDOWED, entry.mode == GR_MODE_WINDOWED ? 1 : 0);
            // Entering full screen asks even when size and rate equal the stored ones, since the
            // screen has not yet been seen working in that mode.
            if (entry.mode == GR_MODE_FULLSCREEN)
                *needsConfirmation = true;
        }
        // Compared with the level of the mode being entered. A change of level alone does not ask
        // for confirmation.
        if (level != device.multisample[entry.mode]) {
            SetMetric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, level);
            // The full-screen value is left alone while the device forbids multisampling there;
            // the window still gets the new level.
            if (!device.noFullMultisample)
                SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, level);
            PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, int32_t(level));
        }
        // Everything set above goes to the device in this one step, and its answer decides. The
        // preferences have been written by then, so after a refusal Revert runs this method again
        // with the remembered selections to put them back.
        return GrDeviceUpdate(nullptr) != 0;
    }
    // True when the full-screen size or rate changed.
    static bool SetFullScreenSize(const DisplayEntry& entry, uint32_t rate,
                                  const DeviceState& device) {
        // Sets just what differs, so choosing the size and rate already stored causes neither a
        // device change nor a countdown.
        bool changed = false;
        if (entry.width != device.width) {
            SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, entry.width);
            changed = true;
        }
        if (entry.height != device.height) {
            SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, entry.height);
            changed = true;
        }
        if (rate != device.refresh) {
            SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH, rate);
            PrefSetValue(PREF_VALUE_REFRESH, rate);
            changed = true;
        }
        return changed;
    }
    // A refusal goes back at once, a risky change waits for the player, and anything else is
    // remembered now. In the waiting case the old selections must stay in the user values until
    // the player answers.
    void OnDisplayChoice() {
        bool needsConfirmation = false;
        if (!ApplyDisplay(&needsConfirmation)) {
            Revert();
            return;
        }
        if (needsConfirmation)
            AskConfirmation();
        else
            Remember();
    }
    // Puts the remembered selections back in the lists and applies them through the same path as a
    // player's choice.
    void Revert() {
        const uint32_t resolution = Child(DLG_OPTGFX_RESOLUTION);
        const uint32_t entry = FrameGetUserData(resolution);
        CtlDropListSetSelection(resolution, entry);
        // Has to come before the refresh index is restored, because rebuilding the list selects
        // its first item.
        BuildRefreshList(entry);
        for (uint32_t code : {DLG_OPTGFX_REFRESH, DLG_OPTGFX_MULTISAMPLE})
            CtlDropListSetSelection(Child(code), FrameGetUserData(Child(code)));
        // Filled by ApplyDisplay but not looked at: going back to what stood before opens no
        // further countdown.
        bool needsConfirmation = false;
        if (!ApplyDisplay(&needsConfirmation)) {
            // If the device refuses even the earlier settings there is nothing left to fall back
            // on, so the program ends after the alert.
            AlertShowFatal(ConstTxtEmbGet(EMB_DISPLAY_FAILED), PAGE_DISPLAY_FAILED);
            EventQuit();
            return;
        }
        ShowNotice();
    }
    void AskConfirmation() {
        // A second change made while a countdown runs replaces it, so the player has the full time
        // for the new one.
        if (const uint32_t old = Child(DLG_OPTGFX_COUNTDOWN))
            FrameDestroy(old);
        const uint32_t dialog =
            FrameCreate(m_frameId, COUNTDOWN_STYLES, DLG_OPTGFX_COUNTDOWN, DlgTimeoutProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_CONFIRM)), nullptr);
        if (!dialog || !FrameIsValid(dialog))
            return;
        FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(GRAPHICS_TEXT_REVERT), nullptr);
        FrameSendMsg(dialog, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_KEEP), nullptr);
        // Running out of time reaches the page as button 4, the same notice as pressing the revert
        // button.
        DlgTimeoutStart(dialog, DLG_OPTGFX_CONFIRM_SECONDS);
    }
    void ShowNotice() {
        if (const uint32_t old = Child(DLG_OPTGFX_NOTICE))
            FrameDestroy(old);
        const char16_t* body = TextEncode(TEXT_REFUSED);
        // What is passed is the address of the local pointer, so the dialog has to read it while
        // it is being created. The countdown above gets the text pointer itself.
        const uint32_t dialog =
            FrameCreate(m_frameId, NOTICE_STYLES, DLG_OPTGFX_NOTICE, UiCtlMsgDlgProc,
                        reinterpret_cast<uintptr_t>(&body), nullptr);
        if (dialog && FrameIsValid(dialog))
            FrameSendMsg(dialog, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
    }

    void OnChildNotify(const FrameNotifyMsg& n) {
        RelayoutOnLabelSize(n, GRAPHICS_CODE_LAST_LABEL);
        switch (n.childCode) {
        case DLG_OPTGFX_RESOLUTION:
            if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                // The rates must belong to the new size before ApplyDisplay indexes them. This
                // also selects the lowest rate, so moving from 1280 x 1024 to 1024 x 768 with 60,
                // 60 and 75 starts at 60.
                BuildRefreshList(CtlDropListGetSelection(Child(DLG_OPTGFX_RESOLUTION)));
                OnDisplayChoice();
            }
            return;
        case DLG_OPTGFX_REFRESH:
        case DLG_OPTGFX_MULTISAMPLE:
            if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                OnDisplayChoice();
            return;
        case DLG_OPTGFX_SCALE:
            if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                const int32_t scale = int32_t(IDlgOptionsSelectedValue(Child(DLG_OPTGFX_SCALE)));
                FrameSetUiScale(scale);
                PrefSetEnum(PREF_ENUM_UI_SCALE, scale);
            }
            return;
        case DLG_OPTGFX_QUALITY:
            if (n.notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                // The position comes from the message and is used as an index into PRESETS, so it
                // is held within 0 to DLG_OPTGFX_QUALITY_MAX first.
                const int32_t position =
                    IDlgOptionsClamp(int32_t(n.param1), {0, DLG_OPTGFX_QUALITY_MAX});
                ApplyPreset(PRESETS[position]);
                // The advanced panel shows the same settings in its own controls and must read
                // them again after a preset.
                FrameSendMsg(Child(DLG_OPTGFX_ADVANCED), DLG_OPTADV_MSG_SYNC, nullptr, nullptr);
            }
            return;
        case DLG_OPTGFX_ADVANCED:
            // A single setting changed in the panel may fit another preset, so the slider is
            // worked out afresh.
            if (n.notifyId == DLG_OPTADV_NOTIFY_APPLIED)
                Synchronise();
            return;
        case DLG_OPTGFX_COUNTDOWN:
            // Button 6 keeps the change, and only now do the new selections become the ones to go
            // back to.
            if (n.notifyId == DLG_MSG_NOTIFY_BTN6)
                Remember();
            else if (n.notifyId == DLG_MSG_NOTIFY_BTN4)
                Revert();
            return;
        default:
            return;
        }
    }

    // Item index for each multisample level, with 0 for a level the device does not offer.
    uint32_t m_multisampleMap[MULTISAMPLE_LEVELS] = {};
    // The rates of all entries end to end; DisplayEntry says which slice belongs to which.
    std::vector<uint32_t> m_rates;
    std::vector<DisplayEntry> m_entries;
};

} // namespace

uint32_t DlgOptGraphicsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GraphicsPage>(hdr, arg, out);
}
