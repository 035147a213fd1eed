// The sound page of the options dialog: master and kind volumes, mixing quality and the device
// switches. The sound layer holds every setting; the page only shows it and sends each change
// at once, volumes while the thumb moves. The page keeps nothing of its own.
#include <iterator>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/dlgconst.h"
#include "hv/ui/dialog/dlgoptint.h"

namespace {

constexpr uint32_t LABEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t SLIDER_STYLE = 0x300;
constexpr uint32_t SOUND_CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX | 0x300;
constexpr uint32_t SOUND_BUTTON_STYLE = 0x220300;
constexpr uint32_t SOUND_CODE_HEADER = 0;
constexpr uint32_t CODE_QUALITY_LABEL = 14;
constexpr uint32_t CODE_QUALITY_LOW = 15;
constexpr uint32_t CODE_QUALITY_HIGH = 16;
constexpr int32_t VOLUME_MAX = 100;
constexpr int32_t QUALITY_MAX = 4;
// Marks the master row, which has no sound kind and so takes its own path in OnVolume, Reset and
// Synchronise.
constexpr unsigned NO_KIND = ~0u;

// The master slider, then the kinds in their order down the page.
struct VolumeRow {
    // Label and slider codes come in pairs, so the code just below each slider must stay free for
    // its label.
    uint32_t code; // the slider; its label is the code before
    uint32_t text;
    unsigned kind; // sound kind; NO_KIND for the master volume
    // The preference that stores this volume as a whole percentage from 0 to 100.
    unsigned pref;
};
// One table drives creation, layout, refresh and notifications, so a new volume needs just a row
// here. The row order is the order on the page.
constexpr VolumeRow VOLUMES[] = {
    {DLG_OPTSND_MASTER, 78870, NO_KIND, PREF_VALUE_VOL_MASTER},
    {DLG_OPTSND_MUSIC, 1413, SND_TYPE_MUSIC, PREF_VALUE_VOL_MUSIC},
    {DLG_OPTSND_BACKGROUND, 1411, 0, PREF_VALUE_VOL_BACKGROUND},
    {DLG_OPTSND_EFFECTS, 1412, 1, PREF_VALUE_VOL_EFFECT},
    {DLG_OPTSND_DIALOG, 38705, 4, PREF_VALUE_VOL_DIALOG},
    {DLG_OPTSND_INTERFACE, 38706, SND_TYPE_INTERFACE, PREF_VALUE_VOL_UI},
};

// Device kinds (the sound layer's SND_DEVICE_* numbers) and their names.
constexpr uint32_t DEVICE_NAMES[] = {83471, 83472, 83473, 83474, 83475};

// The music status indicator: image index and tooltip by service state 1-3.
struct MusicStatusRow {
    uint32_t image;
    uint32_t tip;
};
// Indexed by state minus one: state 1 shows image 1 with tip 481, state 3 shows image 0 with tip
// 483.
constexpr MusicStatusRow MUSIC_STATUS[] = {{1, 481}, {3, 482}, {0, 483}};
constexpr uint32_t MUSIC_STATUS_FORMAT = 17;
constexpr uint32_t MUSIC_STATUS_IMAGES = 4;

bool DeviceHas3dVoices() {
    return SndDeviceHas3dVoices();
}
bool DeviceHasEax() {
    return SndDeviceHasEax();
}
unsigned DeviceKind() {
    return SndGetDeviceKind();
}
int32_t MusicState() {
    return SndGetMusicServiceState();
}
// The default set of queries on the device and the music service. The page reaches these four
// through Source(), so DlgOptSoundSetSource can put others in their place; all other settings go
// straight to the sound layer.
const DlgOptSoundSource SOUND_LAYER = {DeviceHas3dVoices, DeviceHasEax, DeviceKind, MusicState};

// Returns a reference to the pointer itself, which lets DlgOptSoundSetSource replace it. It starts
// out at the real sound layer.
const DlgOptSoundSource*& SourceSlot() {
    static const DlgOptSoundSource* s_source = &SOUND_LAYER;
    return s_source;
}
const DlgOptSoundSource& Source() {
    return *SourceSlot();
}

uint32_t Percent(float volume) {
    return uint32_t(volume * VOLUME_MAX);
}

class SoundPage : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetTextStyle(
            IDlgOptionsLabel(m_frameId, LABEL_STYLE, SOUND_CODE_HEADER, 1410, nullptr),
            HEADER_TEXT_STYLE);
        // Codes come from the table, so the label gets the slider's code less one, as BuildLayout
        // expects.
        for (const VolumeRow& row : VOLUMES) {
            IDlgOptionsLabel(m_frameId, LABEL_STYLE, row.code - 1, row.text, nullptr);
            IDlgOptionsSlider(m_frameId, SLIDER_STYLE, row.code, {0, VOLUME_MAX}, nullptr);
        }
        IDlgOptionsCheck(m_frameId, SOUND_CHECK_STYLE, DLG_OPTSND_MUTE_UNFOCUSED, 50543, nullptr);
        IDlgOptionsLabel(m_frameId, LABEL_STYLE, CODE_QUALITY_LABEL, 1414, nullptr);
        IDlgOptionsLabel(m_frameId, LABEL_STYLE, CODE_QUALITY_LOW, 50541, nullptr);
        IDlgOptionsLabel(m_frameId, LABEL_STYLE, CODE_QUALITY_HIGH, 50542, nullptr);
        IDlgOptionsSlider(m_frameId, SLIDER_STYLE, DLG_OPTSND_QUALITY, {0, QUALITY_MAX}, nullptr);
        IDlgOptionsCheck(m_frameId, SOUND_CHECK_STYLE, DLG_OPTSND_HARDWARE_3D, 38707, nullptr);
        IDlgOptionsCheck(m_frameId, SOUND_CHECK_STYLE, DLG_OPTSND_EAX, 38708, nullptr);
        IDlgOptionsCheck(m_frameId, SOUND_CHECK_STYLE, DLG_OPTSND_OPTIMIZE_STEREO, 83476, nullptr);
        const unsigned kind = Source().deviceKind();
        // A device kind beyond the table falls back to the first name, so an unknown number cannot
        // index past the end.
        const uint32_t name = kind < std::size(DEVICE_NAMES) ? DEVICE_NAMES[kind] : DEVICE_NAMES[0];
        // The text control takes its initial text through a one-element array of pointers. The
        // name is read once here, so a later device change does not alter it on an open page.
        const char16_t* device[1] = {
            TextEncodeParams(DLG_OPTSND_TEXT_DEVICE, TEXT_PARAM_CODED1, TextEncode(name), 0u)};
        FrameCreate(m_frameId, LABEL_STYLE, DLG_OPTSND_DEVICE, CtlTextProc,
                    reinterpret_cast<uintptr_t>(device), nullptr);
        IDlgOptionsCheck(m_frameId, SOUND_BUTTON_STYLE, DLG_OPTSND_RESET, 22, nullptr);
        FrameCreate(m_frameId, 0, DLG_OPTSND_MUSIC_STATUS, DlgOptSoundMusicStatus, 0,
                    u"ArtistryStatus");
        // Comes last because it sets a value or state on most of the children created above.
        Synchronise();
    }
    void BuildLayout(Ui::CLayout* layout) override {
        using L = Ui::CLayout;
        // The controls are refreshed with every layout too, which picks up settings changed
        // elsewhere since the page was created.
        Synchronise();
        const float h = FrameGetFontHeight(m_frameId) / 2;
        // Adds one frame that fills the width of the column, for the controls that stand on a line
        // of their own.
        auto line = [layout](uint32_t code) {
            layout->AddFrame(code, L::PLACE_FILL, L::PLACE_TOP, true);
        };
        // Every Begin needs its End: this column encloses three rows, and the last End below
        // closes the column.
        layout->BeginColumn(L::PLACE_LEFT, L::PLACE_TOP, true);
        line(SOUND_CODE_HEADER);
        for (const VolumeRow& row : VOLUMES) {
            layout->AddSpace(h, L::PLACE_LEFT, L::PLACE_TOP);
            line(row.code - 1);
            line(row.code);
        }
        layout->AddSpace(h, L::PLACE_LEFT, L::PLACE_TOP);
        line(DLG_OPTSND_MUTE_UNFOCUSED);
        layout->AddSpace(h, L::PLACE_LEFT, L::PLACE_TOP);
        line(CODE_QUALITY_LABEL);
        // The low and high captions sit at the two ends of one row, right above the slider they
        // describe.
        layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
        layout->AddFrame(CODE_QUALITY_LOW, L::PLACE_LEFT, L::PLACE_TOP, false);
        layout->AddFrame(CODE_QUALITY_HIGH, L::PLACE_RIGHT, L::PLACE_TOP, true);
        layout->End();
        line(DLG_OPTSND_QUALITY);
        layout->AddSpace(h, L::PLACE_LEFT, L::PLACE_TOP);
        line(DLG_OPTSND_HARDWARE_3D);
        layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
        // The indent sets the EAX box under the hardware 3-D box it depends on.
        layout->AddSpace(20, L::PLACE_LEFT, L::PLACE_TOP);
        layout->AddFrame(DLG_OPTSND_EAX, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->End();
        layout->AddSpace(h, L::PLACE_LEFT, L::PLACE_TOP);
        layout->AddFrame(DLG_OPTSND_OPTIMIZE_STEREO, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddSpace(h, L::PLACE_LEFT, L::PLACE_TOP);
        layout->AddFrame(DLG_OPTSND_DEVICE, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->BeginRow(L::PLACE_CENTER, L::PLACE_TOP, true);
        layout->AddFrame(DLG_OPTSND_RESET, L::PLACE_LEFT, L::PLACE_CENTER, true);
        layout->AddFrame(DLG_OPTSND_MUSIC_STATUS, L::PLACE_LEFT, L::PLACE_CENTER, true);
        layout->End();
        layout->End();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        return false;
    }

private:
    void Check(uint32_t code, bool checked) { CtlBtnSetChecked(Child(code), checked ? 1 : 0); }

    // Copies the current settings into the controls. It runs after creation, on each layout and
    // after Reset, and changes no setting by itself.
    void Synchronise() {
        for (const VolumeRow& row : VOLUMES) {
            // The master volume is read from the preferences, the kinds from the sound layer. Both
            // are clamped to 0 to 100 before they reach a slider.
            const uint32_t shown =
                row.kind == NO_KIND ? PrefGetValue(row.pref) : Percent(SndGetVolume(row.kind));
            CtlSliderSetValue(Child(row.code), IDlgOptionsClamp(shown, {0, VOLUME_MAX}));
        }
        // The box has the opposite sense of the setting: it is checked when sound is not kept on
        // without focus.
        Check(DLG_OPTSND_MUTE_UNFOCUSED, !SndGetGlobalFocus());
        CtlSliderSetValue(Child(DLG_OPTSND_QUALITY),
                          IDlgOptionsClamp(SndGetQuality(), {0, QUALITY_MAX}));
        // The box is enabled by what the device can do, and checked only if the setting is on as
        // well. A stored setting on a device without 3-D voices thus shows as a grey, empty box.
        const bool has3d = Source().has3dVoices();
        const bool hardware = SndGetHardware3d() != 0;
        FrameEnable(Child(DLG_OPTSND_HARDWARE_3D), has3d ? 1 : 0);
        Check(DLG_OPTSND_HARDWARE_3D, hardware && has3d);
        // EAX needs hardware 3-D on and a device that has it. With hardware off the box is grey
        // and empty even if SndGetEax still reports it on.
        const bool eaxOffered = hardware && Source().hasEax();
        FrameEnable(Child(DLG_OPTSND_EAX), eaxOffered ? 1 : 0);
        Check(DLG_OPTSND_EAX, eaxOffered && SndGetEax());
        FrameEnable(Child(DLG_OPTSND_OPTIMIZE_STEREO), 1);
        Check(DLG_OPTSND_OPTIMIZE_STEREO, SndGetOptimizeStereo() != 0);
    }

    // Applies one slider position to the sound layer and stores it. The layer wants a fraction and
    // the preference a percentage: position 55 is sent as 0.55 and stored as 55.
    void OnVolume(const VolumeRow& row, int32_t value) {
        const int32_t percent = IDlgOptionsClamp(value, {0, VOLUME_MAX});
        // The cast to float comes before the division; in whole numbers every position below 100
        // would give 0.
        if (row.kind == NO_KIND)
            SndSetMasterVolume(float(percent) / VOLUME_MAX);
        else
            SndSetTypeVolume(row.kind, float(percent) / VOLUME_MAX);
        PrefSetValue(row.pref, uint32_t(percent));
    }
    // Updates the dependent EAX box first, then sends the switch to the sound layer and stores it.
    void OnHardware3d(bool on) {
        const uint32_t eax = Child(DLG_OPTSND_EAX);
        if (on) {
            FrameEnable(eax, Source().hasEax() ? 1 : 0);
        } else {
            // The EAX setting itself stays; only its box goes while hardware 3-D is off.
            FrameEnable(eax, 0);
            CtlBtnSetChecked(eax, 0);
        }
        SndSetHardware3d(on ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, on ? 1 : 0);
    }
    // Lets the sound layer choose the defaults, then copies them into the preferences by reading
    // them back, so no default but the master volume is written down here.
    void Reset() {
        // Must run first, since all the reads below are meant to see the reset values.
        SndResetDefaults();
        PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, uint32_t(SndGetOptimizeStereo()));
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, uint32_t(SndGetHardware3d()));
        PrefSetFlag(PREF_FLAG_SOUND_EAX, uint32_t(SndGetEax()));
        PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, uint32_t(SndGetGlobalFocus()));
        // The master volume is set by hand to full, 1.0 and 100 percent, because the loop below
        // skips the row without a kind.
        SndSetMasterVolume(1.0f);
        PrefSetValue(PREF_VALUE_VOL_MASTER, VOLUME_MAX);
        for (const VolumeRow& row : VOLUMES) {
            if (row.kind != NO_KIND)
                PrefSetValue(row.pref, Percent(SndGetVolume(row.kind)));
        }
        PrefSetValue(PREF_VALUE_SOUND_QUALITY, SndGetQuality());
        // After the stores, because the master slider takes its value from the preference written
        // above.
        Synchronise();
    }

    void OnChildNotify(const FrameNotifyMsg& n) {
        const bool checked = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
        // A checkbox can send other notifications too; the cases below act only on a change of its
        // mark, and `checked` then tells which way it went.
        const bool check = checked || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED;
        // The volume sliders are matched against the table before the switch, so they need no
        // cases of their own.
        for (const VolumeRow& row : VOLUMES) {
            if (n.childCode == row.code && n.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                return OnVolume(row, int32_t(n.param1));
        }
        switch (n.childCode) {
        case DLG_OPTSND_MUTE_UNFOCUSED:
            if (check) {
                // Inverted as in Synchronise: checking the box turns global focus off, so 0 is
                // sent and stored.
                SndSetGlobalFocus(checked ? 0 : 1);
                PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, checked ? 0 : 1);
            }
            return;
        case DLG_OPTSND_QUALITY:
            if (n.notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                // Clamped to 0 to 4 before use, so the sound layer and the preference get the same
                // valid step.
                const int32_t quality = IDlgOptionsClamp(int32_t(n.param1), {0, QUALITY_MAX});
                SndSetQuality(quality);
                PrefSetValue(PREF_VALUE_SOUND_QUALITY, uint32_t(quality));
            }
            return;
        case DLG_OPTSND_OPTIMIZE_STEREO:
            if (check) {
                SndSetOptimizeStereo(checked ? 1 : 0);
                PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, checked ? 1 : 0);
            }
            return;
        case DLG_OPTSND_HARDWARE_3D:
            if (check)
                OnHardware3d(checked);
            return;
        case DLG_OPTSND_EAX:
            if (check) {
                SndSetEax(checked ? 1 : 0);
                PrefSetFlag(PREF_FLAG_SOUND_EAX, checked ? 1 : 0);
            }
            return;
        case DLG_OPTSND_RESET:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICK)
                Reset();
            return;
        default:
            return;
        }
    }
};

