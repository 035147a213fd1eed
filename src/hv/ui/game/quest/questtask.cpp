// A task line: a bullet and a text, greyed when done; and the objectives split into tasks.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Draws one objective as a line of text with an optional bullet, and prepares the strings such
// lines show. Creation makes the child frames first and then applies text and done state through
// the same SetText and SetDone that later messages use. The free functions cut a decoded
// objectives string into separate tasks, wrap plain text as coded text, and check coded text
// before it is shown.
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t COLOR_OPEN = 0xFFF0F0F0;
constexpr uint32_t COLOR_DONE = 0xFFA0A0A0;
constexpr uint32_t OPTION_DONE = 128;
constexpr uint32_t TEXT_LITERAL = 8; // {7: text}

struct Token {
    const char16_t* text;
    bool done;
};
// Longer first: "{sc}" must not be read as "{s" followed by "c}".
constexpr Token s_tokens[] = {{u"{s}", false}, {u"{sc}", true}};

class QuestTask : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* params = reinterpret_cast<const QuestTaskParams*>(msg->createParam);
        ASSERTMSG(params && params->codedText && params->codedText[0], "codedText && codedText[0]");
        FrameCreate(m_frameId, TEXT_STYLE, QUEST_TASK_TEXT, CtlTextMlProc, 0, nullptr);
        // The bullet, when the style allows one, must exist before SetDone below, which passes the
        // state to it as well as to the text.
        if (!(FrameTestStyles(m_frameId, QUEST_TASK_STYLE_NO_BULLET)))
            FrameCreate(m_frameId, 0, QUEST_TASK_BULLET, UiCtlBulletProc, 0, nullptr);
        SetText(params->codedText);
        SetDone(params->done != 0);
    }
    void OnNonClientInsets(float* insets) override {
        insets[1] = 1;
        insets[3] = 1;
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        float left = 0;
        if (const uint32_t bullet = FrameGetChild(m_frameId, QUEST_TASK_BULLET)) {
            const FramePoint size = FrameMeasure(bullet, {msg->clientWidth, msg->clientHeight});
            FrameSetRect(bullet, {0, msg->clientHeight - size.y}, size);
            left = size.x;
        }
        if (const uint32_t text = FrameGetChild(m_frameId, QUEST_TASK_TEXT)) {
            const float width = std::max(0.0f, msg->clientWidth - left);
            const FramePoint size = FrameMeasure(text, {width, msg->clientHeight});
            // The text takes the width right of the bullet and is centred in height: in a client
            // area of 200 by 20 with a bullet 16 wide, a text 14 high lands at x 16, y 3 and is
            // 184 wide.
            FrameSetRect(text, {left, (msg->clientHeight - size.y) / 2}, {width, size.y});
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint size = {msg->availWidth, 0};
        float left = 0;
        if (const uint32_t bullet = FrameGetChild(m_frameId, QUEST_TASK_BULLET)) {
            const FramePoint b = FrameMeasure(bullet, {msg->availWidth, msg->availHeight});
            left = b.x;
            size.y = b.y;
        }
        // Measures with the same reduced width as OnLayout, so that a wrapped text gets the height
        // it will need there. The taller of bullet and text decides the line's height.
        if (const uint32_t text = FrameGetChild(m_frameId, QUEST_TASK_TEXT))
            size.y = std::max(
                size.y,
                FrameMeasure(text, {std::max(0.0f, msg->availWidth - left), msg->availHeight}).y);
        *msg->desired = size;
    }

    void SetText(const char16_t* coded) {
        ASSERTMSG(coded && coded[0], "codedText && codedText[0]");
        FrameSendMsg(FrameGetChild(m_frameId, QUEST_TASK_TEXT), CTL_TEXTML_MSG_SET_TEXT, coded,
                     nullptr);
    }
    void SetDone(bool done) {
        const uint32_t text = FrameGetChild(m_frameId, QUEST_TASK_TEXT);
        const uint32_t color = done ? COLOR_DONE : COLOR_OPEN;
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        CtlTextMlSetOption(text, done ? OPTION_DONE : 0);
        if (const uint32_t bullet = FrameGetChild(m_frameId, QUEST_TASK_BULLET))
            FrameSendMsg(bullet, UI_BULLET_MSG_SET, reinterpret_cast<const void*>(uintptr_t(done)),
                         nullptr);
        m_done = done;
    }
    bool m_done = false;
};

} // namespace

uint32_t QuestTaskProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestTask* task = QuestInstance<QuestTask>(hdr);
    switch (hdr->msgId) {
    case QUEST_TASK_MSG_DONE:
        if (task)
            task->SetDone(reinterpret_cast<uintptr_t>(arg) != 0);
        return 1;
    case QUEST_TASK_MSG_TEXT:
        if (task)
            task->SetText(static_cast<const char16_t*>(arg));
        return 1;
    default:
        return UiCtlInstanceProc<QuestTask>(hdr, arg, out);
    }
}

std::vector<QuestTaskSpec> QuestObjectivesSplit(const std::u16string& decoded) {
    std::vector<QuestTaskSpec> tasks;
    size_t at = 0;
    while (at < decoded.size()) {
        bool done = false;
        size_t start = at;
        // Each token includes its closing brace, so at most one matches at a position and the
        // table's order does not change the result.
        for (const Token& token : s_tokens) {
            const size_t length = std::char_traits<char16_t>::length(token.text);
            if (decoded.size() - at >= length &&
                !StrCmpI(decoded.c_str() + at, token.text, unsigned(length))) {
                done = token.done;
                start = at + length;
            }
        }
        if (start >= decoded.size())
            break; // a token at the very end opens no task
        // Searching from start + 1 keeps the loop advancing even when the piece opens with a brace
        // that is no token. "Kill{s}Talk{sc}Done" gives an open "Kill" from 0 to 4, an open "Talk"
        // from 7 to 11 and a done "Done" from 15 to the end.
        const size_t next = decoded.find(u'{', start + 1);
        const size_t end = next == std::u16string::npos ? decoded.size() : next;
        tasks.push_back({decoded.substr(start, end - start), done});
        at = end;
    }
    return tasks;
}

const char16_t* QuestLiteral(const std::u16string& text) {
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text.c_str(), 0);
}

std::u16string QuestCoded(const char16_t* text) {
    // The caller gets its own copy of a well-formed text. Null, empty and malformed texts all end
    // in text 0, but only a malformed one is logged.
    if (text && *text && TextValidateCoded(text))
        return text;
    if (text && *text)
        LogMsgA(2, "Quest log: a text of the server is not well formed; shown empty");
    return TextEncode(0);
}
