// The location label and tag frames. The 58 image lists are made once for the tag class and
// shared by every tag; a rebuild re-shows only the image children whose token changed, and
// pulsing tokens swing between 0.2 and 0.5 opacity on two alternating one-shot timers.
#include "hv/ui/game/map/gmmapctllocationtag.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constcolor.h"
#include "hv/const/constguild.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/map/gmmapconst.h"
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapservices.h"

namespace {

// These are offsets from UI_GAME_EVENT_FIRST: TagCreate adds the base back to register them and
// GmMapLocationTagProc subtracts it again before calling OnTagEvent. An event added here does
// nothing until OnTagEvent has a case for it.
constexpr uint32_t TAG_EVENTS[] = {EVENT_TERRITORY, EVENT_ALT_MISSIONS, EVENT_QUEST_REMOVED,
                                   EVENT_COMPLETION_TEXT, EVENT_COMPLETION_MISSION};
// Registered the same way by LabelCreate, but GmMapLocationLabelProc matches them in its own
// switch with the base added.
constexpr uint32_t LABEL_EVENTS[] = {EVENT_ALT_MISSIONS, EVENT_QUEST_ACTIVE,
                                     EVENT_QUEST_DESELECTED};
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TAG_CURSOR_FILE = 36880;
// Timer codes of the tag frame. Each names the half of the pulse that starts when that timer
// fires.
constexpr uint32_t PULSE_RISE = 0, PULSE_FALL = 1;
constexpr float PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f;
// Each half's length is also the delay until the other half starts, so one full pulse takes 0.2 +
// 1.1 = 1.3 seconds, the same figure PULSE_START_SPREAD scales the first delay by.
constexpr float PULSE_RISE_SECONDS = 0.2f, PULSE_FALL_SECONDS = 1.1f;
constexpr float PULSE_START_SPREAD = 1.3f;
constexpr uint32_t FADE_END_RUNNING = 4;
constexpr uint32_t PLACEHOLDER_HOVER = 0xFFFF00FF, PLACEHOLDER = 0xFFB000B0;
constexpr uint32_t FILL_LAYER = 18;
constexpr uint32_t EMBLEM_FLAGS = 80;
constexpr uint32_t EMBLEM_LAYER = 2066;
constexpr unsigned CAPE_WORD_EMBLEM = 5; // the tabard's emblem (below 174)
constexpr uint32_t PLACE_UNDER =
    FRAME_MARGINS_LOWER | FRAME_MARGINS_CENTRE |
    FRAME_MARGINS_TAKE_HEIGHT; // measured size, centred, on the lower edge, consumed
constexpr uint32_t NAME_STYLE_LOCATION = 8, NAME_STYLE_POINT = 7;
constexpr uint32_t NAME_QUEST_COLOR = 0xFF00FF00;
constexpr uint32_t MISSION_17 = 17, QUEST_MISSION_837 = 837;

// The class owns these handles from ClassStart to ClassEnd. A record's position in Lists() is the
// imageListIndex that tokens carry.
struct ListRecord {
    HFrameImageList list = nullptr;
};

std::vector<ListRecord>& Lists() {
    static std::vector<ListRecord> s_lists;
    return s_lists;
}

// Allocated in TagCreate and owned through the frame's param until FRAME_MSG_DESTROY deletes it.
// Tags() holds only a borrowed pointer to it.
struct TagInstance {
    uint32_t frameId = 0;
    // MISSIONS is one past the last valid id, so it stands for "not set" and fails the assertion
    // in TagCreate.
    uint32_t mission = MISSIONS;
    // Mirrors the image children: current[i] is what child CHILD_IMAGE_FIRST + i shows. Code that
    // makes or destroys a child must change this vector in the same step, since layout, pulse and
    // DropImages find children by its indices.
    std::vector<GmMapImageToken> current;
    // A new tag starts in the close look, so a look message asking for the close look changes
    // nothing on it.
    uint32_t look = GM_MAP_LOOK_CLOSE;
};

// The tags alive, by frame, for GmMapLocationTagGetImages.
std::unordered_map<uint32_t, TagInstance*>& Tags() {
    static std::unordered_map<uint32_t, TagInstance*> s_tags;
    return s_tags;
}

// Owned through the label frame's param. It keeps no child ids, because the tag child comes and
// goes; the children are looked up by code when needed.
struct LabelInstance {
    uint32_t frameId = 0;
    uint32_t mission = MISSIONS;
};

// A token's picture: a material of its own (the caller closes it), where it sits on its
// texture, its size and its texture transforms.
struct Picture {
    // Null when there is no picture to draw, for instance a fill whose guild or file is not found.
    HandleRec* material = nullptr;
    FramePoint texSize = {}, texPos = {};
    std::vector<CtlImageTexTransform> transforms;
};

// Loads the lists in index order, because PictureOf and FillBackground use list numbers directly
// as positions in Lists(). It must run before the first tag is created, which TagCreate asserts.
void ClassStart() {
    ASSERTMSG(Lists().empty(), "!sm_locationImageLists.Count()");
    Lists().reserve(LOCATION_IMAGE_LISTS);
    for (uint32_t i = 0; i < LOCATION_IMAGE_LISTS; ++i) {
        const GmMapLocationList& l = GmMapGetLocationList(i);
        HFrameImageList list =
            UiCtlImageListLoad(l.material[0], l.material[1], l.material[2], {l.imageW, l.imageH},
                               {l.artW, l.artH}, l.file, l.images);
        ASSERTMSG(list, "m_imageList");
        Lists().push_back({list});
    }
    ASSERTMSG(Lists().size() == LOCATION_IMAGE_LISTS,
              "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
}

// Clearing after the handles are closed leaves the vector empty, as ClassStart asserts when the
// class starts again.
void ClassEnd() {
    for (ListRecord& record : Lists())
        HandleCloseIfOpen(record.list);
    Lists().clear();
}

// Draws the fill list's picture in the colours of the side that has the mission. The result
// depends on the mission's side as well as on the token, so an equal token can stand for a
// different picture later.
Picture FillBackground(uint32_t mission, uint32_t image) {
    Picture p;
    FramePoint size = {}, at = {};
    HandleRec* texture = FrameImageListExtractImage(Lists()[FILL_LIST].list, image, &size, &at);
    if (!texture)
        return p;
    const ConstColorAdjust* tint =
        ConstColorGetTeamTint(GmMapSideToColorId(GmMapGetMissionSide(mission)));
    GrTextureAdjust(texture, tint->brightness, tint->scale, tint->hue, tint->saturation,
                    tint->value);
    const uint32_t op = 7, layer = FILL_LAYER;
    p.material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // The local texture reference is given up once the material has been made; only the material
    // goes back to the caller.
    HandleClose(texture);
    // The extracted texture is used whole, from its origin, rather than as one cell of a larger
    // sheet.
    p.texSize = {1, 1};
    return p;
}

// Finds the guild holding the mission, takes the emblem number from its cape and builds a material
// from that emblem's file. Each lookup that fails returns a Picture with a null material, which
// ShowToken passes on like any other.
Picture Emblem(uint32_t mission, uint32_t image) {
    ASSERTMSG(image <= 1, "No valid case for switch variable '\"\"'");
    Picture p;
    const GuildCliLocationGuild* holder = GuildCliGetMapHolder(mission);
    // The cape comes from the server: an emblem past the table draws no emblem.
    if (!holder || holder->cape[CAPE_WORD_EMBLEM] >= ConstGuildGetEmblemCount())
        return p;
    const uint32_t* file = ConstGuildGetEmblemFileId(holder->cape[CAPE_WORD_EMBLEM]);
    // A file id of zero counts as no emblem, just like a missing table entry.
    if (!file || !*file)
        return p;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(*file, path);
    HGrTexture texture = GrTextureCreateFromFile(path, EMBLEM_FLAGS);
    if (!texture)
        return p;
    GrTextureRemoveLevel(texture, 0);
    GrTextureUnpack(texture, 1);
    // The first number is the brightness, as in FillBackground: 0.7 at rest and 0.9 for image 1,
    // the one used under the mouse.
    GrTextureAdjust(texture, image == 0 ? 0.7f : 0.9f, 1, 0, 0, 1);
    const uint32_t op = 7, layer = EMBLEM_LAYER, transform = 0;
    p.material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, &transform, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    p.texSize = {1, 1};
    // A quarter turn of the texture coordinates: u' = -v, v' = u.
    p.transforms.push_back({0, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}});
    return p;
}

// Turns a token into a material the caller must close. The two faction kinds also need the
// mission, because the token says only which layer and hover state to draw, not whose colours or
// emblem.
Picture PictureOf(const GmMapImageToken& token, uint32_t mission) {
    Picture p;
    switch (token.imageTokenType) {
    case IMAGE_TOKEN_TYPE_LOCATION_IMAGE:
        GmMapTokenGetGeometry(token); // checks the list and image
        p.material = FrameImageListGetImage(Lists()[token.imageListIndex].list, token.imageIndex,
                                            &p.texSize, &p.texPos);
        return p;
    case IMAGE_TOKEN_TYPE_PLACEHOLDER:
        p.material = GrMaterialCreateColor(token.imageIndex == 1 ? PLACEHOLDER_HOVER : PLACEHOLDER,
                                           MATERIAL_FLAGS, 0);
        p.texSize = {1, 1};
        return p;
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND:
        return FillBackground(mission, token.imageIndex);
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM:
        return Emblem(mission, token.imageIndex);
    default:
        ASSERTMSG(false, "No valid case for switch variable '\"\"'");
        return p;
    }
}

// Puts one token into an image child that already exists. It leaves tag.current alone; Apply keeps
// that in step.
void ShowToken(const TagInstance& tag, uint32_t index, const GmMapImageToken& token) {
    const uint32_t child = FrameGetChild(tag.frameId, CHILD_IMAGE_FIRST + index);
    ASSERTMSG(child, "imageFrameId");
    const GmMapTokenGeometry g = GmMapTokenGetGeometry(token);
    Picture p = PictureOf(token, tag.mission);
    const CtlImageProps props = {p.material, p.texSize, p.texPos, {g.w, g.h}};
    FrameSendMsg(child, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
    HandleCloseIfOpen(p.material); // the child holds its own
    // Sent even when there are none: the same child may have shown an emblem before, and its
    // quarter turn must not stay on the next picture.
    const CtlImageTexTransforms transforms = {uint32_t(p.transforms.size()), p.transforms.data()};
    FrameSendMsg(child, CTL_IMAGE_MSG_SET_TEX_TRANSFORMS, &transforms, nullptr);
    // A pulsing token starts at the low opacity, where the next rise begins. Another token is put
    // to full opacity in zero seconds, with FADE_END_RUNNING because the child may still be in a
    // pulse fade from its former token.
    if (token.pulse)
        FrameSetOpacity(child, PULSE_LOW);
    else
        FrameFade(child, 1, 1, 0, FADE_END_RUNNING);
}

bool AnyPulse(const std::vector<GmMapImageToken>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const GmMapImageToken& t) { return t.pulse != 0; });
}

