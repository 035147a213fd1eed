// The information panel of the character select screen: one character's name, professions,
// type, chapter, level and location, read from the summary the login server keeps.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/char/uichconst.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

// These codes identify the child frames. Their place on the panel comes from the order array
// below, not from their values.
enum InfoChild : uint32_t {
    C_CHAPTER = 0,
    C_LEVEL = 1,
    C_LOCATION = 2,
    C_NAME = 3,
    C_PROFESSIONS = 4,
    C_INVALID = 5,
    C_TYPE = 6,
};
// The order from top to bottom, used alike for creating, measuring and placing. A child left out
// here would be neither created nor placed.
constexpr uint32_t LAYOUT_ORDER[] = {C_NAME,  C_PROFESSIONS, C_TYPE,   C_CHAPTER,
                                     C_LEVEL, C_LOCATION,    C_INVALID};
constexpr uint32_t FLAG_PVP = 1;
constexpr uint32_t FLAG_VALID = 2;
constexpr uint32_t FLAG_VISIBLE = 4;
constexpr unsigned APPEARANCE_SLOT_GENDER = 6;
constexpr unsigned MISSION_WORD_NAME = 29; // the name's string id
constexpr uint32_t PLACE_FLAGS =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;

// Shows one character at a time and keeps a few of its values, so that the parent can ask for them
// by message without reading the record again. Show is the one place that changes these values.
class UiCharInfo : public UiCtlInstance {
public:
    // Creates the texts empty and then runs the same Show as a later change of character, so there
    // is one path that fills the panel. The create parameter is the name itself and may be null.
    void OnCreate(const FrameCreateMsg* msg) override {
        for (uint32_t code : LAYOUT_ORDER) {
            const char16_t* none[1] = {u""};
            FrameCreate(m_frameId, code == C_INVALID ? 0 : 0x300, code, CtlTextProc,
                        reinterpret_cast<uintptr_t>(none), nullptr);
        }
        FrameSetTextStyle(FrameGetChild(m_frameId, C_NAME), 8);
        Show(reinterpret_cast<const char16_t*>(msg->createParam));
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth <= 0 || msg->clientHeight <= 0)
            return;
        // The children start 15 in from the left. Each step lowers the upper edge y2 by half a
        // line for the gap, and the placing call works on the same margins, so the next child
        // lands below.
        FrameRectF margins = {15, 0, msg->clientWidth, msg->clientHeight};
        const float half = FrameGetFontHeight(m_frameId) / 2;
        for (uint32_t code : LAYOUT_ORDER) {
            uint32_t child = FrameGetChild(m_frameId, code);
            // A hidden child takes up no room, not even its gap. OnMeasure skips the same
            // children, and the two must agree or the texts will not fit the measured height.
            if (!child || !FrameIsShown(child))
                continue;
            margins.y2 -= half;
            FramePlaceInMargins(child, PLACE_FLAGS, &margins, nullptr);
        }
    }
    // Adds up what OnLayout uses: half a line before each shown child, and one more half line at
    // the bottom. With a font height of 20 and two children 20 high that is 2 * (10 + 20) + 10 =
    // 70, which the minimum then raises to 140. The left margin of 15 is taken off the width
    // offered and added back to the result.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float half = FrameGetFontHeight(m_frameId) / 2;
        float width = 0, height = 0;
        for (uint32_t code : LAYOUT_ORDER) {
            uint32_t child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            FramePoint size = FrameMeasure(child, {msg->availWidth - 15, 100000});
            width = std::max(width, size.x);
            height += half + size.y;
        }
        height += half;
        *msg->desired = {std::max(width + 15, 256.0f), std::max(height, 140.0f)};
    }
    // Expects only codes from UI_CHARINFO_MSG_CHAPTER to UI_CHARINFO_MSG_SHOW, which
    // UiCharInfoProc makes sure of. The show message reads its argument; the others write one
    // uint32_t through out.
    uint32_t Answer(uint32_t msgId, const void* arg, void* out) {
        if (msgId == UI_CHARINFO_MSG_SHOW) {
            Show(static_cast<const char16_t*>(arg));
            return 0;
        }
        static const char* const NAMES[] = {"chapter", "isPvp", "profPrimary", "profSecondary",
                                            "summaryIsValid"};
        // The name is picked by the distance from the chapter message, so the array has to follow
        // the numbering of the messages.
        ASSERTMSG(out, NAMES[msgId - UI_CHARINFO_MSG_CHAPTER]);
        uint32_t* value = static_cast<uint32_t*>(out);
        switch (msgId) {
        // Without a valid summary the chapter is -1, which the asker receives as 0xFFFFFFFF.
        case UI_CHARINFO_MSG_CHAPTER:
            *value = uint32_t(m_chapter);
            break;
        case UI_CHARINFO_MSG_PVP:
            *value = m_flags & FLAG_PVP;
            break;
        case UI_CHARINFO_MSG_PRIMARY:
            *value = m_primary;
            break;
        case UI_CHARINFO_MSG_SECONDARY:
            *value = m_secondary;
            break;
        // The flag is bit value 2, so it is turned into 1 here; the PvP flag is 1 already and
        // needs only the mask.
        case UI_CHARINFO_MSG_VALID:
            *value = (m_flags & FLAG_VALID) ? 1 : 0;
            break;
        }
        return 0;
    }

