// The loading screen. The mission id and the progress figures come from servers: a mission past
// the table shows the default art without a name, and an unknown progress state shows the
// connecting text, so nothing from outside reaches an assertion.
#include "hv/ui/loading/uiloadapi.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/const/constmission.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// Indexed by a mission's region word through UiLoadingArtFile. Entry 0 is also the default for an
// index past the end. The array's size is set by UI_LOADING_ARTS, and an initialiser list shorter
// than that would quietly fill the rest with file id 0, so the constant and the list must grow
// together.
constexpr uint32_t ART_FILES[UI_LOADING_ARTS] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};

constexpr uint32_t TEXT_BLANK = 1;
constexpr uint32_t TEXT_SERVER = 8;
constexpr uint32_t TEXT_CONNECTING = 680;
constexpr uint32_t TEXT_KILOBYTES = 681;
constexpr uint32_t TEXT_MEGABYTES = 682;
constexpr uint32_t TEXT_EXPANDING = 683;
constexpr uint32_t TEXT_DONE = 684;
constexpr uint32_t TEXT_NO_SERVER = 685;
constexpr uint32_t TEXT_FILES_LEFT = 686;

// Download tracker states.
constexpr unsigned PHASE_CONNECTING = 0;
// State 1 has no constant here, so StateText logs it as unknown and shows the connecting text.
constexpr unsigned PHASE_RECEIVING = 2;
constexpr unsigned PHASE_EXPANDING = 3;
constexpr unsigned PHASE_DONE = 4;
constexpr unsigned PHASE_NO_SERVER = 5;

// Set in OnCreate just before the children are made and cleared in OnDestroy; OnClose starts the
// fade only while it is set.
constexpr uint32_t FLAG_PROGRESS = 1; // the progress view is built
// Once this is set, Tick advances its clock and does nothing else, so the texts stay as they are
// during the fade.
constexpr uint32_t FLAG_CLOSING = 2;  // message 70 seen

constexpr uint32_t STYLE_BAND = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t STYLE_SERVER_IP = 0;
constexpr uint32_t STYLE_BAR = 0x2100;
constexpr uint32_t STYLE_MISSION = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t STYLE_STATE = 0x80100;
constexpr uint32_t STYLE_FILES = 0x8100;
constexpr uint32_t STYLE_BACKGROUND = FRAME_STYLE_FILL | CTL_IMAGE_STYLE_COVER;
constexpr uint32_t STYLE_BANNER = FRAME_STYLE_FILL;
constexpr uint32_t COLOR_SERVER_IP = 0xFF7F7F7F;
constexpr uint32_t COLOR_MISSION = 0xFFFFFFFF;
constexpr uint32_t TEXT_FLAGS_PLAIN = 8;
constexpr uint32_t BAR_SKIN = 1;
constexpr float FADE_SECONDS = 1.5f;
constexpr uint32_t ART_TEXTURE_FLAGS = 0x10;
constexpr uint32_t BAND_TEXTURE_FLAGS = 0x30;
constexpr uint32_t SNAPSHOT_TEXTURE_FLAGS = 0x30;
constexpr FramePoint BAND_NATURAL = {8, 32};
constexpr FramePoint ART_SIZE = {1024, 512};
constexpr FramePoint ART_NATURAL = {1024, 768};
// On a screen 768 high the band is 100 high; at 1080 it is about 141.
constexpr float BAND_HEIGHT_SHARE = 100.0f / 768; // of the screen's height
constexpr float SNAPSHOT_FOV = 1.3089970f;        // 75 degrees
constexpr float SNAPSHOT_DEPTH = 48000;
constexpr uint32_t SNAPSHOT_SIDE_MAX = 1024;
constexpr uint32_t ADDRESS_CHARS = 32;