// Destroys the image children past keep, the last first.
void DropImages(TagInstance* tag, size_t keep) {
    // The last child's code follows from the vector's size, so the frame goes first and the entry
    // after it. Nothing happens when keep is at or above the current size.
    while (tag->current.size() > keep) {
        const uint32_t child =
            FrameGetChild(tag->frameId, CHILD_IMAGE_FIRST + uint32_t(tag->current.size() - 1));
        ASSERTMSG(child, "imageFrameId");
        FrameDestroy(child);
        tag->current.pop_back();
    }
}

// Brings the children in line with set by position. With current {A, B, C} and set {A, D}, child 0
// is left alone, child 1 is shown anew with D and child 2 is destroyed.
void Apply(TagInstance* tag, const std::vector<GmMapImageToken>& set) {
    ASSERTMSG(set.size() <= 0xFFFFFF, "imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)");
    // Both the old pulse state and the old size must be read before the loops below change
    // tag->current, which the measure message answers from.
    const bool wasPulsing = AnyPulse(tag->current);
    const FramePoint before = FrameMeasure(tag->frameId, {0, 0});
    const size_t common = std::min(set.size(), tag->current.size());
    for (size_t i = 0; i < common; ++i) {
        // Skipping equal tokens avoids rebuilding materials and lets a pulsing child go on with
        // its fade.
        if (set[i] == tag->current[i])
            continue;
        tag->current[i] = set[i];
        ShowToken(*tag, uint32_t(i), set[i]);
    }
    for (size_t i = tag->current.size(); i < set.size(); ++i) {
        const uint32_t code = CHILD_IMAGE_FIRST + uint32_t(i);
        ASSERTMSG(!FrameGetChild(tag->frameId, code), "!FrameGetChild(m_frameId, imageChildCode)");
        const uint32_t child =
            FrameCreate(tag->frameId, CHILD_STYLE, code, CtlImageProc, 0, nullptr);
        // The token's index becomes its depth, so the children stack in the order the rules pushed
        // the tokens.
        FrameSetDepth(child, int32_t(i));
        tag->current.push_back(set[i]);
        ShowToken(*tag, uint32_t(i), set[i]);
    }
    ASSERTMSG(tag->current.size() >= set.size(), "m_currentImages.Count() >= imageSet.Count()");
    DropImages(tag, set.size());
    const bool isPulsing = AnyPulse(set);
    // The timers are touched only when pulsing starts or stops. If it goes on, the running cycle
    // is kept and a new pulsing child joins at the next timer, since Pulse looks at the current
    // tokens each time.
    if (wasPulsing && !isPulsing) {
        // Either half may be the one waiting, so both codes are cancelled.
        FrameKillTimer(tag->frameId, PULSE_RISE);
        FrameKillTimer(tag->frameId, PULSE_FALL);
    } else if (isPulsing && !wasPulsing) {
        // Tags do not pulse in step.
        FrameSetTimer(tag->frameId, PULSE_RISE, RandomFloat() * PULSE_START_SPREAD);
    }
    // The parent is told only of a real change in size; a hover that merely swaps pictures of
    // equal size causes no new layout above. The 0.01 margin absorbs float rounding.
    const FramePoint after = FrameMeasure(tag->frameId, {0, 0});
    if (std::fabs(after.x - before.x) > 0.01f || std::fabs(after.y - before.y) > 0.01f)
        FrameNotifySizeChanged(tag->frameId);
}

