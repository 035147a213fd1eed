// The advanced graphics panel: each quality the preset sets together, the frame-rate limit,
// gamma, vertical sync and a few switches, applied and stored as soon as a control changes.
// The shader, texture, vertical-sync and gamma settings reach the device only when their own
// control changed (the changed bits), never with an unrelated change.
#include <algorithm>
#include <cmath>

#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/dlgconst.h"
#include "hv/ui/dialog/dlgoptint.h"

namespace {

constexpr uint32_t ADVANCED_CODE_HEADER = 0;
constexpr uint32_t CODE_LAST_LABEL = 14; // notifications of codes below 15 relayout
constexpr uint32_t ADVANCED_LABEL_STYLE = 0x20000;
constexpr uint32_t ADVANCED_CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr uint32_t ADVANCED_BUTTON_STYLE = 0x220000;
constexpr uint32_t SMALL_TEXT_STYLE = 3;
constexpr float LABEL_PAD = 25;
constexpr float LABEL_WIDTH_MAX = 300;
constexpr uint32_t DEVICE_KIND_D3D9 = 1;
constexpr uint32_t TEXT_INTERFACE = 1370; // {interface name}
constexpr uint32_t TEXT_INTERFACE_D3D9 = 1372;
// The highest value in the frame-rate row of LISTS; the two must change together, or a stored
// limit could match no item.
constexpr uint32_t FPS_LIMIT_MAX = 3;

// Settings without a bit here are written on every Apply. CHANGED_ALL is for AutoDetect, which
// sets many controls and then applies once.
enum : uint32_t {
    CHANGED_GAMMA = 1,
    CHANGED_SHADER = 2,
    CHANGED_TEXTURE = 4,
    CHANGED_VSYNC = 8,
    CHANGED_ALL = 0xFFFFFFFF,
};

// The value is what the setting stores, not the item's place in the list: the texture row runs 2,
// 1, 0 from top to bottom.
struct ListItem {
    uint32_t text;
    uint32_t value;
};
// A label and the control beside it. The items array has a fixed size of five, so itemCount says
// how many are real; a sixth choice needs a larger array. The gamma row has none because its
// control is a slider.
struct ListRow {
    uint32_t labelCode;
    const char16_t* labelName;
    uint32_t labelText;
    uint32_t code;
    const char16_t* name;
    ListItem items[5];
    uint32_t itemCount;
};
// clang-format off
const ListRow LISTS[] = {
    {1, u"TxtTerrainQlty", 1388, DLG_OPTADV_TERRAIN, u"CboTerrainQlty", {{1389, 1}, {1390, 2}, {1391, 3}}, 3},
    {2, u"TxtReflectQlty", 1383, DLG_OPTADV_REFLECTIONS, u"CboReflectQlty", {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}}, 4},
    {3, u"TxtTextureQlty", 1406, DLG_OPTADV_TEXTURE, u"CboTextureQlty", {{1407, 2}, {1408, 1}, {1409, 0}}, 3},
    {4, u"TxtShadowQlty", 1400, DLG_OPTADV_SHADOWS, u"CboShadowQlty", {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}}, 5},
    {5, u"TxtShaderQlty", 44168, DLG_OPTADV_SHADER, u"CboShaderQlty", {{44169, 1}, {44170, 2}, {44171, 3}}, 3},
    {6, u"TxtFps", 78865, DLG_OPTADV_FPS, u"CboFpsLimit", {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}}, 4},
    {7, u"TxtGamma", 1368, DLG_OPTADV_GAMMA, u"SliderGamma", {}, 0},
};
struct CheckRow {
    uint32_t code;
    const char16_t* name;
    uint32_t text;
};
// Sets which check boxes are created, while CHECK_ORDER sets where they are placed. A new box
// needs an entry in both, and a case in OnChildNotify, Synchronise and Apply.
const CheckRow CHECKS[] = {
    {DLG_OPTADV_FORCE_FILTERING, u"ChkForceFiltering", 73189},
    {DLG_OPTADV_POST_PROCESS, u"ChkPostProcess", 1365},
    {DLG_OPTADV_VSYNC, u"ChkVsync", 1369},
    {DLG_OPTADV_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122},
    {DLG_OPTADV_NO_LOD, u"ChkNoLod", 78869},
};
// clang-format on
const uint32_t CHECK_ORDER[] = {
    DLG_OPTADV_VSYNC,  DLG_OPTADV_POST_PROCESS,      DLG_OPTADV_FORCE_FILTERING,
    DLG_OPTADV_NO_LOD, DLG_OPTADV_PLAYER_RESOLUTION, DLG_OPTADV_AUTO_DETECT};

