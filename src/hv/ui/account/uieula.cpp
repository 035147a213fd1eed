// The licence agreement dialog: the agreement of the account's home territory in the
// player's language, line by line in a scrolling list, with Accept and Decline. Accept stays
// off until a text is shown; a text the archive lacks is asked of the downloader once and
// shown when it arrives.
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/consteula.h"
#include "hv/download/downloadapi.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t EULA_TERRITORIES = CONST_EULA_TERRITORIES;
constexpr uint32_t CHILD_TITLE = 0;
constexpr uint32_t EULA_CHILD_TEXT = 1;
constexpr uint32_t CHILD_ACCEPT = 2;
constexpr uint32_t CHILD_DECLINE = 3;
constexpr uint32_t TIMER_RETRY = 1;
constexpr float RETRY_SECONDS = 0.5f;
constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;

// One line of the agreement as a list item. It is created from a FrameTextLine that belongs to the
// dialog's OnLayout, and keeps its own copy of what it needs to paint and measure.
class UiEulaLine : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        ASSERTMSG(msg->createParam, "data.createParam");
        // The structure is copied because the vector that holds it is gone once OnLayout returns.
        // The copied text pointer still leads into the dialog's text, so after OnCreate just the
        // box is used.
        m_line = *reinterpret_cast<const FrameTextLine*>(msg->createParam);
        ASSERTMSG(m_line.text, "m_lineData.text");
        // The line is a stretch of a longer text with no terminator of its own, so the count in
        // drawn sets its end.
        m_text.assign(m_line.text, m_line.drawn);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (msg->layers & (1u << 6))
            FrameAddText(m_frameId, m_text.c_str(), int32_t(m_text.size()), &msg->client,
                         FRAME_TEXT_SINGLE_LINE, 16, 0, 0, nullptr, nullptr, 6);
    }
    // The height is that of the measured box plus 2: a box from y 10 to y 24 asks for 16.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {m_line.box.x2 - m_line.box.x1, m_line.box.y2 - m_line.box.y1 + 2};
    }

private:
    FrameTextLine m_line = {};
    std::u16string m_text; // the lines point into the dialog's text, which a reload replaces
};

// The dialog is either waiting, with m_file and m_text both null and the retry timer set, or it
// holds an open file with its text locked. Load moves it out of the empty state and Release brings
// it back, so Release has to come before any second Load.
class UiEulaDlg : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The parameter is the territory number itself, not a pointer. The unsigned comparison
        // below also catches negative values, as -1 becomes 0xFFFFFFFF.
        m_territory = int32_t(msg->createParam);
        ASSERTMSG(uint32_t(m_territory) < EULA_TERRITORIES, "m_territory < TERRITORIES");
        const char16_t* title[1] = {TextEncode(82)};
        uint32_t text = FrameCreate(m_frameId, 0, CHILD_TITLE, CtlTextProc,
                                    reinterpret_cast<uintptr_t>(title), u"TxtTitle");
        FrameSetTextStyle(text, 8);
        CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, 0x20000, EULA_CHILD_TEXT, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), u"TxtEula");
        FrameCreate(m_frameId, 0x24000, CHILD_ACCEPT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(83)), u"BtnAccept");
        FrameCreate(m_frameId, 0x22000, CHILD_DECLINE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(84)), u"BtnDecline");
        FrameApplyForm(m_frameId, u"ActDlgEula");
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        // Comes last because Load switches the Accept button, which has to exist by then.
        Load();
    }
    void OnDestroy() override { Release(); }
    void OnLanguageChange(const void*) override {
        // Load asserts that no file is held, so the old text goes first. The new layout then
        // rebuilds the lines, whose wrapping and number depend on the text.
        Release();
        Load();
        FrameInvalidateLayout(m_frameId);
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        // A language change may have loaded a text while the timer was pending; Load would then
        // assert.
        if (msg->code != TIMER_RETRY || m_file)
            return;
        Load();
        if (m_text)
            FrameInvalidateLayout(m_frameId);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (msg->childCode != CHILD_ACCEPT && msg->childCode != CHILD_DECLINE)
            return;
        // Both buttons go off before the owner is told, so a second click cannot send another
        // answer while the first is being handled.
        FrameEnable(FrameGetChild(m_frameId, CHILD_ACCEPT), 0);
        FrameEnable(FrameGetChild(m_frameId, CHILD_DECLINE), 0);
        if (msg->childCode == CHILD_ACCEPT)
            FrameNotify(m_frameId, UI_EULA_NOTIFY_ACCEPT, m_version, 0);
        else
            FrameNotify(m_frameId, UI_EULA_NOTIFY_DECLINE, 0, 0);
    }
    // Rebuilds the whole list on each layout, since the line breaks depend on the width.
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (!m_text)
            return;
        uint32_t view = FrameGetChild(m_frameId, EULA_CHILD_TEXT);
        uint32_t list = view ? CtlViewGetPage(view) : 0;
        ASSERTMSG(list, "list");
        CtlFrameListClear(list);
        const char16_t* text = m_text;
        // The mark is no part of the agreement; left in, it would end up in the first line.
        if (text[0] == BYTE_ORDER_MARK)
            ++text;
        std::vector<FrameTextLine> lines;
        FrameTextLayoutParams params = {FRAME_TEXT_WANT_LINES, nullptr, nullptr, &lines, nullptr};
        // Wraps 20 short of the client width, so 500 gives 480. The height is just a bound far
        // beyond the visible area, as the list scrolls.
        FrameRectF rect = {0, 0, msg->clientWidth - 20, 100000};
        FrameMeasureText(m_frameId, text, -1, &rect, 0, -1, 0, &params);
        // The address is good until this method returns, which is why UiEulaLine copies the
        // structure as it is created. The index becomes the item's code, counted from 0.
        for (uint32_t i = 0; i < lines.size(); ++i)
            CtlFrameListAddItem(list, 0, i, UiEulaLineProc, reinterpret_cast<uintptr_t>(&lines[i]));
    }