// The one route from game state to pictures: gather the state, choose tokens, apply the
// difference. It reads the mouse state afresh, so callers pass nothing, and repeating it with
// unchanged state leaves the children as they are.
void Rebuild(TagInstance* tag) {
    const bool hover = FrameIsUnderMouse(tag->frameId) != 0;
    Apply(tag, GmMapTagBuildImages(GmMapTagGather(tag->mission, tag->look, hover)));
}

// Runs one half of the pulse and arms the other. A rise at 0 s fades 0.2 to 0.5 and arms the fall
// for 0.2 s; the fall then fades back over 1.1 s and arms the next rise, due at 1.3 s.
void Pulse(TagInstance* tag, uint32_t code) {
    if (code != PULSE_RISE && code != PULSE_FALL)
        return;
    const bool rise = code == PULSE_RISE;
    for (size_t i = 0; i < tag->current.size(); ++i) {
        // Tokens without a pulse must keep the full opacity ShowToken gave them.
        if (!tag->current[i].pulse)
            continue;
        const uint32_t child = FrameGetChild(tag->frameId, CHILD_IMAGE_FIRST + uint32_t(i));
        if (rise)
            FrameFade(child, PULSE_LOW, PULSE_HIGH, PULSE_RISE_SECONDS, 0);
        else
            FrameFade(child, PULSE_HIGH, PULSE_LOW, PULSE_FALL_SECONDS, 0);
    }
    // The timers are one-shot, so this call is what keeps the pulse going; it ends when Apply
    // kills both timers.
    FrameSetTimer(tag->frameId, rise ? PULSE_FALL : PULSE_RISE,
                  rise ? PULSE_RISE_SECONDS : PULSE_FALL_SECONDS);
}

