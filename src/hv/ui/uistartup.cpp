/*
 * Brings the interface up on a graphics device and takes it down again. UiStartup keeps the login
 * record, lets UiCreateDevice find a display mode that works, asks about doubtful hardware, and
 * only then starts the frame system, installs the callbacks, fixes the languages and applies the
 * settings, since the later steps use the device and the kept record. Two file-level variables
 * remember how far a start got: s_driverHandler and s_device. UiShutdown reads them to release
 * just what was reached, and UiSetFrameRateLimit takes its display figures from s_device.
 */
#include "hv/ui/uistartup.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlg.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/sound/sndapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avmarkup.h"
#include "hv/alert/alertapi.h"
#include "hv/const/constfont.h"
#include "hv/const/constkey.h"
#include "hv/const/consttxt.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/char/uichpaidrename.h"
#include "hv/ui/char/uichrename.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlweblink.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/loading/uiloadapi.h"
#include "hv/ui/uiacctservices.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiart.h"
#include "hv/ui/uicapture.h"
#include "hv/ui/uiconst.h"
#include "hv/ui/uicontext.h"
#include "hv/ui/uidistrictcounts.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uiicon.h"
#include "hv/ui/uiint.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uimarkup.h"
#include "hv/ui/uipref.h"
#include "hv/ui/uiroot.h"
#include "platform/d3d9/d3d9.h"

namespace {

constexpr uint32_t METRIC_COLOR_BITS = 0;
constexpr uint32_t METRIC_GAMMA = 4;
constexpr uint32_t METRIC_MULTISAMPLE = 5;
// The rate asked for in full screen, written as 0 when the stored rate is not offered;
// METRIC_DISPLAY_REFRESH is the one read back for the frame-rate limit.
constexpr uint32_t METRIC_REFRESH = 8;
constexpr uint32_t METRIC_SHADER_QUALITY = 9;
constexpr uint32_t METRIC_TEX_FILTER = 12;
constexpr uint32_t METRIC_VSYNC = 15;
constexpr uint32_t METRIC_DEVICE_ID = 17;
constexpr uint32_t METRIC_VENDOR_ID = 18;
constexpr uint32_t METRIC_DISPLAY_REFRESH = 22;

constexpr uint32_t EVENT_DRIVER_FAILURE = 8;
constexpr uint32_t CAPS_WITHOUT_SHADERS =
    GR_CAPS_PIXEL_11 | GR_CAPS_VERTEX_11 | GR_CAPS_VERTEX_PROGRAMS;
constexpr uint32_t FORM_FILE = 96337;
constexpr uint32_t BULLET_ART_FILE = 192402;
constexpr uint32_t MODEL_EFFECTS_FILE = 206255;
constexpr unsigned KEY_REMAP_ENTRIES = 117;
constexpr uint32_t LANGUAGES_TRIED = 11;
constexpr uint32_t BORDERLESS_FULLSCREEN = 2;
constexpr uint32_t TEXT_STYLE_ALPHA = 0xFF000000;

constexpr unsigned EMB_WEAK_QUESTION = 56;
constexpr unsigned EMB_WEAK_HARDWARE = 57;
constexpr unsigned EMB_DRIVER_FAILURE = 58;
constexpr unsigned EMB_NO_DEVICE = 59;
constexpr unsigned PAGE_INIT_FAILURE = 1;
constexpr unsigned PAGE_UNSUPPORTED = 2;
constexpr unsigned PAGE_DRIVER_FAILURE = 6;

// Both ends belong to the range, so a single device has first equal to last.
struct DeviceRange {
    uint32_t vendor;
    uint32_t first;
    uint32_t last;
};

// Checked before the last-device preference, so a device listed here brings up the question at
// each start.
constexpr DeviceRange ALWAYS_WARN[] = {{0x10DE, 0x20, 0x20},     {0x10DE, 0x28, 0x2D},
                                       {0x10DE, 0x2E, 0x2F},     {0x10DE, 0xA0, 0xA0},
                                       {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04}};
// With the program's own software device, which needs no question about its hardware.
constexpr uint32_t KNOWN_VENDORS[] = {0x1002, 0x10DE, 0x8086, D3D9_SOFTWARE_VENDOR_ID};
// Consulted only for a device that differs from the stored one; a repeated start on the same
// hardware does not reach this list.
constexpr DeviceRange WARN_WHEN_NEW[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57},
    {0x1002, 0x5159, 0x515A}, {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157},
    {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A}, {0x8086, 0x1132, 0x1132},
    {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x100, 0x10F},   {0x10DE, 0x110, 0x11F},   {0x10DE, 0x150, 0x15F}};