uint32_t AdvancedMetric(uint32_t metric) {
    return GrDeviceGetMetric(nullptr, metric);
}

// Writes the value for windowed and full-screen mode alike, so the player's choice does not depend
// on the mode in use when it was made.
void SetBothModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// The controls themselves hold the panel's state. Synchronise copies the settings into them; a
// change notification marks its bit, if it has one, and Apply copies the controls back to the
// engine and the preferences. Apply writes more than the control that changed, so the controls
// must match the settings before it runs, or an unrelated change would overwrite a setting with a
// stale value.
class AdvancedPanel : public IDlgOptionsPage {
public:
    // Creates all children before enabling or filling any, since the later steps look them up by
    // code. Synchronise must also follow the post-processing test, whose result it reads.
    void OnCreate(uintptr_t) {
        const uint32_t header =
            IDlgOptionsLabel(m_frameId, 0, ADVANCED_CODE_HEADER, 1366, u"TxtHeader");
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        for (const ListRow& row : LISTS)
            CreateRow(row);
        for (const CheckRow& row : CHECKS)
            IDlgOptionsCheck(m_frameId, ADVANCED_CHECK_STYLE, row.code, row.text, row.name);
        // The button is made here and not through CHECKS because it has its own style and carries
        // no setting: a click only starts AutoDetect.
        IDlgOptionsCheck(m_frameId, ADVANCED_BUTTON_STYLE, DLG_OPTADV_AUTO_DETECT, 1367,
                         u"BtnAutoDetect");
        // The interface line exists only for this device kind, so BuildLayout has to look for the
        // child before placing it.
        if (GrDeviceGetKind() == DEVICE_KIND_D3D9) {
            const char16_t* text[1] = {TextEncodeParams(TEXT_INTERFACE, TEXT_PARAM_CODED1,
                                                        TextEncode(TEXT_INTERFACE_D3D9), 0u)};
            const uint32_t id = FrameCreate(m_frameId, 0, DLG_OPTADV_INTERFACE, CtlTextProc,
                                            reinterpret_cast<uintptr_t>(text), u"TxtInterface");
            FrameSetTextStyle(id, SMALL_TEXT_STYLE);
        }
        // A non-zero frame-rate parameter locks the list. Synchronise still fills it from the
        // stored preference, so a later Apply writes that same choice back.
        if (ParamGetValue(PARAM_VALUE_FPS))
            FrameEnable(Child(DLG_OPTADV_FPS), 0);
        // Only a device that can run post-processing lets the player switch it here.
        m_postProcessControl = PostProcIsSupported();
        FrameEnable(Child(DLG_OPTADV_POST_PROCESS), m_postProcessControl ? 1 : 0);
        Synchronise();
        // A new font changes the labels' natural widths, from which BuildLayout derives the label
        // column. OnDestroy undoes this registration.
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void OnDestroy() { FrameUnregisterMsg(m_frameId, FRAME_MSG_FONT_SET); }
    // Gives every row the same label width so that the controls line up: the widest label plus
    // LABEL_PAD, but at most LABEL_WIDTH_MAX. A widest label of 180 gives 205; one of 290 would
    // give 315 and is cut to 300.
    void BuildLayout(Ui::CLayout* layout) override {
        using L = Ui::CLayout;
        float labelWidth = 0;
        for (const ListRow& row : LISTS)
            labelWidth = std::max(labelWidth, FrameGetNaturalSize(Child(row.labelCode)).x);
        labelWidth = std::min(labelWidth + LABEL_PAD, LABEL_WIDTH_MAX);
        layout->BeginColumn(L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddSpace(3, L::PLACE_LEFT, L::PLACE_TOP);
        layout->AddFrame(ADVANCED_CODE_HEADER, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->BeginColumn(L::PLACE_FILL, L::PLACE_TOP, true)->SetMargins(5, 5, 5, 5);
        for (const ListRow& row : LISTS) {
            layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
            layout->AddFrame(row.labelCode, L::PLACE_LEFT, L::PLACE_CENTER, true)
                ->SetDims({labelWidth, 0}, L::DIMS_FIXED);
            layout->AddFrame(row.code, L::PLACE_FILL, L::PLACE_TOP, true);
            layout->End();
        }
        for (uint32_t code : CHECK_ORDER) {
            layout->AddFrame(code, L::PLACE_LEFT, L::PLACE_TOP, true);
            layout->AddSpace(3, L::PLACE_LEFT, L::PLACE_TOP);
        }
        if (Child(DLG_OPTADV_INTERFACE))
            layout->AddFrame(DLG_OPTADV_INTERFACE, L::PLACE_LEFT, L::PLACE_TOP, true);
        // Closes the inner column with the margins, then the outer one; each row was already
        // closed inside its loop.
        layout->End();
        layout->End();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        // Lets the options code refresh the controls after settings changed elsewhere; this path
        // fills them without calling Apply.
        case DLG_OPTADV_MSG_SYNC:
            Synchronise();
            return true;
        case FRAME_MSG_TIMER:
            OnRelayoutTimer(arg);
            return true;
        case FRAME_MSG_FONT_SET:
            Relayout();
            return false;
        default:
            return false;
        }
    }

private:
    uint32_t Value(uint32_t code) const { return IDlgOptionsSelectedValue(Child(code)); }
    bool Checked(uint32_t code) const { return CtlBtnIsChecked(Child(code)) != 0; }
    void Check(uint32_t code, bool checked) { CtlBtnSetChecked(Child(code), checked ? 1 : 0); }

    // Builds one row of LISTS. The gamma row ends early with a slider; the other rows get a drop
    // list filled in table order. Selecting the first item is only a starting state, which
    // Synchronise replaces with the current setting.
    void CreateRow(const ListRow& row) {
        const uint32_t label = IDlgOptionsLabel(m_frameId, ADVANCED_LABEL_STYLE, row.labelCode,
                                                row.labelText, row.labelName);
        CtlTextSetColor(label, &LABEL_COLOR);
        if (row.code == DLG_OPTADV_GAMMA) {
            IDlgOptionsSlider(m_frameId, 0, row.code, {0, DLG_OPTADV_GAMMA_MAX}, row.name);
            return;
        }
        const uint32_t list = FrameCreate(m_frameId, 0, row.code, UiCtlDropListProc, 0, row.name);
        for (uint32_t i = 0; i < row.itemCount; ++i)
            CtlDropListAddItem(list, TextEncode(row.items[i].text), row.items[i].value);
        CtlDropListSetSelection(list, 0);
    }

    // Each value is read from where it takes effect: the device, the agent view, the map or
    // post-processing. The frame-rate limit, player resolution and level-of-detail switch come
    // from the preferences. No changed bit is set here, because showing a setting is not a change
    // to it.
    void Synchronise() {
        // The cast comes before the minimum, so a negative stored value becomes a huge unsigned
        // one and is also cut to 3, which keeps the selection on an existing item.
        IDlgOptionsSelectValue(Child(DLG_OPTADV_FPS),
                               std::min(uint32_t(PrefGetEnum(PREF_ENUM_FPS_LIMIT)), FPS_LIMIT_MAX));
        IDlgOptionsSelectValue(Child(DLG_OPTADV_SHADER), AdvancedMetric(GR_METRIC_DETAIL));
        IDlgOptionsSelectValue(Child(DLG_OPTADV_SHADOWS), AvGetPref(AV_PREF_SHADOW_QUALITY));
        IDlgOptionsSelectValue(Child(DLG_OPTADV_TERRAIN), MapGetPref(MAP_PREF_TERRAIN_QUALITY));
        IDlgOptionsSelectValue(Child(DLG_OPTADV_REFLECTIONS), MapGetPref(MAP_PREF_REFLECTIONS));
        IDlgOptionsSelectValue(Child(DLG_OPTADV_TEXTURE), AdvancedMetric(GR_METRIC_TEX_LOD));
        Check(DLG_OPTADV_FORCE_FILTERING, AdvancedMetric(GR_METRIC_TEX_FILTER) != 0);
        // Without support the box is shown clear, whatever post-processing itself reports.
        Check(DLG_OPTADV_POST_PROCESS, m_postProcessControl && PostProcIsActive());
        Check(DLG_OPTADV_PLAYER_RESOLUTION, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0);
        // The device's gamma comes from a preference file: the slider takes only its range.
        CtlSliderSetValue(Child(DLG_OPTADV_GAMMA),
                          DlgOptGammaToPosition(
                              GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA)));
        Check(DLG_OPTADV_VSYNC, AdvancedMetric(GR_METRIC_VSYNC) != 0);
        Check(DLG_OPTADV_NO_LOD, PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
    }

    // Puts the recommended values into the controls and applies them in one go. Vertical sync,
    // player resolution, level of detail and gamma get fixed values instead of recommended ones.
    // The shader and frame-rate lists are left as they are, though Apply writes their current
    // choices again.
    void AutoDetect() {
        PrefRecommendedGraphics recommended = {};
        PrefAutoDetect(true, &recommended);
        const uint32_t* field = recommended.field;
        IDlgOptionsSelectValue(Child(DLG_OPTADV_REFLECTIONS), field[PREF_GRAPHICS_REFLECTIONS]);
        IDlgOptionsSelectValue(Child(DLG_OPTADV_SHADOWS), field[PREF_GRAPHICS_SHADOW_QUALITY]);
        IDlgOptionsSelectValue(Child(DLG_OPTADV_TERRAIN), field[PREF_GRAPHICS_TERRAIN_QUALITY]);
        IDlgOptionsSelectValue(Child(DLG_OPTADV_TEXTURE), field[PREF_GRAPHICS_TEXTURE_LOD]);
        Check(DLG_OPTADV_FORCE_FILTERING, field[PREF_GRAPHICS_CHECK_BOX] != 0);
        Check(DLG_OPTADV_POST_PROCESS, field[PREF_GRAPHICS_POST_PROCESS] != 0);
        Check(DLG_OPTADV_VSYNC, true);
        Check(DLG_OPTADV_PLAYER_RESOLUTION, false);
        Check(DLG_OPTADV_NO_LOD, false);
        CtlSliderSetValue(Child(DLG_OPTADV_GAMMA), DLG_OPTADV_GAMMA_ONE);
        // Must be set before Apply, which would otherwise skip the texture, vertical-sync and
        // gamma values just placed in the controls.
        m_changed = CHANGED_ALL;
        Apply();
    }

    // Copies the controls to the running engine and to the preferences, so a choice works at once
    // and is also stored. Settings without a changed bit are written each time, even if they are
    // the same as before.
    void Apply() {
        PrefSetEnum(PREF_ENUM_FPS_LIMIT, int32_t(Value(DLG_OPTADV_FPS)));
        // Called after the preference is stored, so a listener that reads it gets the new limit.
        // Both the services and this callback may be absent.
        if (IDlgOptionsServices() && IDlgOptionsServices()->frameRateChanged)
            IDlgOptionsServices()->frameRateChanged();
        if (m_changed & CHANGED_SHADER) {
            SetBothModes(GR_METRIC_DETAIL, Value(DLG_OPTADV_SHADER));
            PrefSetEnum(PREF_ENUM_SHADER_QUALITY, int32_t(Value(DLG_OPTADV_SHADER)));
        }
        AvSetPref(AV_PREF_SHADOW_QUALITY, Value(DLG_OPTADV_SHADOWS));
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(Value(DLG_OPTADV_SHADOWS)));
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, Value(DLG_OPTADV_TERRAIN));
        PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(Value(DLG_OPTADV_TERRAIN)));
        MapSetPref(MAP_PREF_REFLECTIONS, Value(DLG_OPTADV_REFLECTIONS));
        PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(Value(DLG_OPTADV_REFLECTIONS)));
        MapSetPref(MAP_PREF_NO_LOD, Checked(DLG_OPTADV_NO_LOD) ? 1 : 0);
        PrefSetFlag(PREF_FLAG_NO_LOD, Checked(DLG_OPTADV_NO_LOD) ? 1 : 0);
        if (m_changed & CHANGED_TEXTURE) {
            SetBothModes(GR_METRIC_TEX_LOD, Value(DLG_OPTADV_TEXTURE));
            PrefSetValue(PREF_VALUE_TEXTURE_LOD, Value(DLG_OPTADV_TEXTURE));
        }
        const uint32_t filtering = Checked(DLG_OPTADV_FORCE_FILTERING) ? 1 : 0;
        SetBothModes(GR_METRIC_TEX_FILTER, filtering);
        PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
        ApplyPostProcess();
        // Has to follow the three MapSetPref calls above, so that it works from the new terrain,
        // reflection and level-of-detail values.
        MapApplyTerrainPrefs();
        if (m_changed & CHANGED_VSYNC) {
            SetBothModes(GR_METRIC_VSYNC, Checked(DLG_OPTADV_VSYNC) ? 1 : 0);
            PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, Checked(DLG_OPTADV_VSYNC) ? 1 : 0);
        }
        // The bit matters because the slider is coarser than the stored gamma. A gamma of 65536
        // shows as position 166, which converts back to 65404, so writing it on every Apply would
        // shift the gamma when some other control changed.
        if (m_changed & CHANGED_GAMMA) {
            const uint32_t gamma =
                DlgOptPositionToGamma(CtlSliderGetValue(Child(DLG_OPTADV_GAMMA)));
            SetBothModes(GR_METRIC_GAMMA, gamma);
            PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
        }
        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, Checked(DLG_OPTADV_PLAYER_RESOLUTION) ? 1 : 0);
        // Cleared before the notification goes out, so a handler that leads back into Apply does
        // not repeat these changes.
        m_changed = 0;
        FrameNotify(m_frameId, DLG_OPTADV_NOTIFY_APPLIED, 0, 0);
    }
    void ApplyPostProcess() {
        // On a device without support the box is disabled and clear; returning here keeps that
        // empty box from being applied as the player's choice.
        if (!m_postProcessControl)
            return;
        IDlgOptionsSetPostProcess(Checked(DLG_OPTADV_POST_PROCESS));
    }

    // Runs the label-size check first for every notification, then acts by child code. Each group
    // reacts only to its own kind of change and ignores the rest, and the four settings with a
    // changed bit set it before calling Apply, which reads and clears it. Codes not listed, such
    // as the labels', end at the default.
    void OnChildNotify(const FrameNotifyMsg& n) {
        RelayoutOnLabelSize(n, CODE_LAST_LABEL);
        switch (n.childCode) {
        case DLG_OPTADV_AUTO_DETECT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICK)
                AutoDetect();
            return;
        case DLG_OPTADV_TERRAIN:
        case DLG_OPTADV_REFLECTIONS:
        case DLG_OPTADV_SHADOWS:
        case DLG_OPTADV_FPS:
        case DLG_OPTADV_TEXTURE:
        case DLG_OPTADV_SHADER:
            if (n.notifyId != CTL_DROPLIST_NOTIFY_CHANGED)
                return;
            if (n.childCode == DLG_OPTADV_TEXTURE)
                m_changed |= CHANGED_TEXTURE;
            else if (n.childCode == DLG_OPTADV_SHADER)
                m_changed |= CHANGED_SHADER;
            Apply();
            return;
        case DLG_OPTADV_GAMMA:
            if (n.notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                m_changed |= CHANGED_GAMMA;
                Apply();
            }
            return;
        case DLG_OPTADV_FORCE_FILTERING:
        case DLG_OPTADV_POST_PROCESS:
        case DLG_OPTADV_VSYNC:
        case DLG_OPTADV_PLAYER_RESOLUTION:
        case DLG_OPTADV_NO_LOD:
            // A check box reports its two states with separate notifications, and both count as a
            // change.
            if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED)
                return;
            if (n.childCode == DLG_OPTADV_VSYNC)
                m_changed |= CHANGED_VSYNC;
            Apply();
            return;
        default:
            return;
        }
    }

    // Found once in OnCreate and not updated later; Synchronise and ApplyPostProcess both depend
    // on it.
    bool m_postProcessControl = false;
    // CHANGED_ bits gathered since the last Apply, which resets them to 0.
    uint32_t m_changed = 0;
};

