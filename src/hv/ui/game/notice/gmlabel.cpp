/*
 * Puts a title with a subtitle below it in the middle of a parent frame, fades them in one after
 * the other and destroys the label at the end. Both entry points, the one taking a request and the
 * one naming the map on arrival, fill a Params and go through LabelCreate, which first sends off
 * every earlier label. What the timers need later is kept in the list behind Labels(), keyed by
 * frame id, since Params lasts just as long as the creation call.
 */
#include "hv/ui/game/notice/gmlabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/core/gmcore.h"

namespace {

constexpr uint32_t CLASS_FLAG = 0x80;
// All four edges, so that a label keeps covering its parent when the parent changes size.
constexpr uint32_t ANCHOR_ALL = 0x2 | 0x4 | 0x8 | 0x10; // left, lower, right, upper
constexpr uint32_t LABEL_CREATE_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t TITLE_FONT_STYLE = 10;
constexpr float SUBTITLE_GAP = 12;
constexpr float DEFAULT_SECONDS = 4;
constexpr float LABEL_FADE_SECONDS = 2;
constexpr uint32_t TIMER_TITLE = 0, TIMER_SUBTITLE = 1, TIMER_END = 2;
constexpr float SUBTITLE_DELAY = 1;
constexpr float ARRIVAL_DELAY = 3, ARRIVAL_SECONDS = 6;
constexpr uint32_t TEXT_GUILD = 510;    // {name} [{tag}]
constexpr uint32_t TEXT_HOLDER = 33061; // {kind}, held by {guild}

// Lives on the caller's stack and holds borrowed strings. OnCreate has to use or copy everything
// before FrameCreate returns.
struct Params {
    const char16_t* title;
    const char16_t* subtitle;
    uint32_t subtitleStyle;
    uint32_t color;
    float delay, display, fade;
};

// Both times are whole seconds of 16 bits each: 4 s of display and a 2 s fade give 0x00040002.
// Fractions are rounded when packed, so 2.5 becomes 3, and a display time must stay within 65535.
struct Live {
    uint32_t frame;
    uint32_t times; // display << 16 | fade
};

std::vector<Live>& Labels() {
    static std::vector<Live> s_labels; // sorted by frame id
    return s_labels;
}

// The pointer goes stale as soon as a label is added or removed, so take what is needed from it
// before calling anything that may do so. Null means the label was never listed or has already
// been sent off.
const Live* LabelFind(uint32_t frame) {
    for (const Live& live : Labels())
        if (live.frame == frame)
            return &live;
    return nullptr;
}

float LabelDisplay(uint32_t times) {
    return float(times >> 16);
}

float Fade(uint32_t times) {
    return float(times & 0xFFFF);
}

// A null text is replaced by an empty literal, so the record never holds a null pointer. The child
// starts at opacity 0 and stays unseen until its own timer fades it in.
uint32_t LabelMakeText(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t style,
                       uint32_t color) {
    const struct { const char16_t* text; } record = {coded ? coded : u""};
    const uint32_t child = FrameCreate(parent, LABEL_CREATE_STYLE, code, CtlTextProc,
                                       reinterpret_cast<uintptr_t>(&record), nullptr);
    FrameSetTextStyle(child, style);
    FrameSetOpacity(child, 0);
    FrameSendMsg(child, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    return child;
}

void OnCreate(uint32_t frame, const Params* params) {
    ASSERTMSG(params, "createParam");
    FrameSetMouseFlags(frame, 0, ~0u);
    // The delay is not packed: it is used up by the first timer, started below.
    const uint32_t times = uint32_t(std::lround(params->display)) << 16 |
                           (uint32_t(std::lround(params->fade)) & 0xFFFF);
    std::vector<Live>& labels = Labels();
    // Inserting at the upper bound keeps the list sorted by frame id without a separate sort.
    labels.insert(std::upper_bound(labels.begin(), labels.end(), frame,
                                   [](uint32_t f, const Live& l) { return f < l.frame; }),
                  {frame, times});
    LabelMakeText(frame, GM_LABEL_TITLE, params->title, TITLE_FONT_STYLE, params->color);
    LabelMakeText(frame, GM_LABEL_SUBTITLE, params->subtitle, params->subtitleStyle, params->color);
    FrameSetTimer(frame, TIMER_TITLE, params->delay);
}

// Centres the two lines as one block, with y growing upwards. In a label 600 high, a title of 40
// and a subtitle of 20 give (600 - 72) / 2 = 264 for the subtitle and 264 + 20 + 12 = 296 for the
// title, which ends at 336 and leaves 264 above. Both children are needed, as each position
// depends on both heights.
void OnLayout(uint32_t frame) {
    FramePoint pos = {}, size = {};
    FrameGetRect(frame, &pos, &size, nullptr, nullptr);
    const uint32_t title = FrameGetChild(frame, GM_LABEL_TITLE);
    const uint32_t subtitle = FrameGetChild(frame, GM_LABEL_SUBTITLE);
    if (!title || !subtitle)
        return;
    const FramePoint t = FrameMeasure(title, size), s = FrameMeasure(subtitle, size);
    const float subtitleY = (size.y - (t.y + s.y + SUBTITLE_GAP)) / 2;
    FrameSetRect(subtitle, {(size.x - s.x) / 2, subtitleY}, s);
    FrameSetRect(title, {(size.x - t.x) / 2, subtitleY + s.y + SUBTITLE_GAP}, t);
}

// The title's timer starts the other two, so the display time counts from the title's appearance
// and not from creation. On arrival the title starts at 3 s, the subtitle at 4, the fade-out at 3
// + 6 = 9, and the label is gone at 11. A label no longer listed gets times of 0.
void LabelOnTimer(uint32_t frame, uint32_t code) {
    const Live* live = LabelFind(frame);
    const uint32_t times = live ? live->times : 0;
    switch (code) {
    case TIMER_TITLE:
        FrameFade(FrameGetChild(frame, GM_LABEL_TITLE), 0, 1, Fade(times), 0);
        FrameSetTimer(frame, TIMER_SUBTITLE, SUBTITLE_DELAY);
        FrameSetTimer(frame, TIMER_END, LabelDisplay(times));
        return;
    case TIMER_SUBTITLE:
        FrameFade(FrameGetChild(frame, GM_LABEL_SUBTITLE), 0, 1, Fade(times), 0);
        return;
    case TIMER_END:
        FrameFade(frame, 1, 0, Fade(times), FRAME_FADE_DESTROY);
        return;
    default:
        return;
    }
}

uint32_t LabelCreate(uint32_t parent, uint32_t childCode, const Params& params) {
    // Must come before FrameCreate: the new label enters the list while it is being created, and
    // would otherwise be faded out with the old ones.
    GmLabelFadeAll();
    const uint32_t label = FrameCreate(parent, 0, childCode, GmLabelProc,
                                       reinterpret_cast<uintptr_t>(&params), nullptr);
    // No form names a label: it covers its parent, so its pair of lines sits in the middle.
    FramePoint pos = {}, size = {};
    FrameGetRect(parent, &pos, &size, nullptr, nullptr);
    if (label)
        FrameSetAnchoredRect(label, {0, 0}, size, ANCHOR_ALL);
    return label;
}

} // namespace

// The request is cast unchecked, so it must be a GmLabelRequest; null gives 0 and no label, and
// leaves the current ones alone. Emphasis counts just when there is a subtitle to carry it, and a
// display time of zero or less becomes 4 s. The title starts without delay.
uint32_t GmLabelCreate(uint32_t parent, uint32_t childCode, const void* request) {
    const auto* r = static_cast<const GmLabelRequest*>(request);
    if (!r)
        return 0;
    const bool subtitle = r->subtitle && *r->subtitle;
    const Params params = {r->title,
                           r->subtitle,
                           subtitle && r->emphasis ? GM_LABEL_STYLE_EMPHASIS : GM_LABEL_STYLE_PLAIN,
                           r->color,
                           0,
                           r->seconds > 0 ? r->seconds : DEFAULT_SECONDS,
                           LABEL_FADE_SECONDS};
    return LabelCreate(parent, childCode, params);
}

// Takes one second whatever fade the label was made with. The timers are killed first, or a
// pending one could fade a line in on a label that is leaving. The list is emptied at once
// although the frames live on until their fades end, so the live count drops to 0 right away.
// Nothing in the loop may destroy a label on the spot, since that would erase from the list being
// walked.
void GmLabelFadeAll() {
    for (const Live& live : Labels()) {
        for (const uint32_t timer : {TIMER_TITLE, TIMER_SUBTITLE, TIMER_END})
            FrameKillTimer(live.frame, timer);
        FrameFade(live.frame, 1, 0, 1, FRAME_FADE_DESTROY);
    }
    Labels().clear();
}

// The excluded mission is tested first and so loses its label even in an outpost. In an outpost
// the map type does not matter; elsewhere just the three listed types count.
bool GmLabelArrivalWanted(uint32_t map, uint32_t mission, uint32_t mapType) {
    if (mission == GM_LABEL_NO_MISSION_LABEL)
        return false;
    if (map == MISSION_MAP_OUTPOST)
        return true;
    return mapType == 2 || mapType == 14 || mapType == 18;
}

// A textId of 0, as in the default case, means no subtitle. When the guild flag is set, the caller
// builds the text from the marked guild's name and tag and does not encode textId by itself.
GmLabelSubtitle GmLabelArrivalSubtitle(uint32_t mapType) {
    const uint32_t P = GM_LABEL_STYLE_PLAIN;
    switch (mapType) {
    case 0:
        return {819, P, false};
    case 1:
    case 12:
    case 15:
        return {23682, P, false};
    case 2:
    case 14:
        return {23681, P, false};
    case 4:
        return {TEXT_GUILD, GM_LABEL_STYLE_EMPHASIS, true};
    case 5:
    case 6:
        return {31435, P, false};
    case 7:
        return {818, P, false};
    case 8:
        return {1213, P, false};
    case 9:
        return {820, P, false};
    case 10:
        return {32240, P, false};
    case 11:
        return {31434, P, false};
    case 13:
        return {32241, P, false};
    case 18:
        return {71287, P, false};
    case 19:
        return {77605, P, false};
    default:
        return {0, P, false};
    }
}

void GmLabelShowMapName(uint32_t parent) {
    const uint32_t mission = MissionCliGetMissionId();
    // Checked before the id is used to look up the mission's row, so an id out of range shows
    // nothing.
    if (mission >= MISSIONS)
        return;
    const uint32_t* row = ConstMissionGetClientData(mission)->words;
    const uint32_t mapType = GmMissionGetMapType(mission);
    if (!GmLabelArrivalWanted(MissionCliGetMap(), mission, mapType))
        return;
    GmLabelSubtitle sub = GmLabelArrivalSubtitle(mapType);
    std::u16string subtitle;
    if (sub.guild) {
        // Guild id 0 reads the player's own guild: with no marked guild there is no subtitle.
        const uint32_t guild = GuildCliGetMarkedGuildId();
        const char16_t* name = guild ? GuildCliGetGuildName(guild) : nullptr;
        const char16_t* tag = guild ? GuildCliGetGuildTag(guild) : nullptr;
        // Either part missing leaves the subtitle empty; the label still appears with its title.
        if (name && tag)
            subtitle =
                TextEncodeParams(TEXT_GUILD, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1, tag, 0u);
    } else if (sub.textId) {
        subtitle = TextEncode(sub.textId);
    }
    if (row[CONST_MISSION_WORD_GUILD_HALL]) {
        // A hall that is held wraps the subtitle built so far in a longer text with the holder's
        // guild. An unheld one keeps the plain subtitle and its style.
        if (const GuildCliLocationGuild* holder = GuildCliGetMapHolder(mission)) {
            const std::u16string guild = TextEncodeParams(TEXT_GUILD, TEXT_PARAM_STR1, holder->name,
                                                          TEXT_PARAM_STR1 + 1, holder->tag, 0u);
            // Both parameters are themselves coded texts, hence CODED and not STR. The old
            // subtitle stays alive through the call because the result is assigned afterwards.
            subtitle = TextEncodeParams(TEXT_HOLDER, TEXT_PARAM_CODED1, subtitle.c_str(),
                                        TEXT_PARAM_CODED1 + 1, guild.c_str(), 0u);
            sub.style = GM_LABEL_STYLE_EMPHASIS;
        }
    }
    // title and subtitle must outlive LabelCreate, since Params takes just their pointers.
    const std::u16string title = TextEncode(row[CONST_MISSION_WORD_NAME]);
    const Params params = {title.c_str(), subtitle.c_str(), sub.style,         0,
                           ARRIVAL_DELAY, ARRIVAL_SECONDS,  LABEL_FADE_SECONDS};
    LabelCreate(parent, 0, params);
}

// Returns the packed display and fade seconds as Live holds them, or 0 for a label that is not
// listed, including one already fading out after GmLabelFadeAll.
uint32_t GmLabelGetTimes(uint32_t label) {
    const Live* live = LabelFind(label);
    return live ? live->times : 0;
}

uint32_t GmLabelLiveCount() {
    return uint32_t(Labels().size());
}

// Creation expects a Params pointer in createParam, so this proc is meant to be used through
// LabelCreate. The base query adds the class flag to what is already set and still goes on to the
// default proc.
uint32_t GmLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        if (const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
            query && query->baseFlags)
            *query->baseFlags |= CLASS_FLAG;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        OnCreate(hdr->frameId, reinterpret_cast<const Params*>(
                                   static_cast<const FrameCreateMsg*>(arg)->createParam));
        return 1;
    case FRAME_MSG_DESTROY:
        // Covers labels that end by their own timer or along with their parent; a leftover id
        // would have GmLabelFadeAll act on a dead frame. For a label already taken off the list,
        // it finds nothing.
        std::erase_if(Labels(), [&](const Live& l) { return l.frame == hdr->frameId; });
        return 1;
    case FRAME_MSG_LAYOUT:
        OnLayout(hdr->frameId);
        return 0;
    case FRAME_MSG_TIMER:
        LabelOnTimer(hdr->frameId, static_cast<const FrameMsgTimer*>(arg)->code);
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