struct FallbackMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
};
// Tried from the top, so the order is the preference: larger sizes first, and 32 bits before 16 at
// the same size. The last row is also what the metrics hold when every mode is refused.
constexpr FallbackMode FALLBACKS[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};

template <size_t N>
bool InRanges(const DeviceRange (&ranges)[N], uint32_t vendor, uint32_t device) {
    return std::any_of(ranges, ranges + N, [&](const DeviceRange& r) {
        return r.vendor == vendor && device >= r.first && device <= r.last;
    });
}

using ModeKey = std::tuple<uint32_t, uint32_t, uint32_t>;

// Groups the adapter's modes by width, height and colour bits, with the refresh rates of each as a
// set. 1280x1024x24 at 60 and at 75 becomes one entry holding {60, 75}. The enumeration has no
// count; the first index the device refuses ends it.
std::map<ModeKey, std::set<uint32_t>> FullscreenModes(HandleRec* device) {
    std::map<ModeKey, std::set<uint32_t>> modes;
    const uint32_t interfaceId = GrDeviceGetInterface(device);
    for (uint32_t index = 0;; ++index) {
        uint32_t width = 0, height = 0, bits = 0, rate = 0;
        if (!GrDeviceGetDisplayMode(interfaceId, 0, index, &width, &height, &bits, &rate))
            break;
        modes[{width, height, bits}].insert(rate);
    }
    return modes;
}

// Writes a setting for both modes, so that it still holds when a refused windowed mode ends in a
// full-screen fallback.
void SetBoth(HandleRec* device, uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, metric, value);
    GrDeviceSetModeMetric(device, MODE_WINDOWED, metric, value);
}

void SetFullscreen(HandleRec* device, uint32_t width, uint32_t height, uint32_t bits,
                   uint32_t refresh) {
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, METRIC_COLOR_BITS, bits);
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, METRIC_REFRESH, refresh);
}

// Choosing the mode does not tell whether the display takes it; the answer comes from the update.
bool TryMode(HandleRec* device, uint32_t mode) {
    GrDeviceSetMode(device, mode);
    return GrDeviceUpdate(device) != 0;
}

// Last resort after the wanted mode was refused. Multisampling goes first, since it could make the
// display refuse a size it would otherwise take, and the first accepted row wins. The result is 0
// when all are refused, and the device then still exists and belongs to the caller.
int FallBack(HandleRec* device) {
    SetBoth(device, METRIC_MULTISAMPLE, 0);
    GrDeviceSetMode(device, MODE_FULLSCREEN);
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, METRIC_REFRESH, 0);
    for (const FallbackMode& mode : FALLBACKS) {
        SetFullscreen(device, mode.width, mode.height, mode.bits, 0);
        if (GrDeviceUpdate(device))
            return 1;
    }
    return 0;
}

// Only asks for the quit: the caller still has to close its device and return false.
void QuitWithAlert(unsigned text, unsigned page) {
    AlertShow(ConstTxtEmbGet(text), page);
    EventQuit();
}

// Handler of the driver-failure event. It leaves the device alone; the quit path's UiShutdown
// closes it.
void UiOnDriverError(const EventDispatchRecord*, const void*) {
    AlertShow(ConstTxtEmbGet(EMB_DRIVER_FAILURE), PAGE_DRIVER_FAILURE);
    LogMsgA(2, "Driver internal error encountered.");
    EventQuit();
}