// The state of the one loading screen, shared by the message handlers below. It outlives the
// frame, so OnCreate has to reset whatever must not carry over from the previous screen.
struct LoadState {
    uint32_t frame = 0;
    // Kept at 0 or 1: the assertions in OnCreate and OnDestroy refuse a second screen while one
    // exists.
    uint32_t count = 0;
    uint32_t flags = 0;
    uint32_t mission = 0;
    uint32_t savedCap = 0;
    // Signature of the last progress shown. It starts at 0, so a report with signature 0 changes
    // nothing on the screen.
    uint32_t lastSignature = 0;
    uint64_t lastUpdateMs = 0;
    uint64_t nowMs = 0; // the ticks' own clock, so that updates follow the frames shown
    // False until the first update, which therefore need not wait for the interval. OnCreate
    // restarts nowMs but leaves lastUpdateMs alone, and this flag keeps the old value from being
    // used.
    bool updated = false;
};

LoadState& S() {
    static LoadState s_state;
    return s_state;
}

HandleRec* FileTexture(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// A material the device refuses is let go: the image stays empty rather than drawing wrong.
HandleRec* Accepted(HandleRec* material) {
    // With no device there is nothing to ask, so the material passes unchecked. A refused one is
    // closed here, which leaves the caller with null and nothing to release.
    if (material && GrDeviceExists() && !GrDeviceCheckMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// Each pointer argument is the address of a single local or parameter, matching the counts of 1
// passed along with them; raising a count would need real arrays behind these pointers.
HandleRec* BackgroundMaterial(HandleRec* texture) {
    const uint32_t bufferOp = 7;
    const uint32_t stageCount = 1;
    const uint32_t argFlags = 9;
    const uint32_t colorOp = 0;
    const uint32_t alphaOp = 0;
    const uint32_t texFlags = 0x20612;
    return Accepted(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &argFlags, &texture,
                                           &colorOp, &alphaOp, &texFlags, nullptr, nullptr, 0x3E0,
                                           0));
}

HandleRec* BandMaterial(HandleRec* texture) {
    const uint32_t op = 7;
    const uint32_t flags = 0x112;
    return Accepted(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 0));
}

// False means that there is no address yet or that it could not be written as text.
// ShowServerAddress simply asks again on the next tick.
bool ServerAddress(char16_t* text, unsigned chars) {
    ExeAddr addr = {};
    if (!MissionCliGetGameServerAddr(&addr) || !addr.family)
        return false;
    return ExeAddrToString(&addr, text, chars, EXE_ADDR_FORMAT_HOST) != 0;
}

void Progress(DownloadTrackInfo* info) {
    DownloadTrackGetProgress(info);
}

// The entries are matched to the fields by position. BackgroundMaterial and BandMaterial have the
// same signature, so swapping them would still compile.
const UiLoadingSource SYSTEM_SOURCE = {FileTexture,  UiLoadingMapSnapshot, BackgroundMaterial,
                                       BandMaterial, ServerAddress,        Progress};

// Returns a reference to the pointer so that UiLoadingSetSourceForTest can redirect it. The
// pointer is never null, because that function turns null into SYSTEM_SOURCE, and callers use it
// unchecked.
const UiLoadingSource*& Source() {
    static const UiLoadingSource* s_source = &SYSTEM_SOURCE;
    return s_source;
}

// Null until UiLoadingSetBanner is called. It is not part of LoadState, so a banner set once stays
// for later loading screens.
UiLoadingBannerDraw& Banner() {
    static UiLoadingBannerDraw s_draw = nullptr;
    return s_draw;
}

// Gives 0 for every code while no loading screen exists, since OnDestroy clears the stored frame.
uint32_t Child(uint32_t code) {
    return S().frame ? FrameGetChild(S().frame, code) : 0;
}

uint32_t MakeText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                  const char16_t* name) {
    // The text control takes a pointer to an array of encoded texts as its create parameter. This
    // array lives on the stack, so the pointer is good only during the FrameCreate call.
    const char16_t* text[1] = {TextEncode(textId)};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(text), name);
}

