// The network status icon: a 16 x 16 icon coloured by the game connection's latency, a
// second icon while content downloads (and for three seconds after the last byte), and a
// tooltip with the frame rate, latencies, server address and amount downloaded. Download
// tracking is module-wide: one icon that sees a download starts it for all.
#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"
#include "engine/text/textapi.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"

namespace {

constexpr uint32_t ART_ICONS = 277147;
constexpr uint32_t ART_DOWNLOAD = 8976;
// Sits just above the indexes 0 to 2 that IconState returns, so a single >= test lets Paint skip
// drawing.
constexpr uint32_t ICON_NONE = 3;
constexpr float DOWNLOAD_LINGER = 3.0f;
constexpr float TIP_PERIOD = 1.0f;
constexpr uint32_t TEXT_SEPARATOR = 2;
constexpr uint32_t TEXT_NESTED = 8;
constexpr uint32_t TEXT_KBYTES = 47336;
constexpr uint32_t TEXT_MBYTES = 47337;
constexpr uint32_t TEXT_SERVER = 47338;
constexpr uint32_t TEXT_LATENCY = 47339;
constexpr uint32_t TEXT_FRAME_RATE = 47357;

uint32_t PollBytes() {
    uint32_t bytes = 0;
    DownloadPoll(&bytes);
    return bytes;
}

void TrackStart() {
    DownloadTrackStart(false, false);
}

// The initialisers are positional, so their order must follow the fields of UiDnStatSource.
const UiDnStatSource SYSTEM_SOURCE = {PollBytes,     DownloadIsPending,
                                      TrackStart,    DownloadTrackStop,
                                      NetCliGetPing, MissionCliGetGameServerAddr};

// State shared by all status icons. The image list lives from class start to class shutdown, and
// source is never null because UiDnStatSetSource replaces null with the system table.
struct DnStatModule {
    HFrameImageList icons = nullptr;
    uint32_t tracking = 0;
    uint32_t enabled = 0;
    const UiDnStatSource* source = &SYSTEM_SOURCE;
};

DnStatModule& Module() {
    static DnStatModule s_module;
    return s_module;
}

// The early return makes repeated calls harmless: UiDnStatEnable(0) stops tracking at once, and
// the icon that hides on its next tick then finds the flag clear, so trackStop runs once.
void StopTracking() {
    if (!Module().tracking)
        return;
    Module().tracking = 0;
    Module().source->trackStop();
}

const UiDnStatSource& DnStatSource() {
    return *Module().source;
}

uint32_t Progress() {
    return DnStatSource().progress();
}

// The download icon: archive texture 8976 in a one-layer material; none when it cannot load.
HandleRec* DownloadMaterial() {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_DOWNLOAD, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 16);
    if (!texture)
        return nullptr;
    const uint32_t op = 7;
    const uint32_t layer = 384;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, 0x3E0, 0);
    // The texture handle is done with once the material is built. The material handle passes to
    // the caller, and OnCreate closes it after making the image child.
    HandleClose(texture);
    return material;
}

void Separate(TextBuffer* tip) {
    TextAppendToBuffer(tip, TEXT_SEPARATOR);
    TextAppendToBuffer(tip, TEXT_SEPARATOR);
}

// Maps a latency to an image index: 249 gives 0, 250 to 749 give 1, and 750 upwards gives 2.
uint32_t IconState(uint32_t last) {
    return last < 250 ? 0 : last < 750 ? 1 : 2;
}

// Two paths run side by side. The timer reads the latencies, and UpdateTip turns them into tooltip
// text and an icon index that Paint draws; the frame tick compares byte totals and shows or hides
// child 0, the download icon.
class UiDnStat : public CtlInstance {
public:
    static void OnClassStart() {
        UiCtlImageListOpen(&Module().icons, "!s_imgList", 17, {16, 16}, {64, 16}, ART_ICONS, 3, 0);
    }
    static void OnClassShutdown() { UiCtlImageListClose(&Module().icons); }

    void OnCreate(uintptr_t) {
        // Takes the current total as the baseline, so bytes that arrived before this icon existed
        // do not count as a new download.
        m_downloaded = Progress();
        FrameSetMouseFlags(m_frameId, 16, 40);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        HandleRec* material = DownloadMaterial();
        CtlImageProps props = {material, {1, 1}, {0, 0}, {16, 16}};
        // Created hidden to match m_downloadShown = 0; Tick calls FrameShow only when that value
        // changes.
        FrameCreate(m_frameId, 256 | FRAME_STYLE_HIDDEN, 0, CtlImageProc,
                    reinterpret_cast<uintptr_t>(&props), nullptr);
        HandleCloseIfOpen(material);
        FrameSetTimer(m_frameId, 0, TIP_PERIOD);
        UpdateTip();
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (uint32_t icon = FrameGetChild(m_frameId, 0)) {
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            FramePlaceInMargins(icon, FRAME_MARGINS_CENTRE, &margins, nullptr);
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {16, 16};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            Paint(static_cast<const FramePaintMsg*>(arg));
            break;
        case FRAME_MSG_TIMER:
            // Set again on each firing to keep the one-second cycle going. The latencies must be
            // read before UpdateTip, which works from the stored fields.
            FrameSetTimer(m_frameId, 0, TIP_PERIOD);
            DnStatSource().ping(&m_lastPing, &m_averagePing);
            UpdateTip();
            break;
        case FRAME_MSG_TICK:
            Tick(static_cast<const FrameTickMsg*>(arg)->raw);
            break;
        }
        return false;
    }