// The weak-hardware question: false when the start must end.
bool PassHardwareCheck(HandleRec* device) {
    const uint32_t vendor = GrDeviceGetMetric(device, METRIC_VENDOR_ID);
    const uint32_t id = GrDeviceGetMetric(device, METRIC_DEVICE_ID);
    if (!UiHardwareWarns(vendor, id))
        return true;
    // The window is out of the way while the question shows. After a refusal it stays minimized,
    // because the caller then closes the device; after consent it is restored and the device
    // updated.
    const uint32_t window = uint32_t(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(device)));
    if (window)
        OsWindowMinimize(window);
    if (!AlertAsk(ConstTxtEmbGet(EMB_WEAK_HARDWARE), ConstTxtEmbGet(EMB_WEAK_QUESTION),
                  PAGE_UNSUPPORTED))
        return false;
    if (window)
        OsWindowRestore(window);
    // A device that does not come back from being minimized ends the start just like a refusal.
    return GrDeviceUpdate(device) != 0;
}

// Tries the wanted language, then 0 to 10 in order, and stops at the first one allowed. When none
// is allowed the language stays as it was.
void PickLanguage(unsigned use, int32_t preferred) {
    if (UiLanguageTrySet(preferred, use))
        return;
    for (uint32_t language = 0; language < LANGUAGES_TRIED; ++language) {
        if (UiLanguageTrySet(int32_t(language), use))
            return;
    }
}

// 40 becomes 0.4; 150 would be 1.5 and is held at 1.
float Percent(uint32_t value) {
    return std::clamp(float(value) / 100, 0.0f, 1.0f);
}

// Hands the kept record's settings to the map, view, sound and device modules. The camera values
// are the exception: they come from the preferences.
void ApplyRecordSettings(HandleRec* device, const UiLoginRecord& record) {
    // Started only on request, which is why UiShutdown asks whether it is running before stopping
    // it.
    if (record.postProcess)
        PostProcInit();
    // The three map preferences are written before the apply call, so that it works from all of
    // them at once.
    MapSetPref(1, record.reflections);
    MapSetPref(2, record.terrainQuality);
    MapSetPref(3, record.noLod != 0);
    MapApplyTerrainPrefs();
    UiGameGet().camSetFovDegrees(float(PrefGetValue(PREF_VALUE_CAMERA_FOV)));
    // Stored in percent: 100 gives a scale of 1.
    UiGameGet().camSetRotationScale(float(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED)) / 100);
    AvSetPref(0, record.shadowQuality);
    SndSetMasterVolume(Percent(record.volMaster));
    // The sound type numbers do not follow the order of the record's fields, so each pair states
    // its own.
    const std::pair<unsigned, uint32_t> volumes[] = {{3, record.volMusic},
                                                     {0, record.volBackground},
                                                     {1, record.volEffect},
                                                     {4, record.volDialog},
                                                     {2, record.volUi}};
    for (const auto& [type, volume] : volumes)
        SndSetTypeVolume(type, Percent(volume));
    SndSetQuality(int32_t(record.soundQuality));
    SndSetForceStereo(int32_t(record.soundOptimizeStereo));
    SndSetHardware(int32_t(record.soundHardware3d));
    SndSetEax(int32_t(record.soundEax));
    SndSetBackgroundPlay(int32_t(record.soundGlobalFocus));
    GrDeviceSetModeMetric(device, MODE_WINDOWED, METRIC_TEXTURE_DETAIL, record.textureLod);
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, METRIC_TEXTURE_DETAIL, record.textureLod);
}

