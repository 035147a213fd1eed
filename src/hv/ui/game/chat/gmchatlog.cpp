/*
 * Shows chat lines in a scrolling list and turns chat events into coded text. ChatLog receives an
 * event, has GmChatLogEncodeEvent build the line and its channel, and gives it to a ChatLine item,
 * a new one until CHAT_LOG_SIZE is reached and the oldest one after that. The item's text control
 * hands back the decoded characters, which are reworked in place while template links are
 * collected. Lines report upwards through the frame list and the view. Item codes double as timer
 * codes, and the log's active flag governs mouse input, scroll bars and expired lines.
 */
#include "hv/ui/game/chat/gmchatlog.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctapi.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/game/chat/gmchatlogline.h"
#include "hv/ui/uimarkup.h"

namespace {

// Both codes are 0 without clashing, because a child code counts within its parent: the view is a
// child of the log, the text a child of each line.
constexpr uint32_t CHILD_VIEW = 0;
constexpr uint32_t CHILD_TEXT = 0;
constexpr uint32_t STYLE_VIEW = 0x92080;
constexpr uint32_t CHAT_LOG_STYLE_TEXT = 0x8200;
constexpr float PAGE_LEFT_INSET = 12;
constexpr uint32_t TEXT_EFFECTS = 24;
constexpr uint32_t LINK_HOVER_COLOR = 0xFFFF0000;
constexpr uint32_t STAMP_COLOR = 0xC8FFFFFF;
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t CHAT_LOG_TEXT_LITERAL = 8;
constexpr uint32_t CHAT_LOG_NAME_CHARS = 256;
// The mouse-input bits of an active log: the left button and hover on, the others off.
constexpr uint32_t MOUSE_ACTIVE_SET = 0x11;
constexpr uint32_t MOUSE_ACTIVE_CLEAR = 0x28;
// Given as the bits to clear, with none to set, this turns all mouse input off.
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;

// Some messages carry a small number in the pointer argument itself. It is converted back here and
// never dereferenced.
uintptr_t ChatLogByValue(const void* arg) {
    return reinterpret_cast<uintptr_t>(arg);
}

bool ChannelHidden(uint32_t channel) {
    return ChatLogIsHidden(channel) != 0;
}

// The page of the lines answers the insets message with a left margin.
uint32_t PageInsetsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        insets[0] = PAGE_LEFT_INSET, insets[1] = 0, insets[2] = 0, insets[3] = 0;
        return 0;
    }
    default:
        // Everything but the insets keeps its default handling, so adding this class to the page
        // changes nothing else.
        return FrameDefProc(hdr, arg, out);
    }
}