// Gives the smallest power of two that is not below the side, up to 1024: 500 becomes 512, 600
// becomes 1024, and 1920 stops at 1024, so larger screens are shrunk.
uint32_t RoundUpToPowerOfTwo(uint32_t side) {
    uint32_t power = 1;
    while (power < side && power < SNAPSHOT_SIDE_MAX)
        power <<= 1;
    return std::min(power, SNAPSHOT_SIDE_MAX);
}

// The still's texture, its natural size the screen's; null falls back to the art.
HandleRec* SnapshotTexture(uint32_t mission, uint32_t snapshot, FramePoint* natural) {
    if (mission == UI_LOADING_NO_SNAPSHOT || !snapshot)
        return nullptr;
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
        return nullptr;
    // The caller owns the returned texture. If it is null, SetBackground overwrites the natural
    // size with the art's, so it does not matter what was written there.
    return Source()->snapshot(natural);
}

// The range check comes before the table lookup because the mission id is not checked earlier. A
// mission past the table gives 0, which as a region selects the first entry of ART_FILES.
uint32_t MissionWord(uint32_t mission, unsigned word) {
    return mission < CONST_MISSIONS ? ConstMissionGetClientData(mission)->words[word] : 0;
}

void SetBackground(uint32_t frameId, uint32_t mission, uint32_t snapshot) {
    // The old picture goes first, as both would otherwise sit under the same child code and
    // FrameGetChild could not tell them apart.
    if (uint32_t old = FrameGetChild(frameId, UI_LOADING_BACKGROUND))
        FrameDestroy(old);
    const uint32_t image =
        FrameCreate(frameId, STYLE_BACKGROUND, UI_LOADING_BACKGROUND, CtlImageProc, 0, nullptr);
    FrameSetDepth(image, -1);
    FrameSetSuppressible(image, 0);
    // These defaults take in the whole texture, as the still needs. The art path below replaces
    // the position, the size and the natural size.
    CtlImageProps props = {nullptr, {1, 1}, {0, 0}, {0, 0}};
    HandleRec* texture = SnapshotTexture(mission, snapshot, &props.naturalSize);
    if (!texture) {
        // The art's outermost half texels are cut so that its edges do not bleed.
        const uint32_t file = UiLoadingArtFile(MissionWord(mission, CONST_MISSION_WORD_REGION));
        texture = Source()->texture(file, ART_TEXTURE_FLAGS);
        // Across, the picture runs from texel 0.5 to 1023.5 of 1024; down, from 0.5 to 511.5 of
        // 512.
        props.texPos = {0.5f / ART_SIZE.x, 0.5f / ART_SIZE.y};
        props.texSize = {1 - 1 / ART_SIZE.x, 1 - 1 / ART_SIZE.y};
        // The texture is 1024 by 512 but is shown in 4:3 proportions, so its rows are stretched by
        // a factor of 1.5.
        props.naturalSize = ART_NATURAL;
    }
    // On either failure the image child stays in place without a material, so Layout still finds
    // it and the rest of the screen works.
    if (!texture) {
        LogMsgA(2, "Loading screen: no background for mission %u", mission);
        return;
    }
    props.material = Source()->backgroundMaterial(texture);
    // Closed before the material is checked, so the texture is released on the failure path too.
    HandleClose(texture);
    if (!props.material) {
        LogMsgA(2, "Loading screen: the device refused the background of mission %u", mission);
        return;
    }
    CtlImageSetMaterial(image, &props);
    HandleClose(props.material); // the image holds its own reference
}