// Gamma is stored as fixed point with 16 fraction bits, so 65536 stands for 1.0.
constexpr double GAMMA_ONE = 65536.0;
constexpr double GAMMA_LOW = 0.5;  // slider position 0
constexpr double GAMMA_SPAN = 3.0; // from position 0 to 1000

} // namespace

// A gamma of 0 counts as 1.0. The position is rounded down: 65536 is 1.0, and (1.0 - 0.5) / 3.0 x
// 1000 = 166.67 gives 166. Clamping covers stored values outside the slider's range, so anything
// below 0.5 shows as 0 and anything above 3.5 as 1000.
int32_t DlgOptGammaToPosition(uint32_t gamma) {
    const double value = gamma ? gamma / GAMMA_ONE : 1.0;
    const double position = std::floor((value - GAMMA_LOW) / GAMMA_SPAN * DLG_OPTADV_GAMMA_MAX);
    return int32_t(std::clamp(position, 0.0, double(DLG_OPTADV_GAMMA_MAX)));
}

// The inverse mapping, also rounded down, so a trip through both functions need not return the
// exact number. Position 0 gives 32768 (0.5), 500 gives 131072 (2.0) and 1000 gives 229376 (3.5);
// positions outside the range are clamped first. Holding p as a double keeps the division from
// truncating to 0.
uint32_t DlgOptPositionToGamma(int32_t position) {
    const double p = std::clamp(position, 0, DLG_OPTADV_GAMMA_MAX);
    return uint32_t(std::floor((p / DLG_OPTADV_GAMMA_MAX * GAMMA_SPAN + GAMMA_LOW) * GAMMA_ONE));
}

uint32_t DlgOptGraphicsAdvancedProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AdvancedPanel>(hdr, arg, out);
}