// Null becomes an empty string, so the results can be passed on without a check, and the text is
// copied out of whatever buffer it came from.
std::u16string Wide(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// The prefix of a line: its time stamp when they are on, then the mail mark of channel 13;
// null when there is neither.
const char16_t* LinePrefix(uint32_t channel, uint64_t fileTime) {
    if (!PrefGetFlag(GM_CHAT_PREF_TIME_STAMPS) && channel != GM_CHAT_CHANNEL_MAIL)
        return nullptr;
    // Starting from valid empty coded text lets the mail mark be appended when stamps are off.
    // With stamps on, the stamp and a blank replace it first.
    const char16_t* prefix = TextEncode(TEXT_EMPTY);
    if (PrefGetFlag(GM_CHAT_PREF_TIME_STAMPS)) {
        // The colour goes into the markup as decimal digits: 0xC8FFFFFF is written as 3372220415.
        const std::string color = std::to_string(STAMP_COLOR);
        const std::u16string color16(color.begin(), color.end());
        const std::u16string clock = Wide(ConstTimeEncodeClock(fileTime, OsTimeGetClockFlags()));
        prefix = TextEncodeParams(GM_CHAT_TEXT_STAMP, TEXT_PARAM_STR1, color16.c_str(),
                                  TEXT_PARAM_CODED1 + 1, clock.c_str(), 0);
        prefix = TextAppendParams(prefix, CHAT_LOG_TEXT_LITERAL, TEXT_PARAM_STR1, u" ", 0);
    }
    if (channel == GM_CHAT_CHANNEL_MAIL)
        prefix = TextAppend(prefix, GM_CHAT_TEXT_MAIL_MARK);
    return prefix;
}

// One item of the list. It keeps the channel and the expired and empty flags, which the log reads
// with GM_CHAT_LINE_MSG_GET_STATE to decide what to show.
class ChatLine : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t text =
            FrameCreate(m_frameId, CHAT_LOG_STYLE_TEXT, CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, MOUSE_ALL);
        // With the filter on, the control hands over its decoded text through
        // CTL_TEXTML_NOTIFY_FILTER. Without that, Rework would not run and the line would have no
        // template links.
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_FILTER, Value(1), nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_EFFECTS, Value(TEXT_EFFECTS), nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_LINK_EFFECTS, Value(TEXT_EFFECTS), nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_HOVER_COLOR, &LINK_HOVER_COLOR, nullptr);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(Text(), {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    // The line asks for the size of its text within the space on offer, so long text makes a
    // taller item.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = FrameMeasure(Text(), {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case GM_CHAT_LINE_MSG_SET_TEXT:
            SetText(*static_cast<const GmChatLineText*>(arg));
            break;
        case GM_CHAT_LINE_MSG_SET_EXPIRED:
            m_expired = ChatLogByValue(arg) != 0;
            break;
        case GM_CHAT_LINE_MSG_GET_STATE:
            *static_cast<GmChatLineState*>(out) = {m_channel, m_expired, m_empty,
                                                   uint32_t(m_links.size())};
            break;
        case FRAME_MSG_NONCLIENT_INSETS: {
            float* insets = static_cast<float*>(out);
            insets[0] = insets[1] = insets[2] = 0;
            // The spacing between lines depends on the language, so it is asked for each time
            // instead of being a constant.
            insets[3] = float(GmChatLineGetSpacing(TextGetLanguage()));
            break;
        }
        case FRAME_MSG_FONT_SET:
            // Another font changes the size of the text. The message still counts as unhandled, so
            // the usual handling goes on.
            FrameInvalidateLayout(m_frameId);
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

private:
    uint32_t Text() const { return FrameGetChild(m_frameId, CHILD_TEXT); }

    void SetText(const GmChatLineText& line) {
        // The flag and the channel are set before the text is sent, since Rework reads the channel
        // and may raise the flag once the control hands the text back.
        m_empty = 0;
        m_channel = line.channel;
        // Most lines have no prefix: their text goes as it is, without a copy.
        const char16_t* coded = LinePrefix(line.channel, line.fileTime);
        const char16_t* body = line.coded ? line.coded : TextEncode(TEXT_EMPTY);
        coded = coded ? TextConcatCoded(coded, body) : body;
        const uint32_t text = Text();
        const uint32_t textColor = GmChatLineGetTextColor(line.channel);
        const uint32_t linkColor = GmChatLineGetLinkColor(line.channel);
        // The colours go in ahead of the text, so a reused item does not show its new line in the
        // old channel's colours.
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &textColor, nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_LINK_COLOR, &linkColor, nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT, coded, nullptr);
    }

    void OnChild(const FrameNotifyMsg& msg) {
        if (msg.childCode != CHILD_TEXT)
            return;
        // For the filter the second parameter is the address of the control's character buffer,
        // which Rework changes in place. For a link the parameters are plain numbers.
        if (msg.notifyId == CTL_TEXTML_NOTIFY_FILTER)
            Rework(reinterpret_cast<std::vector<char16_t>*>(msg.param2));
        else if (msg.notifyId == CTL_TEXTML_NOTIFY_LINK)
            OnLink(uint32_t(msg.param1), uint32_t(msg.param2));
    }

    // The decoded line, reworked in place: other players' text quoted, templates linked.
    void Rework(std::vector<char16_t>* decoded) {
        if (!decoded)
            return;
        // The buffer can contain a terminating zero. The text is cut at the first one, and a new
        // one is added when the result is written back.
        std::u16string text(decoded->begin(), decoded->end());
        if (const size_t end = text.find(u'\0'); end != std::u16string::npos)
            text.resize(end);
        GmChatLineContext context = {m_channel, PrefGetChatFilterLevel(), {}, nullptr, nullptr};
        // One question for every type's disclaimer, read where the log keeps them.
        const std::u16string* disclaimers = nullptr;
        // A question put as a notification: the log writes the address of its array into this
        // local pointer before the call returns. If nobody answers it stays null, and each type
        // gets a null disclaimer.
        FrameNotify(m_frameId, GM_CHAT_LINE_NOTIFY_DISCLAIMER, 0,
                    reinterpret_cast<uintptr_t>(&disclaimers));
        for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
            context.disclaimers[type] = disclaimers ? disclaimers[type].c_str() : nullptr;
        GmChatLineRework(&text, context, &m_links);
        decoded->assign(text.begin(), text.end());
        decoded->push_back(0);
        if (!text.empty())
            return;
        // Nothing was left to show. The flag keeps later passes of ShowLines from showing the
        // line, and the notification, which carries the item's code, has the log hide it now.
        m_empty = 1;
        FrameNotify(m_frameId, GM_CHAT_LINE_NOTIFY_EMPTY, FrameGetChildCode(m_frameId), 0);
    }

    void OnLink(uint32_t linkId, uint32_t second) {
        if (linkId == GM_CHAT_LINK_SENDER) {
            char16_t name[CHAT_LOG_NAME_CHARS] = {};
            // The sender's name is not stored in the line; it is read back from the text of the
            // clicked link.
            CtlTextMlGetAnchorText(Text(), int32_t(linkId), name, CHAT_LOG_NAME_CHARS);
            // A failed attempt to target falls through to the whisper below, so the click still
            // does something.
            if (second && TargetPlayer(name))
                return;
            // The name lies in a buffer on the stack, so its address is good only while the
            // notification runs.
            FrameNotify(m_frameId, GM_CHAT_LINE_NOTIFY_NAME, reinterpret_cast<uintptr_t>(name), 0);
            return;
        }
        // Link ids are matched against those collected by the latest rework. An id that is not
        // found is ignored.
        for (const GmChatTemplateLink& link : m_links) {
            if (link.linkId != linkId)
                continue;
            // The record borrows its strings from m_links, so receivers must not keep the pointers
            // past the broadcast.
            const GmChatTemplateOpen open = {0, link.type, link.code.c_str(), link.name.c_str()};
            FrameBroadcastMsg(GM_EVENT_TEMPLATE_OPEN, &open, nullptr);
            return;
        }
    }

    // With the chat-link key held a sender click targets the player instead of whispering.
    static bool TargetPlayer(const char16_t* name) {
        char16_t base[CHAT_NAME_CHARS + 1] = {};
        ChatCopyNameBase(base, name, CHAT_NAME_CHARS + 1);
        const uint32_t player = CharCliPlayerFindByPlainName(base);
        const uint32_t agent = player ? CharCliPlayerGetAgentId(player) : 0;
        // No player, no agent or an agent that is no longer valid all give false, and the caller
        // goes on to whisper.
        if (!agent || !AvValidate(agent))
            return false;
        FrameSetFocus(0);
        AvSetTarget(agent);
        return true;
    }

    uint32_t m_channel = 3;
    uint32_t m_expired = 0;
    uint32_t m_empty = 0;
    // Filled by Rework and searched by OnLink, so it must match the text now on display.
    std::vector<GmChatTemplateLink> m_links;
};