void MakeBand(uint32_t frameId) {
    // The child is made before its texture is loaded; if loading or the material fails, the band
    // is merely empty.
    const uint32_t band =
        FrameCreate(frameId, STYLE_BAND, UI_LOADING_BAND, CtlImageProc, 0, nullptr);
    HandleRec* texture = Source()->texture(UI_LOADING_BAND_FILE, BAND_TEXTURE_FLAGS);
    if (!texture)
        return;
    CtlImageProps props = {Source()->bandMaterial(texture), {1, 1}, {0, 0}, BAND_NATURAL};
    HandleClose(texture);
    if (!props.material)
        return;
    CtlImageSetMaterial(band, &props);
    HandleClose(props.material);
}

void BuildProgress(uint32_t frameId) {
    // MissionWord gives 0 for a mission past the table, and that is not a name, so the text is
    // replaced with the blank one below.
    const char16_t* name[1] = {TextEncode(MissionWord(S().mission, CONST_MISSION_WORD_NAME))};
    if (S().mission >= CONST_MISSIONS)
        name[0] = TextEncode(TEXT_BLANK);
    const uint32_t mission = FrameCreate(frameId, STYLE_MISSION, UI_LOADING_MISSION, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(name), u"Mission");
    FrameSetTextStyle(mission, 8);
    CtlTextSetColor(mission, &COLOR_MISSION);
    FrameSetDepth(mission, 1);
    const uint32_t bar =
        FrameCreate(frameId, STYLE_BAR, UI_LOADING_BAR, UiCtlProgressActionProc, 0, nullptr);
    FrameSetDepth(bar, 1);
    FrameSendMsg(bar, UI_PROGRESS_ACTION_MSG_SET_SKIN,
                 reinterpret_cast<const void*>(uintptr_t(BAR_SKIN)), nullptr);
    // Both texts start with the connecting text and keep it until Tick shows its first report.
    // They have no names, so Layout places them rather than the form.
    for (const auto& [code, styles] :
         {std::pair{UI_LOADING_STATE, STYLE_STATE}, std::pair{UI_LOADING_FILES, STYLE_FILES}}) {
        const uint32_t text = MakeText(frameId, styles, code, TEXT_CONNECTING, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(TEXT_FLAGS_PLAIN)), nullptr);
        FrameSetDepth(text, 1);
    }
    FrameCreate(frameId, STYLE_BANNER, UI_LOADING_BANNER, UiLoadingBannerProc, 0, nullptr);
    MakeBand(frameId);
    // Comes last because the form places children by name: Mission from this function and ServerIp
    // from OnCreate must already exist.
    FrameApplyForm(frameId, u"Loading");
}

const char16_t* StateText(const DownloadTrackInfo& info) {
    switch (info.phase) {
    case PHASE_RECEIVING: {
        const uint32_t kilobytes = info.bytes / 1024;
        // Rounds to the nearest kilobyte: 1535 gives 1 and 1536 gives 2. The sum is done in 64
        // bits because adding 512 to a rate near the 32-bit limit would wrap.
        const uint32_t rate = uint32_t((uint64_t(info.rate) + 512) / 1024);
        if (kilobytes < 1000)
            return TextEncodeParams(TEXT_KILOBYTES, TEXT_PARAM_NUM1, kilobytes, TEXT_PARAM_NUM1 + 1,
                                    rate, 0);
        // The megabyte figure is split into whole part and one digit, counting 1000 kilobytes to
        // the megabyte. For 2621440 bytes there are 2560 kilobytes, which gives 2 and 5; the digit
        // is cut off, not rounded.
        return TextEncodeParams(TEXT_MEGABYTES, TEXT_PARAM_NUM1, kilobytes / 1000,
                                TEXT_PARAM_NUM1 + 1, (kilobytes / 100) % 10, TEXT_PARAM_NUM1 + 2,
                                rate, 0);
    }
    case PHASE_EXPANDING:
        return TextEncode(TEXT_EXPANDING);
    case PHASE_DONE:
        return TextEncode(TEXT_DONE);
    case PHASE_NO_SERVER:
        return TextEncode(TEXT_NO_SERVER);
    case PHASE_CONNECTING:
        return TextEncode(TEXT_CONNECTING);
    }
    LogMsgA(2, "Loading screen: download state %u is unknown", info.phase);
    return TextEncode(TEXT_CONNECTING);
}