// Gives the indicator its picture and tooltip from the service state at creation; later state
// changes are not followed here.
void MusicStatusCreate(uint32_t frameId) {
    const int32_t state = Source().musicState();
    // States outside 1 to 3 leave the frame without picture or tip, and the check also guards the
    // index `state - 1` below.
    if (state < 1 || state > int32_t(std::size(MUSIC_STATUS)))
        return;
    const MusicStatusRow& row = MUSIC_STATUS[state - 1];
    char16_t path[FILE_ID_PATH_CHARS] = {};
    FileIdToPath(DLG_OPTSND_ART_MUSIC_STATUS, path);
    HFrameImageList list = FrameImageListCreate(MUSIC_STATUS_FORMAT, 7, 18, {64, 64}, {128, 128},
                                                path, MUSIC_STATUS_IMAGES);
    // Without the images the indicator stays blank and gets no tooltip either.
    if (!list)
        return;
    CtlImageListSetImage(frameId, list, row.image);
    HandleClose(list); // the control keeps its own reference
    const char16_t* tip = TextEncode(row.tip);
    // The size is in bytes and includes the terminating zero: a tip of 10 characters gives (10 +
    // 1) * 2 = 22.
    FrameSetTooltip(frameId, 0, UiTipTextProc, tip,
                    uint32_t((std::char_traits<char16_t>::length(tip) + 1) * sizeof(char16_t)));
}

} // namespace

uint32_t DlgOptSoundProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SoundPage>(hdr, arg, out);
}

// The image-list control with the service's state; nothing at all for states it does not show.
uint32_t DlgOptSoundMusicStatus(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Extends the stock image-list control: the base query names it as the base, and creation adds
    // the picture once that control is set up.
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlImageListProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The base must handle creation first, because MusicStatusCreate then sets an image on the
        // finished control.
        FrameDefProc(hdr, arg, out);
        MusicStatusCreate(hdr->frameId);
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// Null goes back to the real sound layer. The pointer is kept, not the contents, so the source
// must live as long as it is in use. Set it before the page is created: the device name and the
// music state are read only then.
void DlgOptSoundSetSource(const DlgOptSoundSource* source) {
    SourceSlot() = source ? source : &SOUND_LAYER;
}