const uint32_t* LocationFramesRow(uint32_t mission) {
    return GmMapGetEnv().missionRow(mission);
}

// The range check comes first so that an id past the table counts as not completed instead of
// reaching the lookup.
bool QuestDone(uint32_t quest) {
    return quest < CHAR_QUEST_IDS && CharCliQuestIsCompleted(quest);
}

// Takes an offset, not a message id. Each case first checks, where it can, that the event concerns
// this tag's mission, so that one event does not rebuild every tag on the map.
void OnTagEvent(TagInstance* tag, uint32_t event, const void* arg) {
    const uint32_t* row = LocationFramesRow(tag->mission);
    switch (event) {
    case EVENT_TERRITORY:
        // Only missions with a guild hall word can change here. Their tokens do not record the
        // side or guild, so Apply would see equal tokens and keep old colours; dropping the
        // children first forces new pictures.
        if (!row[CONST_MISSION_WORD_GUILD_HALL])
            return;
        // Every image is made anew.
        DropImages(tag, 0);
        Rebuild(tag);
        return;
    case EVENT_ALT_MISSIONS:
        Rebuild(tag);
        return;
    case EVENT_QUEST_REMOVED: {
        const auto* quest = static_cast<const uint32_t*>(arg);
        // The removed quest must be this mission's own and must have been completed; a quest
        // merely given up leaves the images as they are.
        if (quest && *quest == row[CONST_MISSION_WORD_QUEST] && QuestDone(*quest))
            Rebuild(tag);
        return;
    }
    case EVENT_COMPLETION_TEXT:
    case EVENT_COMPLETION_MISSION:
        // Completion events are taken to concern the mission the player is in now, so other tags
        // ignore them.
        if (MissionCliGetMissionId() == tag->mission)
            Rebuild(tag);
        return;
    default:
        return;
    }
}