// Items are added but never removed, so the codes run from 0 to m_count - 1. Once items are
// reused, list order and code order part: after the first reuse of three items the order is 1, 2,
// 0. Code that needs age order has to walk the list.
class ChatLog : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, STYLE_VIEW, CHILD_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(Page(), PageInsetsProc, 0);
        uint32_t position = 0, channel = 0;
        uint64_t fileTime = 0;
        // Lines already in the store are added as expired, so a new log does not flash old chat at
        // the player. They appear when the log becomes active. The position starts at 0, is moved
        // on by each call, and null ends the loop.
        while (const char16_t* coded = ChatLogGetNext(&position, &channel, &fileTime))
            AddLine(channel, coded, fileTime, true);
        RequestDisclaimers();
        for (uint32_t msgId : {UI_MSG_CHAT_LINE, UI_MSG_CHAR_CHAT_AGENT, UI_MSG_CHAR_CHAT_NAMED,
                               UI_MSG_CHAR_CHAT_PLAYER, DLG_OPTIONS_MSG_CHAT_FILTER,
                               PREF_MSG_FLAG_CHANGED, FRAME_MSG_FONT_SET})
            FrameRegisterMsg(m_frameId, msgId);
        // Comes last, because it goes through the lines added above and hides the expired ones
        // while the log is inactive.
        ApplyActive();
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case GM_CHAT_LOG_MSG_SET_ACTIVE:
            m_active = ChatLogByValue(arg) != 0;
            ApplyActive();
            break;
        case GM_CHAT_LOG_MSG_ADD_LINE: {
            const auto* line = static_cast<const GmChatLogLine*>(arg);
            AddLine(line->channel, line->coded, line->fileTime, line->expired != 0);
            break;
        }
        case GM_CHAT_LOG_MSG_GET_COUNT:
            *static_cast<uint32_t*>(out) = m_count;
            break;
        case FRAME_MSG_TIMER:
            // The timer code is the code of the line it was set for in AddLine.
            Expire(static_cast<const FrameMsgTimer*>(arg)->code);
            break;
        case FRAME_MSG_DECODED_TEXT:
            OnDisclaimer(arg);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case FRAME_MSG_FONT_SET:
            RequestDisclaimers();
            return false;
        case DLG_OPTIONS_MSG_CHAT_FILTER:
            RefreshAll();
            return false;
        case PREF_MSG_FLAG_CHANGED:
            if (arg)
                OnPref(static_cast<const uint32_t*>(arg)[0]);
            return false;
        default:
            // Anything else may be a chat event. OnChatEvent answers false for other messages,
            // which are then left to the default handling.
            if (!OnChatEvent(hdr->msgId, arg))
                return false;
            break;
        }
        *result = 0;
        return true;
    }

    void AddLine(uint32_t channel, const char16_t* coded, uint64_t fileTime, bool expired) {
        // Equality is allowed, since a full log stays at CHAT_LOG_SIZE for good.
        ASSERTMSG(m_count <= CHAT_LOG_SIZE, "m_itemCount <= CHAT_LOG_SIZE");
        const uint32_t page = Page();
        uint32_t item = 0, code = 0;
        if (m_count < CHAT_LOG_SIZE) {
            // The first item gets code 0 and the last one CHAT_LOG_SIZE - 1. After that the item
            // at the head of the list, the oldest, moves to the end and keeps its code.
            code = m_count++;
            item = CtlFrameListAddItem(page, 0, code, GmChatLineProc, 0);
            FrameSetMouseFlags(item, 0, MOUSE_ALL);
        } else {
            CtlFrameListFindItem(page, CTL_FRAMELIST_FIRST, 0, &item, &code);
            // The scroll position is corrected before the move, while the item still has its old
            // text and height at the top.
            KeepVisibleLinesStill(item);
            CtlFrameListMoveItem(page, code, CTL_FRAMELIST_LAST, 0);
        }
        if (!item)
            return;
        // Shown or hidden by channel before the text is set. The other way round, this call could
        // bring back a line that had just been hidden for being empty.
        FrameShow(item, !ChannelHidden(channel));
        const GmChatLineText text = {coded, channel, fileTime};
        FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_TEXT, &text, nullptr);
        FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_EXPIRED, Value(expired), nullptr);
        // A reused item may have faded to nothing, so a fresh line has to be set back to full
        // opacity.
        FrameSetOpacity(item, expired ? 0.0f : 1.0f);
        // An inactive log follows the newest line. An active one stays where the reader has
        // scrolled it.
        if (!m_active)
            ScrollToEnd();
        FrameSetUserData(item, channel);
        // A reused code may still have a timer running from its former line, which would expire
        // the new one too early.
        FrameKillTimer(m_frameId, code);
        FrameSetTimer(m_frameId, code, GM_CHAT_LINE_SECONDS);
    }

    uint32_t Page() const { return CtlViewGetPage(View()); }