// Enters the rows of the two constant tables into the frame system. The character ranges are
// shared by all fonts, while the file list and its length depend on the font set.
void RegisterFonts() {
    const uint32_t(*ranges)[2] = ConstFontGetRanges();
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        FrameRegisterFont(row->fontSet, int32_t(row->level), row->index, row->flags,
                          {float(row->extentX), float(row->extentY)},
                          ConstFontFileCount(row->fontSet), row->files, ranges);
    }
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTextStyleRow* style = ConstTextStyleGet(i);
        // Packs an opaque colour: red 0x12, green 0x34 and blue 0x56 give 0xFF123456. The masks
        // keep a wider table value from spilling into its neighbour.
        const uint32_t color = TEXT_STYLE_ALPHA | (style->red & 0xFF) << 16 |
                               (style->green & 0xFF) << 8 | (style->blue & 0xFF);
        FrameRegisterTextStyle(style->index, style->font, style->flags, color, style->name);
    }
}

// True only while the driver-failure handler is registered, so that the shutdown never removes one
// that was not added.
bool s_driverHandler = false;
// Set near the end of UiStartup and closed by UiShutdown. Null means that no frame system is
// running for the shutdown to stop, and that no display figures can be read.
HandleRec* s_device = nullptr;

// The game controls play their sounds through the interface's player.
} // namespace

// Decides whether to ask about the hardware, and remembers the device as it does so. A device on
// the first list returns before the preference is touched. Any other new device is stored whatever
// the verdict, so an unknown vendor's device 0x77 warns once and not at the next start.
bool UiHardwareWarns(uint32_t vendor, uint32_t device) {
    if (InRanges(ALWAYS_WARN, vendor, device))
        return true;
    if (device == PrefGetValue(PREF_VALUE_LAST_DEVICE))
        return false;
    PrefSetValue(PREF_VALUE_LAST_DEVICE, device);
    const bool known = std::find(std::begin(KNOWN_VENDORS), std::end(KNOWN_VENDORS), vendor) !=
                       std::end(KNOWN_VENDORS);
    return !known || InRanges(WARN_WHEN_NEW, vendor, device);
}