void ShowServerAddress() {
    const uint32_t text = Child(UI_LOADING_SERVER_IP);
    // Being hidden marks the address as not yet known. Once the text is shown, the source is not
    // asked again for this screen.
    if (!text || FrameIsShown(text))
        return;
    // Zeroed so that the test of the first character holds even if the source reports success
    // without writing anything.
    char16_t address[ADDRESS_CHARS] = {};
    if (!Source()->serverAddress(address, ADDRESS_CHARS) || !address[0])
        return;
    CtlTextSetText(text, TextEncodeParams(TEXT_SERVER, TEXT_PARAM_STR1, address, 0));
    FrameShow(text, 1);
}

void Tick(float seconds) {
    LoadState& s = S();
    // Rounds to whole milliseconds, so 0.0166 seconds adds 17, and a negative step counts as 0.
    // This runs before the closing check, so the clock goes on during the fade.
    s.nowMs += uint64_t(std::max(seconds, 0.0f) * 1000 + 0.5f);
    if (s.flags & FLAG_CLOSING)
        return;
    ShowServerAddress();
    DownloadTrackInfo info = {};
    Source()->progress(&info);
    // A change that arrives within the interval is not lost: lastSignature is left as it was, so a
    // later tick still sees a difference and shows the newest figures.
    if ((s.updated && s.nowMs - s.lastUpdateMs < UI_LOADING_UPDATE_MS) ||
        info.signature == s.lastSignature)
        return;
    s.updated = true;
    s.lastSignature = info.signature;
    s.lastUpdateMs = s.nowMs;
    // The percentage comes from outside, so anything above 100 is held at a full bar.
    CtlProgressSetPercent(Child(UI_LOADING_BAR), std::min(info.percent, 100u));
    CtlTextSetText(Child(UI_LOADING_STATE), StateText(info));
    // A count of -1 means that there is no figure to show and gives a blank text; any lower value
    // is shown as 0.
    CtlTextSetText(Child(UI_LOADING_FILES),
                   info.filesLeft == -1
                       ? TextEncode(TEXT_BLANK)
                       : TextEncodeParams(TEXT_FILES_LEFT, TEXT_PARAM_NUM1,
                                          uint32_t(std::max(info.filesLeft, 0)), 0));
}

// The size first: the position from the top keeps the size the placement holds.
void PlaceFromTop(uint32_t frameId, FramePoint pos, FramePoint size) {
    FrameSetSize(frameId, size);
    FrameSetPosFromTop(frameId, pos);
}

void Layout(float width, float height) {
    const uint32_t bar = Child(UI_LOADING_BAR);
    const uint32_t state = Child(UI_LOADING_STATE);
    const uint32_t files = Child(UI_LOADING_FILES);
    if (!bar || !state || !files)
        return; // the progress view is built after the first layouts
    // The bar is measured first because both texts hang from its edges. If it measures 800 on a
    // screen 1000 wide, it starts at 100; on a height of 768 its top is at 16.
    const FramePoint barSize = FrameMeasure(bar, {0.8f * width, 0});
    const FramePoint barPos = {(width - barSize.x) / 2, height / 48};
    PlaceFromTop(bar, barPos, barSize);
    const FramePoint stateSize = FrameMeasure(state, {width, height});
    const FramePoint filesSize = FrameMeasure(files, {width, height});
    const float textY = barPos.y + barSize.y + 4;
    PlaceFromTop(state, {barPos.x, textY}, stateSize);
    // The files text is aligned to the bar's right end. With a bar from 100 to 900 and a text 150
    // wide it starts at 750, so it stays visible while the state text is at most 650 wide.
    const float barRight = barPos.x + barSize.x;
    PlaceFromTop(files, {barRight - filesSize.x, textY}, filesSize);
    // On a narrow screen the two texts would overlap: the files left give way.
    FrameShow(files, barPos.x + stateSize.x <= barRight - filesSize.x);
    // The form file places only named children: the picture and the banner cover the screen.
    for (uint32_t code : {UI_LOADING_BACKGROUND, UI_LOADING_BANNER}) {
        if (const uint32_t cover = Child(code))
            PlaceFromTop(cover, {0, 0}, {width, height});
    }
    if (const uint32_t band = Child(UI_LOADING_BAND)) {
        PlaceFromTop(band, {0, 0}, {width, height * BAND_HEIGHT_SHARE});
    }
}