private:
    // Sets text and visibility together. A null text is stored as an empty one, so a hidden line
    // does not keep the previous character's text.
    void Set(uint32_t code, const char16_t* coded, bool shown) {
        uint32_t child = FrameGetChild(m_frameId, code);
        if (!child)
            return;
        CtlTextSetText(child, coded ? coded : u"");
        FrameShow(child, shown);
    }
    // Looks the name up, decodes its summary, and then either fills the lines or shows the single
    // "not valid" line. It sets every kept value on both paths, so nothing of the previous
    // character remains.
    void Show(const char16_t* name) {
        StrCopy(m_name, name ? name : u"", UI_CHAR_NAME_CHARS + 1);
        uint8_t record[UI_CHAR_RECORD_BYTES] = {};
        NetCliFindCharacter(m_name, record);
        char16_t recordName[UI_CHAR_NAME_CHARS + 1];
        UiCharRecordGetName(record, recordName);
        UiCharSummary summary;
        // The summary needs its defaults even when decoding never happens, because the gender
        // below is read from it on the invalid path as well.
        UiCharSummaryInit(&summary);
        int update = 0;
        bool valid = false;
        // A name the login client has no record for shows as not valid.
        if (StrCmp(m_name, recordName) != 0) {
            LogMsgA(1, "Character panel: no record for the shown character.");
        } else {
            // The stored byte count is limited to the room the record has for a summary, so a
            // larger count cannot make the decoder read past it.
            const uint32_t bytes = std::min<uint32_t>(
                LoadU32(record + UI_CHAR_RECORD_SUMMARY_BYTES), UI_CHAR_SUMMARY_BYTES);
            // A summary that decodes but asks for an update also counts as not valid here.
            valid = UiCharSummarySet(&summary, bytes, record + UI_CHAR_RECORD_SUMMARY, &update) &&
                    !update;
        }
        const uint32_t gender =
            CharCliAppearanceUnpack(APPEARANCE_SLOT_GENDER, summary.appearance) == 0
                ? UI_CHAR_TEXT_GENDER_FIRST
                : UI_CHAR_TEXT_GENDER_OTHER;
        // Every line but the name gets the gender text appended, including the one for an invalid
        // summary.
        auto withGender = [gender](const char16_t* coded) { return TextAppend(coded, gender); };
        Set(C_NAME, TextEncodeParams(8, TEXT_PARAM_STR1, m_name, 0u), true);
        for (uint32_t code : {C_CHAPTER, C_LEVEL, C_LOCATION, C_PROFESSIONS, C_TYPE})
            FrameShow(FrameGetChild(m_frameId, code), valid);
        FrameShow(FrameGetChild(m_frameId, C_INVALID), !valid);
        // Resets the kept values before leaving, so that questions from the parent get "none" and
        // not the answers for the character shown before.
        if (!valid) {
            m_chapter = -1;
            m_primary = m_secondary = PROFESSION_NONE;
            m_flags = 0;
            Set(C_INVALID, withGender(TextEncode(460)), true);
            FrameInvalidateLayout(m_frameId);
            return;
        }
        m_chapter = int32_t(summary.chapter);
        m_primary = UiCharSummaryGetProfession(summary);
        m_secondary = summary.secondary;
        m_flags =
            (summary.pvp ? FLAG_PVP : 0) | FLAG_VALID | (summary.visibility ? FLAG_VISIBLE : 0);
        uint32_t location = 0;
        // A district key wins over the mission. The mission id is checked against zero and the
        // table size before it is used for the lookup; if neither gives a text, the location line
        // is hidden.
        if (UiCharSummaryHasKey(summary))
            location = 511;
        else if (summary.mission && summary.mission < CONST_MISSIONS)
            location = ConstMissionGetClientData(summary.mission)->words[MISSION_WORD_NAME];
        if (location)
            Set(C_LOCATION,
                withGender(TextEncodeParams(455, TEXT_PARAM_CODED1, TextEncode(location), 0u)),
                true);
        else
            Set(C_LOCATION, nullptr, false);
        if (summary.pvp) {
            Set(C_TYPE, withGender(TextEncode(457)), true);
            Set(C_CHAPTER, nullptr, false);
        } else {
            Set(C_TYPE, withGender(TextEncode(456)), true);
            // Only chapters 1 to 5 have a title to look up. For chapter 0 or 6 the lookup is
            // skipped and the line is hidden.
            const bool chapter = summary.chapter >= 1 && summary.chapter <= 5;
            Set(C_CHAPTER,
                chapter ? withGender(TextEncode(ConstChapterGetTitle(summary.chapter))) : nullptr,
                chapter);
        }
        Set(C_LEVEL, withGender(TextEncodeParams(458, TEXT_PARAM_NUM1, summary.level, 0u)), true);
        // PROFESSION_NONE is 11, so numbers from 0 to 10 count as a primary profession, but a
        // secondary must also differ from 0. Primary 1 with secondary 0 shows one name; primary 11
        // with secondary 9 shows the names of 0 and 9; 11 with 0 shows text 3.
        const bool primary = m_primary < PROFESSION_NONE,
                   secondary = m_secondary < PROFESSION_NONE && m_secondary;
        const char16_t* professions =
            secondary
                ? TextEncodeParams(767, TEXT_PARAM_CODED1,
                                   TextEncode(ConstCharGetProfessionName(primary ? m_primary : 0)),
                                   TEXT_PARAM_CODED1 + 1,
                                   TextEncode(ConstCharGetProfessionName(m_secondary)), 0u)
            : primary ? TextEncode(ConstCharGetProfessionName(m_primary))
                      : TextEncode(3);
        Set(C_PROFESSIONS, withGender(professions), true);
        // Showing or hiding lines changes both the height and the places of the others, so the
        // layout has to run again.
        FrameInvalidateLayout(m_frameId);
    }

    char16_t m_name[UI_CHAR_NAME_CHARS + 1] = {};
    int32_t m_chapter = -1;
    uint32_t m_flags = 0;
    uint32_t m_primary = PROFESSION_NONE;
    uint32_t m_secondary = PROFESSION_NONE;
};

} // namespace

uint32_t UiCharInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The panel's own questions go to the instance only once there is one. Until then they take
    // the general path, like all other messages.
    if (hdr->msgId >= UI_CHARINFO_MSG_CHAPTER && hdr->msgId <= UI_CHARINFO_MSG_SHOW && hdr->param &&
        *hdr->param)
        return static_cast<UiCharInfo*>(UiCtlInstanceGet(hdr))->Answer(hdr->msgId, arg, out);
    return UiCtlInstanceProc<UiCharInfo>(hdr, arg, out);
}