// Makes the device and puts it into a mode that works; 1 on success. On 0 the caller must look at
// *out: it is null when no device could be made, but holds an open device, to be closed by the
// caller, when all modes were refused.
int UiCreateDevice(HandleRec** out, uint32_t reset) {
    ASSERTMSG(out, "device");
    *out = GrDeviceCreate(0, 0, nullptr);
    HandleRec* device = *out;
    if (!device)
        return 0;
    const auto modes = FullscreenModes(device);
    // Used when the stored size is not offered at 24 bits, or when the start asks for a reset.
    uint32_t width = 800, height = 600, refresh = 0;
    const auto stored = modes.find(
        {PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y), 24});
    if (stored != modes.end() && !reset) {
        width = std::get<0>(stored->first);
        height = std::get<1>(stored->first);
        // A stored rate of 75 is kept if this size offers it; 85 with only 60 and 75 on offer
        // becomes 0.
        const uint32_t wanted = PrefGetValue(PREF_VALUE_REFRESH);
        refresh = stored->second.count(wanted) ? wanted : 0;
    }
    // The window's metrics are filled even for a full-screen start, and the full-screen ones for a
    // windowed start, so both modes are complete whichever is chosen.
    GrDeviceSetModeMetric(device, MODE_WINDOWED, METRIC_WINDOW_X,
                          PrefGetValue(PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, MODE_WINDOWED, METRIC_WINDOW_Y,
                          PrefGetValue(PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, MODE_WINDOWED, METRIC_WIDTH,
                          PrefGetValue(PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(device, MODE_WINDOWED, METRIC_HEIGHT,
                          PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    SetFullscreen(device, width, height, 24, refresh);
    SetBoth(device, METRIC_GAMMA, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    SetBoth(device, METRIC_VSYNC, PrefGetFlag(PREF_FLAG_VERTICAL_SYNC));
    SetBoth(device, METRIC_MULTISAMPLE, uint32_t(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE)));
    SetBoth(device, METRIC_SHADER_QUALITY, uint32_t(PrefGetEnum(PREF_ENUM_SHADER_QUALITY)));
    SetBoth(device, METRIC_TEX_FILTER, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(device, u"Halvorn");

    const bool windowed = PrefGetFlag(PREF_FLAG_WINDOWED) || ParamGetFlag(PARAM_FLAG_WINDOWED);
    // The MCE flag beats both ways of asking for a window.
    if (ParamGetFlag(PARAM_FLAG_MCE) || !windowed) {
        if (TryMode(device, MODE_FULLSCREEN))
            return 1;
    } else {
        // Turns the old flag into the borderless value once and clears it. Left set, it would
        // overwrite a later choice of borderless style at every start.
        if (PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) {
            PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, BORDERLESS_FULLSCREEN);
            PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
        }
        GrDeviceSetModeMetric(device, MODE_WINDOWED, METRIC_BORDERLESS,
                              PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
        if (TryMode(device, MODE_WINDOWED))
            return 1;
    }
    // Reached when the chosen mode was refused; a refused window also goes on to the full-screen
    // list.
    return FallBack(device);
}

// Runs the whole start. On false the quit has been asked for and the device is closed, but the
// context and the kept record remain until UiShutdown, which the caller therefore has to run in
// either case.
bool UiStartup(LogQueue* startupLog, const uint8_t* loginRecord) {
    (void)startupLog;
    ASSERTMSG(loginRecord, "loginRecord");
    // Installed ahead of the first preference read in this function.
    PrefSetMappingSource(UiPrefGetAllowedValues);
    UiContextCreate();
    UiLoginRecordKeep(loginRecord);
    const UiLoginRecord& record = *UiGetLoginRecord();
    // The failure alerts below link to web pages, which need a language before the languages
    // are fixed; the stored one serves until then.
    UrlSetLanguage(int(PrefGetValue(PREF_VALUE_LANGUAGE)));

    // Textures are converted through the image library's registries from the first one on
    // (the frame system's cursor); nothing else in the program starts them.
    ImgStartup();

    HandleRec* device = nullptr;
    if (!UiCreateDevice(&device, record.resetDisplay)) {
        QuitWithAlert(EMB_NO_DEVICE, PAGE_INIT_FAILURE);
        // A device that refused every mode is still open here.
        if (device)
            HandleClose(device);
        return false;
    }
    // The user has already answered or the update has failed, so no further alert follows.
    if (!PassHardwareCheck(device)) {
        HandleClose(device);
        EventQuit();
        return false;
    }
    // Handlers need an active event context; a start without one goes on without the driver alert.
    if (EventContextHasActive()) {
        EventRegisterHandler(EVENT_DRIVER_FAILURE, UiOnDriverError, 0);
        s_driverHandler = true;
    }
    GrDeviceSetCurrent(device);
    // The shader capabilities go before FrameInit, so that the frame system starts on a device
    // that already lacks them.
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, CAPS_WITHOUT_SHADERS);
    FrameInit(device);
    // From here to the banner the interface hands its own functions to the control, account and
    // view modules, which call back through them.
    UiCtlSetSoundFunc(UiSoundPlayFile);
    UiCtlSetUrlFunc(UiOpenUrlById);
    UiCtlWebLinkSetOpenFunc(UiOpenUrl);
    DistrictCountsInstallSource();
    UiAcctServicesInstall();
    UiDlgServicesInstall();
    UiCharServicesInstall();
    UiStoreServicesInstall();
    AvSetMarkupLiteral(UiMarkupLiteral);
    UiLoadingSetBanner(UiArtDrawBanner);

    PickLanguage(UI_LANGUAGE_TEXT, int32_t(PrefGetValue(PREF_VALUE_LANGUAGE)));
    // When audio follows text the text preference is used, and the audio preference stays stored
    // but unread.
    const uint32_t audio = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                               ? PrefGetValue(PREF_VALUE_LANGUAGE)
                               : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    PickLanguage(UI_LANGUAGE_AUDIO, int32_t(audio));
    // Comes after both choices, since the files to register depend on them.
    UiLanguageRegisterFiles();

    FrameSetScale(PrefGetEnum(PREF_ENUM_UI_SCALE));
    SndSetWindow(GrDeviceGetWindow(device));
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameShowSuppressible(0);
        AvHideInterfaceBegin();
    }
    // The default bindings come with the game constants; until then the frame system's own stay.
    if (const uint32_t* bindings = ConstKeyGetDefaultBindings())
        FrameSetKeyRemap(KEY_REMAP_ENTRIES, bindings);
    ApplyRecordSettings(device, record);
    // Kept (beside the frame system's own reference) for the frame-rate limit's metrics.
    s_device = device;

    ModelImpostorsStartup();
    ModelEffectsLoad(MODEL_EFFECTS_FILE, nullptr);
    RegisterFonts();
    // Art and form files are known by number and turned into paths that the loaders take.
    char16_t bullet[FILE_ID_PATH_CHARS];
    FileIdToPath(BULLET_ART_FILE, bullet);
    CtlTextMlSetBulletArt(bullet, {16, 16}, {0, 0}, {16, 16}, {0, 3.0f});
    char16_t forms[FILE_ID_PATH_CHARS];
    FileIdToPath(FORM_FILE, forms);
    FrameLoadForms(forms);
    UiCaptureStartup();
    CharCreateCtxSetIconForget(UiIconForgetItem);
    UiCharCreateSetIconCache(UiIconCreateSkillOverlays, UiIconReleaseAll);
    // The rename dialogs report a bare code; this wraps it in an otherwise zeroed record for the
    // common error display.
    const auto showError = [](uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code) {
        UiErrorRecord record = {};
        record.code = code;
        UiErrorShowRecord(parent, childCode, kind, record);
    };
    UiCharRenameSetErrorFunc(showError);
    UiCharPaidRenameSetInterface(showError, UiMarkupLiteral);
    return true;
}

// Undoes a start, whether complete or broken off. Steps that may not have happened are guarded by
// a flag, a query or s_device.
void UiShutdown() {
    CtlTextMlSetBulletArt(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    if (s_driverHandler && EventContextHasActive())
        EventUnregisterHandler(EVENT_DRIVER_FAILURE, UiOnDriverError);
    s_driverHandler = false;
    SndSetWindow(nullptr);
    if (PostProcIsInitialised())
        PostProcShutdown();
    ModelImpostorsShutdown();
    // Capture and frame system stop while the device is still open, and the handle kept by
    // UiStartup is closed last.
    if (s_device) {
        UiCaptureShutdown();
        FrameShutdown();
        HandleClose(s_device);
        s_device = nullptr;
    }
    UiContextDestroy();
    UiLoginWipePassword();
    PrefSetMappingSource(nullptr);
}

// Expects the form file to have been loaded by UiStartup, because the screen frame takes the form
// "SCREEN" from it. Frame 0 is the screen itself; the new frame becomes its child.
void UiCreateRootFrame() {
    FrameCreate(0, 0, 0, UiRootProc, 0, u"Root");
    FrameSetName(0, u"SCREEN");
    FrameApplyForm(0, u"SCREEN");
}

// Gathers what the device reports and leaves the choice to UiFrameRateLimit. Without a device, or
// when the display reports a rate of 0, 60 stands in. With vertical sync on a 60 Hz display, a
// request for 60 gives 0 and one for 59 stays 59.
void UiSetFrameRateLimit(uint32_t rate) {
    const bool hasDevice = s_device != nullptr;
    uint32_t display = 60;
    if (hasDevice && GrDeviceGetMetric(s_device, METRIC_DISPLAY_REFRESH))
        display = GrDeviceGetMetric(s_device, METRIC_DISPLAY_REFRESH);
    const bool vsync = hasDevice && GrDeviceGetMetric(s_device, METRIC_VSYNC) != 0;
    EventSetFrameRate(UiFrameRateLimit(rate, ParamGetValue(PARAM_VALUE_FPS),
                                       PrefGetEnum(PREF_ENUM_FPS_LIMIT), display, hasDevice,
                                       vsync));
}