    void UpdateTip();

private:
    void Paint(const FramePaintMsg* paint) {
        if (m_iconState >= ICON_NONE)
            return;
        FrameRectF rect = {0, 0, paint->width, paint->height};
        FrameAddImage(m_frameId, &rect, Module().icons, m_iconState, 0, nullptr);
    }
    // Not a pure test: when enabled and not yet tracking, it starts tracking as soon as the source
    // reports a download. Resetting m_idle there keeps the icon up for the linger time even if no
    // byte follows.
    bool WantsDownloadIcon(uint32_t progress) {
        if (!Module().enabled)
            return false;
        if (!Module().tracking) {
            if (!DnStatSource().isActive())
                return false;
            m_idle = 0;
            Module().tracking = 1;
            DnStatSource().trackStart();
        }
        // Once tracking runs, any one reason is enough: new bytes this tick, at most 3.0 seconds
        // since the last change, or a download still pending.
        return progress != m_downloaded || m_idle <= DOWNLOAD_LINGER || DnStatSource().isActive();
    }
    void Tick(float seconds) {
        m_idle += seconds;
        // With tracking and the indicator both off, the source is not polled and the old total
        // stands in, which reads as no change.
        uint32_t progress = Module().tracking || Module().enabled ? Progress() : m_downloaded;
        // Must be worked out before WantsDownloadIcon, which can switch tracking on. On the tick
        // that starts tracking this stays false, so those bytes are taken into m_downloaded on the
        // following tick.
        bool changed = Module().tracking && progress != m_downloaded;
        uint32_t shown = WantsDownloadIcon(progress) ? 1 : 0;
        if (shown != m_downloadShown) {
            m_downloadShown = shown;
            if (uint32_t icon = FrameGetChild(m_frameId, 0))
                FrameShow(icon, shown);
            if (!shown)
                StopTracking();
        }
        if (!changed || !FrameIsValid(m_frameId))
            return;
        // The idle clock restarts after the icon decision, so the three seconds count from the
        // tick that saw the last new bytes.
        m_idle = 0;
        m_downloaded = progress;
        UpdateTip();
    }
    // Encodes the amount in a buffer of its own, because it goes into the tooltip as a coded
    // parameter of another text.
    void AppendAmount(TextBuffer* tip) {
        TextBuffer amount;
        // Integer division truncates: 512000 bytes give 500 in the kilobyte text. From 1024000 on,
        // whole units and one decimal digit are passed apart: 2560000 gives 2 and 25 % 10 = 5.
        if (m_downloaded < 1024000)
            TextEncodeParamsToBuffer(&amount, TEXT_KBYTES, TEXT_PARAM_NUM1, m_downloaded / 1024,
                                     0u);
        else
            TextEncodeParamsToBuffer(&amount, TEXT_MBYTES, TEXT_PARAM_NUM1, m_downloaded / 1024000,
                                     TEXT_PARAM_NUM1 + 1, (m_downloaded / 102400) % 10, 0u);
        Separate(tip);
        TextAppendParamsToBuffer(tip, TEXT_NESTED, TEXT_PARAM_CODED1, amount.Ptr(), 0u);
    }

public:
    uint32_t m_averagePing = 0;
    uint32_t m_downloaded = 0;
    uint32_t m_lastPing = 0;
    uint32_t m_downloadShown = 0;
    uint32_t m_iconState = ICON_NONE;
    // Infinity stays infinite as ticks are added, so a new icon does not linger over a download it
    // never saw.
    float m_idle = INFINITY;
};

// Rebuilds the whole tooltip from the stored fields: frame rate first, then latencies, server and
// amount, each preceded by two separators and left out when there is nothing to report.
void UiDnStat::UpdateTip() {
    TextBuffer tip;
    TextEncodeParamsToBuffer(&tip, TEXT_FRAME_RATE, TEXT_PARAM_NUM1, GrPerfGetCounter(4, 3), 0u);
    uint32_t state = ICON_NONE;
    if (m_lastPing || m_averagePing) {
        Separate(&tip);
        TextAppendParamsToBuffer(&tip, TEXT_LATENCY, TEXT_PARAM_NUM1, m_lastPing,
                                 TEXT_PARAM_NUM1 + 1, m_averagePing, 0u);
        state = IconState(m_lastPing);
    }
    // The frame is repainted only when the index changes, not on every one-second refresh.
    if (state != m_iconState) {
        m_iconState = state;
        FrameInvalidate(m_frameId);
    }
    ExeAddr addr = {};
    if (DnStatSource().serverAddr(&addr)) {
        char16_t text[32];
        ExeAddrToString(&addr, text, 32, EXE_ADDR_FORMAT_HOST);
        Separate(&tip);
        TextAppendParamsToBuffer(&tip, TEXT_SERVER, TEXT_PARAM_STR1, text, 0u);
    }
    if (m_downloaded)
        AppendAmount(&tip);
    FrameSetTooltip(m_frameId, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
    FrameSetTooltipPlacement(m_frameId, 3, 12, {0, 0});
}

} // namespace

uint32_t UiDnStatEntry(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiDnStat>(hdr, arg, out);
}

void UiDnStatEnable(uint32_t enabled) {
    Module().enabled = enabled;
    if (!enabled)
        StopTracking();
}

// Tracking is stopped through whichever source is installed at that moment, so turn it off before
// switching; otherwise the old source gets the start and the new one the stop.
void UiDnStatSetSource(const UiDnStatSource* source) {
    Module().source = source ? source : &SYSTEM_SOURCE;
}
