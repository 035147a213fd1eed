// The download strip of the creation doll: a text and one icon per equip slot whose item
// waits for its files. Icons fade in and out and slide so that the row stays packed; every
// slide starts from where the icon stands now, so a second change mid-slide does not jump.
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"

namespace {

constexpr uint32_t TEXT = 0;
constexpr uint32_t DOWNLOAD_TEXT_STYLE = 0x22000;
constexpr uint32_t TEXT_ID = 684;
constexpr uint32_t ART = 122641;
constexpr FrameDimsU CELL_DIMS = {32, 32};
constexpr FrameDimsU ART_DIMS = {128, 64};
constexpr uint32_t DOWNLOAD_CELLS = 8;
constexpr uint32_t NO_CELL = ~0u;
constexpr uint32_t DOWNLOAD_EQUIP_SLOTS = 9;
// Indexed by equip slot. Slots 0 and 1 get no icon, and slots 7 and 8 share cell 2 with slot 2.
constexpr uint32_t CELL_OF_SLOT[DOWNLOAD_EQUIP_SLOTS] = {NO_CELL, NO_CELL, 2, 3, 4, 5, 6, 2, 2};
constexpr float ICON = 24;
constexpr float TEXT_GAP = 4;
constexpr float ICON_STEP = 28;

// One list shared by the strips: the class start message loads it and class shutdown closes it, so
// it is valid between those two.
HFrameImageList& List() {
    static HFrameImageList s_imageList = nullptr;
    return s_imageList;
}

// One icon's slide, with t running from 0 to 1. With start 132, target 104 and t 0.5 the icon
// stands at 118.
struct Entry {
    float start;
    float target;
    float t;
    uint32_t slot;
    float X() const { return start + t * (target - start); }
};

class DownloadStrip : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        const char16_t* text[1] = {TextEncode(TEXT_ID)};
        const uint32_t label = FrameCreate(m_frameId, DOWNLOAD_TEXT_STYLE, TEXT, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), nullptr);
        FrameSetOpacity(label, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        m_size = {msg->clientWidth, msg->clientHeight};
        const uint32_t label = FrameGetChild(m_frameId, TEXT);
        if (label)
            FrameSetRect(label, {0, 0}, {FrameMeasure(label, m_size).x, m_size.y});
    }
    void OnRender(const float* elapsed) override {
        const float seconds = elapsed && *elapsed > 0 ? *elapsed : 0;
        for (Entry& entry : m_entries) {
            // t grows by the elapsed seconds, so a slide lasts one second whatever its distance;
            // the clamp keeps a long frame from overshooting, as 0.95 + 0.1 becomes 1.
            entry.t = entry.t + seconds > 1 ? 1 : entry.t + seconds;
            Place(entry);
        }
    }

    void StartWaiting(uint32_t slot) {
        // The range test must come before the table lookup. A slot already waiting is ignored,
        // which keeps one entry and one icon per slot.
        if (slot >= DOWNLOAD_EQUIP_SLOTS || CELL_OF_SLOT[slot] == NO_CELL || Find(slot) >= 0)
            return;
        if (m_entries.empty())
            FrameFade(FrameGetChild(m_frameId, TEXT), 0, 1, FADE_SECONDS, 0);
        m_entries.push_back({0, 0, 0, slot});
        // An icon still fading out after Shown has no entry any more but holds the same child
        // code, so it must go before the new one is made.
        if (const uint32_t old = FrameGetChild(m_frameId, slot + 1))
            FrameDestroy(old);
        const uint32_t icon = FrameCreate(m_frameId, 0, slot + 1, CtlImageProc, 0, nullptr);
        FrameSetSize(icon, {ICON, ICON});
        FrameFade(icon, 0, 1, FADE_SECONDS, FRAME_FADE_RESTART);
        FramePoint extent = {0, 0}, origin = {0, 0};
        HandleRec* material = FrameImageListGetImage(List(), CELL_OF_SLOT[slot], &extent, &origin);
        const FramePoint natural = {1, 1};
        CtlImageSetImage(icon, material, &natural, &extent, &origin);
        HandleCloseIfOpen(material);
        Retarget();
        Entry& added = m_entries.back();
        // Retarget gave the new entry a start of 0; taking the target instead makes the icon
        // appear in its place rather than slide in from the left edge.
        added.start = added.target;
        Place(added);
    }
    void Shown(uint32_t slot) {
        const int32_t at = Find(slot);
        if (at < 0)
            return;
        // The entry goes at once while the frame fades out and then destroys itself, so the
        // neighbours close the gap during the fade.
        FrameFade(FrameGetChild(m_frameId, slot + 1), 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        m_entries.erase(m_entries.begin() + at);
        Retarget();
        if (m_entries.empty())
            FrameFade(FrameGetChild(m_frameId, TEXT), 1, 0, FADE_SECONDS, 0);
    }

private:
    int32_t Find(uint32_t slot) const {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].slot == slot)
                return int32_t(i);
        }
        return -1;
    }
    void Retarget() {
        const uint32_t label = FrameGetChild(m_frameId, TEXT);
        float x = (label ? FrameMeasure(label, m_size).x : 0) + TEXT_GAP;
        for (Entry& entry : m_entries) {
            // X must be read before target and t change, since it is computed from them. With a
            // text 100 wide the targets become 104, 132 and 160, and a running slide gets a fresh
            // second from where it stands.
            entry.start = entry.X();
            entry.target = x;
            entry.t = 0;
            x += ICON_STEP;
        }
    }
    void Place(const Entry& entry) {
        if (const uint32_t icon = FrameGetChild(m_frameId, entry.slot + 1))
            FrameSetRect(icon, {entry.X(), 0}, {ICON, ICON});
    }

    // Kept from the last layout, because Retarget measures the text outside of layout.
    FramePoint m_size = {0, 0};
    std::vector<Entry> m_entries; // in the order the slots started waiting
};

} // namespace

uint32_t UiCharCreateDownloadProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        ASSERTMSG(!List(), "!s_imageList");
        List() = UiCtlImageListLoad(17, 7, 18, CELL_DIMS, ART_DIMS, ART, DOWNLOAD_CELLS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(List());
        List() = nullptr;
        return 0;
    case UI_CC_DOWNLOAD_MSG_WAIT:
    case UI_CC_DOWNLOAD_MSG_SHOWN:
        // Without an instance there is no row to change, so the message is left unanswered. The
        // slot arrives as the pointer value in arg.
        if (!hdr->param || !*hdr->param)
            return 0;
        if (hdr->msgId == UI_CC_DOWNLOAD_MSG_WAIT)
            static_cast<DownloadStrip*>(UiCtlInstanceGet(hdr))
                ->StartWaiting(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        else
            static_cast<DownloadStrip*>(UiCtlInstanceGet(hdr))
                ->Shown(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    }
    return UiCtlInstanceProc<DownloadStrip>(hdr, arg, out);
}