void OnCreate(uint32_t frameId, const UiLoadingParams* params) {
    LoadState& s = S();
    // The count goes up inside the assertion's condition, so ASSERTMSG has to evaluate its
    // argument in every build. The test is on the value before the increment.
    ASSERTMSG(!s.count++, "!count++");
    FrameSetMouseFlags(frameId, 0, ~0u);
    // Must be read before the two writes below, or OnDestroy would put back the loading screen's
    // own cap.
    s.savedCap = GrDeviceGetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP);
    GrDeviceSetModeMetric(nullptr, 0, GR_METRIC_FRAME_CAP, UI_LOADING_FRAME_CAP);
    GrDeviceSetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP, UI_LOADING_FRAME_CAP);
    const uint32_t ip =
        MakeText(frameId, STYLE_SERVER_IP, UI_LOADING_SERVER_IP, TEXT_BLANK, u"ServerIp");
    // Starts hidden, which tells ShowServerAddress that the address is still to be filled in.
    FrameShow(ip, 0);
    CtlTextSetColor(ip, &COLOR_SERVER_IP);
    FrameSetTextStyle(ip, 2);
    FrameSetDepth(ip, 2);
    // From here on Child can find this screen's children. A layout that arrives before
    // BuildProgress is done finds no bar or texts and returns early.
    s.frame = frameId;
    s.flags = FLAG_PROGRESS;
    // Without parameters the screen uses mission 0, takes no still and passes false for tracking.
    // The mission is stored before BuildProgress, which reads it for the name.
    s.mission = params ? params->mission : 0;
    SetBackground(frameId, s.mission, params ? params->snapshot : 0);
    FrameRegisterMsg(frameId, FRAME_MSG_TICK);
    // The cancel must precede the manifest request, or it would take that request down as well.
    DownloadCancelAll();
    DownloadRequestManifest1();
    s.lastSignature = 0;
    s.updated = false;
    s.nowMs = 0;
    DownloadTrackBegin(params && params->tracking, true);
    BuildProgress(frameId);
}

void OnDestroy(uint32_t frameId) {
    LoadState& s = S();
    // The count is tested before it is decremented, so an unmatched destroy stops at the assertion
    // instead of wrapping below 0.
    ASSERTMSG(s.count && !--s.count, "!--count");
    GrDeviceSetModeMetric(nullptr, 0, GR_METRIC_FRAME_CAP, s.savedCap);
    GrDeviceSetModeMetric(nullptr, 2, GR_METRIC_FRAME_CAP, s.savedCap);
    // Ends the tracking that OnCreate began, so the two calls stay paired for each screen.
    DownloadTrackEnd();
    FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
    s.frame = 0;
    s.flags = 0;
}

void OnClose(uint32_t frameId) {
    LoadState& s = S();
    s.flags |= FLAG_CLOSING;
    // The fade runs from 1 to 0 and then destroys the frame. OnDestroy, and with it the return of
    // the frame cap, therefore comes only after the fade.
    if (s.flags & FLAG_PROGRESS)
        FrameFade(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
}

} // namespace

uint32_t UiLoadingArtFile(uint32_t artIndex) {
    return artIndex < UI_LOADING_ARTS ? ART_FILES[artIndex] : ART_FILES[0];
}