private:
    uint32_t View() const { return FrameGetChild(m_frameId, CHILD_VIEW); }

    // Reusing the oldest line of an active log that is scrolled back: the rest keeps its place.
    void KeepVisibleLinesStill(uint32_t item) {
        if (!m_active)
            return;
        CtlViewScrollData data = {};
        CtlViewGetVScrollData(View(), &data);
        // With max 500 and a page of 200, position 300 is the end. There the view may follow the
        // new line, and a hidden item took up no height that would need making up for.
        const bool atEnd = data.pos >= data.max - int32_t(data.pageSize);
        if (atEnd || !FrameIsShown(item))
            return;
        FramePoint pos = {}, size = {};
        FrameGetRect(item, &pos, &size, nullptr, nullptr);
        CtlViewSetVScrollPos(View(), data.pos - int32_t(std::lround(size.y)));
    }

    void ScrollToEnd() {
        CtlViewScrollData data = {};
        CtlViewGetVScrollData(View(), &data);
        CtlViewSetVScrollPos(View(), data.max);
    }

    uint32_t Item(uint32_t code) const { return CtlFrameListGetItemFrameId(Page(), code); }

    GmChatLineState State(uint32_t item) const {
        GmChatLineState state = {};
        FrameSendMsg(item, GM_CHAT_LINE_MSG_GET_STATE, nullptr, &state);
        return state;
    }

    void Expire(uint32_t code) {
        const uint32_t item = Item(code);
        if (!item)
            return;
        // The flag is set even in an active log, where the line does not fade. When the log goes
        // inactive, ShowLines then hides the line at once.
        FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_EXPIRED, Value(1), nullptr);
        if (!m_active)
            FrameFade(item, 1.0f, 0.0f, GM_CHAT_LINE_FADE_SECONDS, 0);
    }

    void ApplyActive() {
        const uint32_t view = View(), page = Page();
        for (uint32_t frame : {view, page}) {
            if (m_active)
                FrameSetMouseFlags(frame, MOUSE_ACTIVE_SET, MOUSE_ACTIVE_CLEAR);
            else
                FrameSetMouseFlags(frame, 0, MOUSE_ALL);
        }
        CtlViewShowScrollBars(view, m_active);
        // Going active restores the opacity of faded lines along with showing them. Going inactive
        // leaves opacity alone and just hides the expired ones.
        ShowLines(m_active);
    }

    // Which lines show: those with text of unfiltered channels, the expired ones only while
    // active; full opacity first where asked.
    void ShowLines(bool fullOpacity) {
        for (uint32_t code = 0; code < m_count; ++code) {
            const uint32_t item = Item(code);
            if (!item)
                continue;
            const GmChatLineState state = State(item);
            if (fullOpacity)
                FrameSetOpacity(item, 1.0f);
            const bool candidate = m_active || !state.expired;
            FrameShow(item, candidate && !state.empty && !ChannelHidden(state.channel));
        }
    }

    void OnPref(uint32_t pref) {
        // A channel filter decides just which lines show, so the items are gone through again. The
        // time stamp is part of a line's text, so changing that setting means setting the texts
        // anew.
        if (pref >= GM_CHAT_PREF_FILTER_FIRST && pref <= GM_CHAT_PREF_FILTER_LAST)
            ShowLines(true);
        else if (pref == GM_CHAT_PREF_TIME_STAMPS)
            RefillFromStore();
    }

    // Time stamps changed: the kept lines again from the chat client's store.
    void RefillFromStore() {
        // The codes are collected by walking the list, oldest first, because reuse has broken the
        // link between code and age.
        std::vector<uint32_t> codes;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(Page(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            uint32_t next = 0, nextCode = 0;
            CtlFrameListFindItem(Page(), CTL_FRAMELIST_AFTER, code, &next, &nextCode);
            item = next;
            code = nextCode;
        }
        uint32_t position = 0, channel = 0, index = 0;
        uint64_t fileTime = 0;
        std::vector<GmChatLineText> lines;
        while (const char16_t* coded = ChatLogGetNext(&position, &channel, &fileTime))
            lines.push_back({coded, channel, fileTime});
        // The newest kept lines belong to the newest items.
        const size_t skip = lines.size() > codes.size() ? lines.size() - codes.size() : 0;
        const size_t first = codes.size() > lines.size() ? codes.size() - lines.size() : 0;
        // Only the text is sent again, so expired flags and running timers stay as they were.
        for (size_t i = skip; i < lines.size(); ++i, ++index)
            if (const uint32_t line = Item(codes[first + index]))
                FrameSendMsg(line, GM_CHAT_LINE_MSG_SET_TEXT, &lines[i], nullptr);
    }

    void RefreshAll() {
        // The text controls are refreshed rather than the lines, since the filter level and the
        // disclaimers are applied when a control hands its text to Rework.
        for (uint32_t code = 0; code < m_count; ++code)
            if (const uint32_t item = Item(code))
                CtlTextMlRefresh(FrameGetChild(item, CHILD_TEXT));
    }

    void RequestDisclaimers() {
        // The template type goes along as the request's value and comes back with the decoded
        // text, which is how OnDisclaimer knows which of the two has arrived.
        FrameDecodeText(m_frameId, TextEncode(GM_CHAT_TEXT_DISCLAIMER_SKILL),
                        ACCOUNT_TEMPLATE_TYPE_SKILL);
        FrameDecodeText(m_frameId, TextEncode(GM_CHAT_TEXT_DISCLAIMER_EQUIP),
                        ACCOUNT_TEMPLATE_TYPE_EQUIP);
    }

    void OnDisclaimer(const void* arg) {
        const struct Decoded {
            uint32_t value;
            const char16_t* text;
        }* decoded = static_cast<const Decoded*>(arg);
        // The value is used as an index on the next line, so it is checked first.
        ASSERTMSG(decoded->value < ACCOUNT_TEMPLATE_TYPES,
                  "templateType < arrsize(m_decodedTemplateDisclaimers)");
        m_disclaimers[decoded->value] = Wide(decoded->text);
        // Lines reworked before this arrived had an older or empty disclaimer, so all of them are
        // run through again.
        RefreshAll();
    }

    void OnChild(const FrameNotifyMsg& msg) {
        // The lines' notifications come up through the frame list and the view.
        if (msg.childCode == CHILD_VIEW && msg.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps the line's own notification, and the first parameter is its address.
            if (msg.param1)
                OnLine(*reinterpret_cast<const FrameNotifyMsg*>(msg.param1));
            return;
        }
        if (msg.childCode == CHILD_VIEW && msg.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            OnPageSize(reinterpret_cast<const CtlViewSizeChange*>(msg.param1));
    }

    // Pinned to the newest line while the view was at its end.
    void OnPageSize(const CtlViewSizeChange* change) {
        // The test uses the values from before the change, as the new size has already moved the
        // end. An old range with no length means that everything fitted, which counts as being at
        // the end too.
        if (change && (change->oldV.max <= change->oldV.min ||
                       change->oldV.pos >= change->oldV.max - int32_t(change->oldV.pageSize)))
            ScrollToEnd();
    }

    void OnLine(const FrameNotifyMsg& msg) {
        switch (msg.notifyId) {
        case GM_CHAT_LINE_NOTIFY_DISCLAIMER:
            // Writes into the asking line's local pointer. The array stays with the log and is
            // indexed by template type.
            if (msg.param2)
                *reinterpret_cast<const std::u16string**>(msg.param2) = m_disclaimers;
            return;
        case GM_CHAT_LINE_NOTIFY_NAME:
            // The name pointer is passed up unchanged and still points into the clicked line's
            // buffer, so the receiver has to use or copy it during the call.
            FrameNotify(m_frameId, GM_CHAT_LOG_NOTIFY_WHISPER, msg.param1, 0);
            return;
        case GM_CHAT_LINE_NOTIFY_EMPTY:
            if (const uint32_t item = Item(uint32_t(msg.param1)))
                FrameShow(item, 0);
            return;
        default:
            return;
        }
    }

    bool OnChatEvent(uint32_t msgId, const void* arg) {
        if (msgId != UI_MSG_CHAT_LINE && msgId != UI_MSG_CHAR_CHAT_AGENT &&
            msgId != UI_MSG_CHAR_CHAT_NAMED && msgId != UI_MSG_CHAR_CHAT_PLAYER)
            return false;
        uint32_t channel = 0;
        // A null result means that there is nothing to show. The message still counts as handled,
        // so the caller does not pass it on.
        if (const char16_t* coded = GmChatLogEncodeEvent(msgId, arg, &channel))
            AddLine(channel, coded, TimeGetFileTime(), false);
        return true;
    }

    // Both the number of items and the next free code, until it stops at CHAT_LOG_SIZE.
    uint32_t m_count = 0;
    bool m_active = false;
    // Indexed by template type and empty until the decoded texts arrive.
    std::u16string m_disclaimers[ACCOUNT_TEMPLATE_TYPES];
};

} // namespace