private:
    void Load() {
        ASSERTMSG(!m_file, "!m_file");
        ASSERTMSG(!m_text, "!m_text");
        uint32_t language = TextGetLanguage();
        // A language beyond the table reads the text of language 0.
        uint32_t fileId = ConstEulaGetFileId(uint32_t(m_territory),
                                             language < CONST_EULA_LANGUAGES ? language : 0);
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        uint32_t accept = FrameGetChild(m_frameId, CHILD_ACCEPT);
        // Off before the file is tried, so the early return below leaves nothing to accept.
        FrameEnable(accept, 0);
        m_file = FileOpen(path, FILE_OPEN_READ, nullptr);
        if (!m_file) {
            // Not in the archive yet: ask for it once and look again until it is there.
            if (m_requested != fileId) {
                m_requested = fileId;
                LogMsgA(1, "Licence text %u is not in the archive; asking for it.", fileId);
                if (DownloadIsEnabled())
                    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
            }
            FrameSetTimer(m_frameId, TIMER_RETRY, RETRY_SECONDS);
            return;
        }
        uint32_t bytes = 0;
        m_text = FileLockText(m_file, &bytes);
        // The version belongs to the territory, whatever the language; it is what the owner
        // receives with an acceptance.
        m_version = ConstEulaGet(uint32_t(m_territory))->version;
        // Accept needs at least one character besides the byte order mark: a file with the mark
        // alone leaves it off, the mark followed by "A" turns it on.
        FrameEnable(accept, m_text && m_text[0] && !(m_text[0] == BYTE_ORDER_MARK && !m_text[1]));
    }
    // The text is a lock on the open file, so it is unlocked before the handle is closed. With
    // both members null this does nothing, so it can also run while the dialog waits for a file.
    void Release() {
        if (m_text)
            FileUnlock(m_file, m_text);
        m_text = nullptr;
        if (m_file)
            HandleClose(m_file);
        m_file = nullptr;
    }

    HFile m_file = nullptr;
    int32_t m_territory = -1;
    const char16_t* m_text = nullptr;
    uint32_t m_version = 0;
    uint32_t m_requested = 0;
};

} // namespace

uint32_t UiEulaLineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<UiEulaLine>(hdr, arg, out);
}

uint32_t UiEulaDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<UiEulaDlg>(hdr, arg, out);
}