// Draws the current map once from its loading camera with the interface hidden, reads the frame
// back and scales it into a new texture, which the caller must close. Null means that no still
// could be made.
HandleRec* UiLoadingMapSnapshot(FramePoint* naturalSize) {
    // A still is asked for only with a current map; a travel that says otherwise takes the art.
    if (!MapIsCreated())
        return nullptr;
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A zero height would be divided by in the aspect ratio below, and a zero side would leave
    // nothing to capture.
    if (!width || !height)
        return nullptr;
    float eye[3];
    float target[3];
    MapGetLoadingCamera(eye, target);
    // Up is the negative z direction, so z grows downwards in the map.
    const float up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, SNAPSHOT_FOV, SNAPSHOT_DEPTH,
                              float(width) / float(height), GR_PERSPECTIVE_DIAGONAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    // No return may be added between here and AvHideInterfaceEnd, or the interface would stay
    // hidden.
    AvHideInterfaceBegin();
    MapRenderOnce({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                  {up[0], up[1], up[2]}, nullptr);
    // The drawing is flushed before the capture reads the frame back.
    GrDeviceFlush(nullptr);
    const uint32_t dims[2] = {width, height};
    uint8_t** capture = GrImageAlloc(GR_FORMAT_ARGB8888, {width, height}, 1, nullptr);
    GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB8888, dims, capture[0]);
    // The sides are rounded separately, so the proportions change: 1920 by 1080 becomes 1024 by
    // 1024. The natural size returned below carries the screen's real proportions for display.
    const Coord2u side = {RoundUpToPowerOfTwo(width), RoundUpToPowerOfTwo(height)};
    uint8_t** scaled = GrImageAlloc(GR_FORMAT_ARGB8888, side, 1, nullptr);
    GrImageScale(scaled[0], nullptr, GR_FORMAT_ARGB8888, side, capture[0], nullptr,
                 GR_FORMAT_ARGB8888, {width, height}, 1.0f);
    HandleRec* texture =
        GrTextureCreate(scaled, GR_FORMAT_ARGB8888, side, 1, SNAPSHOT_TEXTURE_FLAGS);
    GrImageFree(scaled);
    GrImageFree(capture);
    AvHideInterfaceEnd();
    *naturalSize = {float(width), float(height)};
    return texture;
}

void UiLoadingSetBanner(UiLoadingBannerDraw draw) {
    Banner() = draw;
}

// Null restores the system source, so a test can undo its replacement without knowing what was
// there.
void UiLoadingSetSourceForTest(const UiLoadingSource* source) {
    Source() = source ? source : &SYSTEM_SOURCE;
}

uint32_t UiLoadingBannerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        break;
    case FRAME_MSG_PAINT:
        // The function is looked up at each paint, so setting or clearing it takes effect at the
        // next one.
        if (Banner()) {
            const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
            Banner()(hdr->frameId, {paint->width, paint->height}, 0);
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiLoadingFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const FrameCreateMsg* create = static_cast<const FrameCreateMsg*>(arg);
        // The create parameter is a pointer carried as an integer. OnCreate copies the mission
        // from it and keeps no pointer to it afterwards.
        OnCreate(hdr->frameId, reinterpret_cast<const UiLoadingParams*>(create->createParam));
        break;
    }
    case FRAME_MSG_DESTROY:
        OnDestroy(hdr->frameId);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameLayoutMsg* layout = static_cast<const FrameLayoutMsg*>(arg);
        Layout(layout->clientWidth, layout->clientHeight);
        break;
    }
    case FRAME_MSG_TICK:
        Tick(static_cast<const FrameTickMsg*>(arg)->raw);
        break;
    // Handled completely here: it returns 0 without reaching FrameDefProc, whereas the other
    // messages go on to it after their own step.
    case UI_LOADING_MSG_FADE_OUT:
        OnClose(hdr->frameId);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}