// Null comes back for a missing record, an unknown message, the channel that is not shown or a
// line without text. The channel is written as soon as a record is recognised, even if null
// follows, and is left untouched otherwise. For UI_MSG_CHAT_LINE the result is the record's own
// text, so it must not be used longer than the record.
const char16_t* GmChatLogEncodeEvent(uint32_t msgId, const void* record, uint32_t* channel) {
    if (!record)
        return nullptr;
    switch (msgId) {
    case UI_MSG_CHAT_LINE: {
        const auto* line = static_cast<const CharCliChatLine*>(record);
        *channel = line->commType;
        if (line->commType == GM_CHAT_CHANNEL_NOT_SHOWN || !line->codedText)
            return nullptr;
        return line->codedText;
    }
    case UI_MSG_CHAR_CHAT_AGENT: {
        const auto* line = static_cast<const CharCliChatAgentEvent*>(record);
        *channel = line->channel;
        if (line->channel == GM_CHAT_CHANNEL_NOT_SHOWN || !line->codedText)
            return nullptr;
        // This name is already coded text, so it goes in as a coded parameter, unlike the plain
        // names of the next case.
        const std::u16string sender = Wide(CharCliAgentGetCodedName(line->agent));
        return TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_CODED1, sender.c_str(),
                                TEXT_PARAM_CODED1 + 1, line->codedText, 0);
    }
    case UI_MSG_CHAR_CHAT_NAMED: {
        const auto* line = static_cast<const CharCliChatNamedEvent*>(record);
        *channel = line->channel;
        if (line->channel == GM_CHAT_CHANNEL_NOT_SHOWN || !line->codedText)
            return nullptr;
        // The name and tag come from the server and stand before the quoted message.
        const std::u16string name = UiMarkupLiteral(line->name ? line->name : u"");
        // A null tag and an empty one are treated alike, and the name then stands alone.
        if (line->tag && line->tag[0]) {
            const std::u16string tag = UiMarkupLiteral(line->tag);
            // The tagged name is built first and copied, since it becomes a coded parameter of the
            // second encoding.
            const std::u16string tagged =
                Wide(TextEncodeParams(GM_CHAT_TEXT_TAGGED_NAME, TEXT_PARAM_STR1, name.c_str(),
                                      TEXT_PARAM_STR1 + 1, tag.c_str(), 0));
            return TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_CODED1, tagged.c_str(),
                                    TEXT_PARAM_CODED1 + 1, line->codedText, 0);
        }
        // Without a tag the name is still a plain string, so it takes the string parameter instead
        // of the coded one.
        return TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_STR1, name.c_str(),
                                TEXT_PARAM_CODED1 + 1, line->codedText, 0);
    }
    case UI_MSG_CHAR_CHAT_PLAYER: {
        const auto* line = static_cast<const CharCliChatPlayerEvent*>(record);
        *channel = line->channel;
        if (line->channel == GM_CHAT_CHANNEL_NOT_SHOWN || !line->codedText)
            return nullptr;
        const char16_t* name = CharCliPlayerGetName(line->player);
        // A player without a known name gets the coded empty text, because the parameter below has
        // to be valid coded text.
        const std::u16string sender = Wide(name ? name : TextEncode(TEXT_EMPTY));
        uint32_t text = GM_CHAT_TEXT_LINE;
        // The observer text needs both the system channel and an observing player. In other cases
        // channel 1 gets the team text and the rest the ordinary line.
        if (line->channel == GM_CHAT_CHANNEL_SYSTEM && MissionCliIsObserver())
            text = GM_CHAT_TEXT_OBSERVER_LINE;
        else if (line->channel == 1)
            text = GM_CHAT_TEXT_TEAM_LINE;
        return TextEncodeParams(text, TEXT_PARAM_CODED1, sender.c_str(), TEXT_PARAM_CODED1 + 1,
                                line->codedText, 0);
    }
    default:
        return nullptr;
    }
}

void GmChatLogAddLine(uint32_t log, uint32_t channel, const char16_t* coded, uint64_t fileTime,
                      bool expired) {
    // The record lives on the stack, which is enough because the log reads it while the message is
    // being sent.
    const GmChatLogLine line = {channel, coded, fileTime, expired ? 1u : 0u};
    FrameSendMsg(log, GM_CHAT_LOG_MSG_ADD_LINE, &line, nullptr);
}

uint32_t GmChatLogGetCount(uint32_t log) {
    // Starts at 0, so a log that does not answer counts as empty.
    uint32_t count = 0;
    FrameSendMsg(log, GM_CHAT_LOG_MSG_GET_COUNT, nullptr, &count);
    return count;
}

uint32_t GmChatLogGetPage(uint32_t log) {
    const uint32_t view = FrameGetChild(log, CHILD_VIEW);
    // Gives 0 when the log has no view, instead of asking a missing frame for its page.
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t GmChatLogProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ChatLog>(hdr, arg, out);
}

uint32_t GmChatLineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ChatLine>(hdr, arg, out);
}