// Builds the instance, stores it in the frame's param, then makes the images. The param must be
// set before Rebuild, because Apply measures this same frame and GmMapLocationTagProc can answer
// only once it finds the instance. A missing create message yields MISSIONS and fails the
// assertion.
uint32_t TagCreate(const FrameMsgHdr* hdr, const void* arg) {
    const auto* create = static_cast<const FrameCreateMsg*>(arg);
    const auto mission = uint32_t(create ? create->createParam : MISSIONS);
    ASSERTMSG(mission < MISSIONS, "m_mission < MISSIONS");
    ASSERTMSG(Lists().size() == LOCATION_IMAGE_LISTS,
              "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
    auto* tag = new TagInstance;
    tag->frameId = hdr->frameId;
    tag->mission = mission;
    *hdr->param = reinterpret_cast<uintptr_t>(tag);
    Tags()[tag->frameId] = tag;
    // The special cursor is given only to missions with the travel flag, decided once at creation.
    if (GmMapGetMissionTravelFlags(mission) & GM_MAP_TRAVEL) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(TAG_CURSOR_FILE, path);
        FrameSetCursorArt(hdr->frameId, path, {0, 0});
    }
    Rebuild(tag);
    for (const uint32_t event : TAG_EVENTS)
        FrameRegisterMsg(hdr->frameId, UI_GAME_EVENT_FIRST + event);
    return 1;
}

// Point missions refuse clicks in either look. Other types take them in the close look, and in the
// overview only if one of the two flags is set.
bool TagTakesClicks(const TagInstance& tag) {
    if (GmMapGetServices().missionMapType(tag.mission) == GM_MAP_TYPE_POINT)
        return false;
    const uint32_t flags = LocationFramesRow(tag.mission)[CONST_MISSION_WORD_FLAGS];
    return tag.look != GM_MAP_LOOK_OVERVIEW ||
           (flags & (CONST_MISSION_FLAG_TO_SUCCESSOR | CONST_MISSION_FLAG_ALWAYS_OPEN));
}

// Label: the tag exists while the location is drawn as an icon.
void TagPresence(const LabelInstance& label) {
    const uint32_t* row = LocationFramesRow(label.mission);
    const uint32_t travel = GmMapGetMissionTravelFlags(label.mission);
    // Two ways to qualify: the mission has the location travel flag, or it is a point with the
    // location tag flag while PartyCliTestFlag4 holds. The second can change while the map is
    // open, so the alternate missions event calls this again.
    const bool present =
        (travel & GM_MAP_LOCATION) ||
        (row[CONST_MISSION_WORD_TYPE] == GM_MAP_TYPE_POINT &&
         (row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_LOCATION_TAG) && PartyCliTestFlag4());
    const uint32_t tag = FrameGetChild(label.frameId, GM_MAP_LOCATION_CHILD_TAG);
    // Acts only when the wish and the actual child disagree, so repeated calls are harmless to a
    // tag already there.
    if (present && !tag) {
        const uint32_t made = FrameCreate(label.frameId, CHILD_STYLE, GM_MAP_LOCATION_CHILD_TAG,
                                          GmMapLocationTagProc, label.mission, nullptr);
        FrameSetDepth(made, 0);
        // True when the location flag is set and the point flag is not. LabelCreate makes a name
        // child only for the point flag, so here the tooltip is what carries the name.
        if ((travel & (GM_MAP_LOCATION | GM_MAP_POINT)) == GM_MAP_LOCATION) {
            const char16_t* name = TextEncode(row[CONST_MISSION_WORD_NAME]);
            // The last argument is a size in bytes with the terminator: a four-letter name gives
            // (4 + 1) * 2 = 10.
            FrameSetTooltip(
                made, 0, UiCtlTipTextProc, name,
                uint32_t((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
        }
    } else if (!present && tag) {
        FrameDestroy(tag);
    }
}

// Needs the name child, so it does nothing for labels without one.
void NameColour(const LabelInstance& label) {
    const uint32_t name = FrameGetChild(label.frameId, GM_MAP_LOCATION_CHILD_NAME);
    if (!name)
        return;
    const uint32_t quest = GmMapGetActiveQuestMission();
    // Mission 17 is also marked while the active quest leads to mission 837, in addition to the
    // plain match.
    const bool green =
        quest == label.mission || (label.mission == MISSION_17 && quest == QUEST_MISSION_837);
    const uint32_t colour = green ? NAME_QUEST_COLOR : 0;
    CtlTextSetColor(name, &colour);
}

// Creates the name first and then the tag if it is due, and colours the name last because
// NameColour looks the child up.
void LabelCreate(const FrameMsgHdr* hdr, const void* arg) {
    const auto* create = static_cast<const FrameCreateMsg*>(arg);
    const auto mission = uint32_t(create ? create->createParam : MISSIONS);
    ASSERTMSG(mission < MISSIONS, "m_mission < MISSIONS");
    auto* label = new LabelInstance{hdr->frameId, mission};
    *hdr->param = reinterpret_cast<uintptr_t>(label);
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    const uint32_t travel = GmMapGetMissionTravelFlags(mission);
    if (travel & GM_MAP_POINT) {
        // Copied into a local string so the text stays put while the child is created. The create
        // parameter is the address of the local pointer below, valid only during the FrameCreate
        // call.
        const std::u16string name = TextEncode(LocationFramesRow(mission)[CONST_MISSION_WORD_NAME]);
        const char16_t* text = name.c_str();
        const uint32_t child =
            FrameCreate(hdr->frameId, CHILD_STYLE, GM_MAP_LOCATION_CHILD_NAME, CtlTextProc,
                        reinterpret_cast<uintptr_t>(&text), nullptr);
        FrameSetDepth(child, 1);
        FrameSetTextStyle(child, travel & GM_MAP_LOCATION ? NAME_STYLE_LOCATION : NAME_STYLE_POINT);
    }
    TagPresence(*label);
    NameColour(*label);
    for (const uint32_t event : LABEL_EVENTS)
        FrameRegisterMsg(hdr->frameId, UI_GAME_EVENT_FIRST + event);
}

// A missing child counts as zero by zero, so the measure case needs no special branch for the
// name.
FramePoint MeasureChild(uint32_t child) {
    return child ? FrameMeasure(child, {0, 0}) : FramePoint{0, 0};
}

} // namespace

// Class messages and create are handled in a first switch because no instance exists yet; the
// second switch may rely on tag. Cases that break still reach FrameDefProc, while those that
// return 1 end there.
uint32_t GmMapLocationTagProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        ClassStart();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CLASS_SHUTDOWN:
        ClassEnd();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        TagCreate(hdr, arg);
        return FrameDefProc(hdr, arg, out);
    default:
        break;
    }
    auto* tag = hdr->frameId ? reinterpret_cast<TagInstance*>(*hdr->param) : nullptr;
    // The param is null before create and after destroy, so messages at those times get the
    // default handling.
    if (!tag)
        return FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    // The entry in Tags() goes before the delete, so GmMapLocationTagGetImages cannot find a freed
    // tag. Clearing the param sends later messages to the default.
    case FRAME_MSG_DESTROY:
        Tags().erase(tag->frameId);
        delete tag;
        *hdr->param = 0;
        break;
    case FRAME_MSG_HIT_CLIENT:
        if (!TagTakesClicks(*tag)) {
            *static_cast<const FrameHitTestMsg*>(arg)->result = 0;
            return 1;
        }
        break;
    // Other buttons are consumed too, but only button 0 is reported to the parent.
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (mouse->button == 0)
            FrameNotify(tag->frameId,
                        mouse->doubleClick & 1 ? GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK
                                               : GM_MAP_LOCATION_NOTIFY_CLICK,
                        0, 0);
        return 1;
    }
    case FRAME_MSG_HOVER:
        Rebuild(tag);
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameLayoutMsg*>(arg);
        // Each picture is placed so that its reference point falls on the tag's centre, which
        // lines up pictures of different sizes. List 0 alone measures 48 by 60 and has its
        // reference at 30, 40, so it starts at 24 - 30 = -6 and 30 - 40 = -10.
        for (size_t i = 0; i < tag->current.size(); ++i) {
            const GmMapTokenGeometry g = GmMapTokenGetGeometry(tag->current[i]);
            FrameSetRect(FrameGetChild(tag->frameId, CHILD_IMAGE_FIRST + uint32_t(i)),
                         {layout->clientWidth / 2 - g.refX, layout->clientHeight / 2 - g.refY},
                         {g.w, g.h});
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        GmMapTagMeasure(tag->current, &measure->desired->x, &measure->desired->y);
        return 1;
    }
    case FRAME_MSG_TIMER:
        Pulse(tag, static_cast<const FrameMsgTimer*>(arg)->code);
        return 1;
    case GM_MAP_LOCATION_MSG_MISSION:
        ASSERTMSG(out, "mission");
        *static_cast<uint32_t*>(out) = tag->mission;
        return 1;
    case GM_MAP_LOCATION_MSG_LOOK: {
        const uint32_t look = *static_cast<const uint32_t*>(arg);
        // The layout is invalidated explicitly because Apply reports only a change of size; new
        // pictures may measure the same and still have other reference points.
        if (look != tag->look) {
            tag->look = look;
            Rebuild(tag);
            FrameInvalidateLayout(tag->frameId);
        }
        return 1;
    }
    default:
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            OnTagEvent(tag, hdr->msgId - UI_GAME_EVENT_FIRST, arg);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmMapLocationLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        LabelCreate(hdr, arg);
        return FrameDefProc(hdr, arg, out);
    }
    auto* label = hdr->frameId ? reinterpret_cast<LabelInstance*>(*hdr->param) : nullptr;
    if (!label)
        return FrameDefProc(hdr, arg, out);
    // Looked up afresh for each message, as TagPresence may have made or destroyed the tag since
    // the last one.
    const uint32_t tag = FrameGetChild(label->frameId, GM_MAP_LOCATION_CHILD_TAG);
    const uint32_t name = FrameGetChild(label->frameId, GM_MAP_LOCATION_CHILD_NAME);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        delete label;
        *hdr->param = 0;
        break;
    // Passes the tag's clicks on under the label's own id, so the label's parent deals with the
    // label alone.
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(arg);
        if (notify->childCode == GM_MAP_LOCATION_CHILD_TAG &&
            (notify->notifyId == GM_MAP_LOCATION_NOTIFY_CLICK ||
             notify->notifyId == GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK)) {
            FrameNotify(label->frameId, notify->notifyId, 0, 0);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameLayoutMsg*>(arg);
        if (layout->clientWidth == 0 || layout->clientHeight == 0)
            break;
        // The order matters: the name takes its height from the bottom of margins first, and the
        // tag is then placed on the lower edge of what is left, directly above it.
        FrameRectF margins = {0, 0, layout->clientWidth, layout->clientHeight};
        if (name)
            FramePlaceInMargins(name, PLACE_UNDER, &margins, nullptr);
        if (tag)
            FramePlaceInMargins(tag, PLACE_UNDER, &margins, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        // The name's height counts twice, once for the name and once as blank space above the tag.
        // A 48 by 60 tag with an 80 by 12 name gives 80 by 84, and the tag's centre at 12 + 30 =
        // 42 is half of that.
        const FramePoint t = MeasureChild(tag), n = MeasureChild(name);
        // With a tag, the tag's centre is the label's centre.
        *measure->desired = tag ? FramePoint{std::max(t.x, n.x), t.y + 2 * n.y} : n;
        return 1;
    }
    case GM_MAP_LOCATION_MSG_MISSION:
        ASSERTMSG(out, "mission");
        *static_cast<uint32_t*>(out) = label->mission;
        return 1;
    case GM_MAP_LOCATION_MSG_LOOK: {
        const uint32_t look = *static_cast<const uint32_t*>(arg);
        ASSERTMSG(look <= GM_MAP_LOOK_OVERVIEW, "No valid case for switch variable 'msg'");
        // The name is shown only in the close look; the tag chooses its own pictures from the same
        // value.
        if (name)
            FrameShow(name, look == GM_MAP_LOOK_CLOSE ? 1 : 0);
        if (tag)
            FrameSendMsg(tag, GM_MAP_LOCATION_MSG_LOOK, &look, nullptr);
        return 1;
    }
    case UI_GAME_EVENT_FIRST + EVENT_ALT_MISSIONS:
        // This may create or destroy the tag, so the tag id read above must not be used after it.
        TagPresence(*label);
        break;
    case UI_GAME_EVENT_FIRST + EVENT_QUEST_DESELECTED:
    case UI_GAME_EVENT_FIRST + EVENT_QUEST_ACTIVE:
        NameColour(*label);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Gives a pointer into the live tag, or null for a frame that is not a tag. Its contents change
// with each rebuild and it dies with the tag, so callers should not keep it.
const std::vector<GmMapImageToken>* GmMapLocationTagGetImages(uint32_t tagFrame) {
    const auto found = Tags().find(tagFrame);
    return found != Tags().end() ? &found->second->current : nullptr;
}
