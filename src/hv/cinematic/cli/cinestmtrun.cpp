// What the timed actions do when their time comes, and the release of a script.
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/cinematic/cli/cineint.h"

namespace {

// Indexed by a statement's category to give the sound type whose scale is changed: category 2
// becomes type 3, and no category leads to type 2. RunSoundVolume checks the category against the
// table's size before indexing.
constexpr uint32_t CATEGORY_SOUND_TYPES[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
constexpr uint32_t PLAY_FLAGS_AMBIENT = 1;
constexpr uint32_t PLAY_FLAGS_MUSIC = 3;
constexpr uint32_t PLAY_FLAGS_VOICE = 4;
constexpr uint32_t PLAY_FLAG_FOLLOW_LEVEL = 0x10000;
constexpr uint32_t PLAY_FLAG_RAISED = 0x2000;
constexpr uint32_t SOUND_STOP_MS = 500;
constexpr uint32_t SCALE_RESET_MS = 250;
constexpr float CAMERA_EFFECT_SCALE = 0.32f;
constexpr float HEIGHT_OFFSET_BASE = 80;

const CineCliWorld& World() {
    return CineWorld();
}

// The record is passed by address, and the callers here build it on their own stack, so a receiver
// that needs it after the broadcast has to copy it.
void BroadcastToWorld(uint32_t msg, const void* record) {
    World().broadcast(msg, record, nullptr);
}

float Ms(uint32_t ms) {
    return float(ms) / 1000.0f;
}

// Whole percent to a fraction, 50 giving 0.5. Values above 100 are not limited here and give more
// than 1.
float Percent(uint32_t value) {
    return float(value) / 100.0f;
}

// The agent of a character token; 0 and nothing to do when the token is unknown.
uint32_t Agent(const CineScript* script, uint32_t token) {
    return CineCharAgent(script, token);
}

// An order serves a single PlaySound call, since its token pointers refer to the running action's
// words. If both pointers were set, the character would be used and the position ignored.
struct SoundOrder {
    uint32_t fileId;
    uint32_t volume;
    uint32_t flags;
    const uint32_t* charToken; // either or none
    const uint32_t* posToken;
};

// Plays the sound in the world when a place is found and flat when not, so a missing agent or an
// unknown position token costs the placing but not the sound. Returns null for file id 0 or when
// no handle comes back. The out agent is written only for an agent that validates, so the caller
// must set it to 0 first.
HandleRec* PlaySound(CineScript* script, const SoundOrder& order, uint32_t* agentOut) {
    if (!order.fileId)
        return nullptr;
    const CineCliWorld& world = World();
    float place[3] = {};
    bool placed = false;
    uint32_t flags = order.flags | PLAY_FLAG_RAISED;
    if (order.charToken) {
        const uint32_t agent = Agent(script, *order.charToken);
        if (agent && world.avValidate(agent)) {
            // An agent that validates is reported even if its position cannot be had: the sound is
            // then played flat, and a voice still gets its lip sync.
            placed = world.avGetPosition(agent, place);
            *agentOut = agent;
        }
        // Of the three flag sets passed in, only voice (4) has neither low bit; ambient (1) and
        // music (3) do not get the extra flag. It depends on the character token being given, not
        // on the agent being found.
        if (!(order.flags & 3))
            flags |= PLAY_FLAG_FOLLOW_LEVEL;
    } else if (order.posToken) {
        auto found = script->positions.find(*order.posToken);
        if (found != script->positions.end()) {
            std::copy(found->second.point, found->second.point + 3, place);
            placed = true;
        }
    }
    HandleRec* sound =
        placed ? world.sndPlay3d(order.fileId, flags, place) : world.sndPlay(order.fileId, flags);
    if (!sound)
        return nullptr;
    // The volume is a percentage, so 50 sets 0.5. A value at or above the full volume needs no
    // call, and so a received volume can never raise a sound above full.
    if (order.volume < CINE_VOLUME_FULL)
        world.sndSetVolume(sound, Percent(order.volume));
    // The script keeps the handle so that CineDestroyScript can stop the sound.
    script->sounds.push_back(sound);
    return sound;
}

// The word layout differs by statement: an unplaced sound has {file, volume}, while a placed one
// has its token first, {token, file, volume}.
void RunSound(CineScript* script, const CineAction& action) {
    const uint32_t* w = action.word;
    uint32_t agent = 0;
    switch (action.code) {
    case CINE_STMT_SOUND:
        PlaySound(script, {w[0], w[1], PLAY_FLAGS_AMBIENT, nullptr, nullptr}, &agent);
        return;
    case CINE_STMT_SOUND_TYPE3:
        PlaySound(script, {w[0], w[1], PLAY_FLAGS_MUSIC, nullptr, nullptr}, &agent);
        return;
    case CINE_STMT_SOUND_TYPE4:
        PlaySound(script, {w[0], w[1], PLAY_FLAGS_VOICE, nullptr, nullptr}, &agent);
        return;
    case CINE_STMT_SOUND_AT_CHAR:
        PlaySound(script, {w[1], w[2], PLAY_FLAGS_AMBIENT, &w[0], nullptr}, &agent);
        return;
    case CINE_STMT_SOUND_AT_POS:
        PlaySound(script, {w[1], w[2], PLAY_FLAGS_AMBIENT, nullptr, &w[0]}, &agent);
        return;
    // Reached for CINE_STMT_VOICE, the one code that CineRunAction sends here without a case
    // above. A new sound code added there but not here would be played as a voice.
    default: {
        HandleRec* sound =
            PlaySound(script, {w[1], w[2], PLAY_FLAGS_VOICE, &w[0], nullptr}, &agent);
        if (!sound || !agent)
            return;
        World().avSetLipSyncSound(agent, sound);
        // An agent is listed once however many voices it speaks, so the release stops its lip sync
        // a single time.
        if (std::find(script->lipSyncAgents.begin(), script->lipSyncAgents.end(), agent) ==
            script->lipSyncAgents.end())
            script->lipSyncAgents.push_back(agent);
        return;
    }
    }
}

// A received category or volume past the table is the server's: refused or clamped here.
void RunSoundVolume(CineScript* script, const CineAction& action) {
    const uint32_t category = action.word[0];
    uint32_t volume = action.word[1];
    if (category >= CINE_SOUND_CATEGORIES) {
        LogMsgA(2, "Cinematic sound category %u past %u: ignored", category, CINE_SOUND_CATEGORIES);
        return;
    }
    if (volume > CINE_VOLUME_FULL) {
        LogMsgA(2, "Cinematic sound volume %u past %u: clamped", volume, CINE_VOLUME_FULL);
        volume = CINE_VOLUME_FULL;
    }
    // With category 2, volume 50 and third word 1000, type 3 goes to scale 0.5 over 1000 ms.
    World().sndSetTypeScale(CATEGORY_SOUND_TYPES[category], Percent(volume), action.word[2]);
    // Set only once a scale has really been sent; a refused category returns before this and
    // leaves the flag as it was.
    script->flags |= CINE_SCRIPT_VOLUME_CHANGED;
}

void Fade(uint32_t ms, CineFadeColor colour) {
    const CineCliFadeEvent event = {float(ms) * 0.001f, colour.colour, colour.mode};
    BroadcastToWorld(UI_MSG_CINEMATIC_FADE_COLOR, &event);
}

// "name: line" as coded text; null when either piece is not valid coded text.
const char16_t* CharacterLine(const CineScript* script, uint32_t token, uint32_t lineOffset) {
    // An unknown token gives null silently, whereas text that fails validation is also logged.
    auto found = script->chars.find(token);
    if (found == script->chars.end())
        return nullptr;
    const char16_t* name = CinePoolText(script, found->second.nameOffset);
    const char16_t* line = CinePoolText(script, lineOffset);
    if (!TextValidateCoded(name) || !TextValidateCoded(line)) {
        LogMsgA(2, "Cinematic line of token %u is not valid coded text: not shown", token);
        return nullptr;
    }
    return TextEncodeParams(CINE_TEXT_CHARACTER_LINE, TEXT_PARAM_CODED1, name,
                            TEXT_PARAM_CODED1 + 1, line, 0);
}

// Broadcasts the line built from word 1, and for the voice variant also stores the one built from
// word 2. If the shown line cannot be built, the stored voice line is not touched either.
void RunLine(CineScript* script, const CineAction& action) {
    const char16_t* text = CharacterLine(script, action.word[0], action.word[1]);
    if (!text)
        return;
    const CineCliTextEvent event = {text, CINE_LINE_MS};
    BroadcastToWorld(UI_MSG_CINEMATIC_TEXT, &event);
    if (action.code != CINE_STMT_CHAR_VOICE_LINE)
        return;
    // A voice text that cannot be built leaves the script's earlier voice line in place.
    if (const char16_t* voice = CharacterLine(script, action.word[0], action.word[2]))
        script->voiceLine = voice;
}

// Stores how far the agent's height exceeds the base of 80: a height of 100 gives 20, and a
// shorter agent gives a negative offset. Without a usable agent the previous offset stays in
// force.
void RunHeightOffset(CineScript* script, uint32_t token) {
    const uint32_t agent = Agent(script, token);
    if (!agent)
        return;
    if (!World().avValidate(agent)) {
        LogMsgA(2, "Character token %u invalid agent", token);
        return;
    }
    script->heightOffset = World().avGetHeight(agent) - HEIGHT_OFFSET_BASE;
}

// Word 0 is the character token for each of these statements; the meaning of the other two words
// depends on the code. A token without an agent drops the statement without a log line.
void RunAnimation(const CineScript* script, const CineAction& action) {
    const uint32_t agent = Agent(script, action.word[0]);
    if (!agent)
        return;
    const CineCliWorld& world = World();
    const uint32_t b = action.word[1];
    const uint32_t c = action.word[2];
    switch (action.code) {
    case CINE_STMT_CHAR_FADE:
        world.avSetFadeTarget(agent, Percent(b), c);
        return;
    case CINE_STMT_CHAR_EFFECT_MODE:
        world.avSetEffectMode(agent, b);
        return;
    case CINE_STMT_ANIM:
    case CINE_STMT_ANIM_LOOP:
        world.avPlayAnimation(agent, b, action.code == CINE_STMT_ANIM_LOOP, 0);
        return;
    case CINE_STMT_ANIM_OFFSET:
        // The message is only a warning: the animation is still played with offset 0.
        if (!c)
            LogMsgA(2, "CharacterAnimateOffset will choose a random animation if offset is 0!");
        world.avPlayAnimation(agent, b, 0, c);
        return;
    case CINE_STMT_ANIM_LOOP_OFFSET:
        if (!c)
            LogMsgA(2, "CharacterAnimateLoopBeginOffset will choose a random animation if "
                       "offset is 0!");
        world.avPlayAnimation(agent, b, 1, c);
        return;
    case CINE_STMT_ANIM_END:
        world.avEndAnimation(agent);
        return;
    case CINE_STMT_SEQ_PLAY:
    case CINE_STMT_SEQ_PLAY_FLAG:
        world.avPlaySequence(agent, b, action.code == CINE_STMT_SEQ_PLAY_FLAG);
        return;
    case CINE_STMT_SEQ_STOP:
        world.avStopSequence(agent, b);
        return;
    // Reached for CINE_STMT_SEQ_VALUE, whose third word is a percentage: 25 is sent as 0.25.
    default:
        world.avSetSequenceValue(agent, b, Percent(c));
        return;
    }
}

void RunScreen(const CineAction& action) {
    const CineCliWorld& world = World();
    const uint32_t* w = action.word;
    switch (action.code) {
    case CINE_STMT_SCREEN_FADE_IN:
        world.postFadeIn(Ms(w[0]));
        return;
    case CINE_STMT_SCREEN_VALUE:
        world.postSetValue(Percent(w[0]));
        return;
    case CINE_STMT_SCREEN_RANGE:
        world.postSetRange(Percent(w[0]), Percent(w[1]));
        return;
    case CINE_STMT_SCREEN_FADE_OUT:
        world.postFadeOut(Ms(w[0]));
        return;
    // Reached for CINE_STMT_SCREEN_TINT. A colour index past the table becomes colour 0 instead of
    // being looked up. The low byte goes first, so 0xFF8040 is passed as {0x40, 0x80, 0xFF}.
    default: {
        // The colour's red, green and blue bytes, blue first as the effect reads them.
        const uint32_t colour = w[2] < CINE_FADE_COLORS ? CineFadeColorGet(w[2]).colour : 0;
        const uint8_t rgb[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
        world.postSetTint(Percent(w[0]), rgb, Percent(w[1]));
        return;
    }
    }
}

// Every repeatable statement of the loop's id again, after this action's time; loops
// among them with one pass less.
void RunLoop(CineScript* script, const CineAction& action) {
    // A count of 0 is where a repeating loop ends, because each pass schedules the loop statement
    // again with one less.
    const uint32_t count = action.word[0];
    if (!count)
        return;
    // The action carries only the index of its statement, so the id that ties the loop to its
    // group is looked up there.
    const uint32_t id = script->statements[action.statement].id;
    for (uint32_t i = 0; i < script->statements.size(); ++i) {
        const CineStatement& statement = script->statements[i];
        if (statement.id != id || !CineStatementIsRepeatable(statement.code))
            continue;
        // Times add up: a loop action at 4000 ms puts a statement written for 500 ms at 4500 ms.
        // The words come from the script's statement, so a repeat starts from the original values.
        CineAction again = {action.time + statement.time,
                            statement.code,
                            i,
                            {statement.word[0], statement.word[1], statement.word[2]}};
        // The count comes from the running action, not from the statement, which still holds the
        // original. Taking the statement's count here would never reach 0. Starting at 2, the
        // following passes carry 1 and then 0.
        if (statement.code == CINE_STMT_LOOP)
            again.word[0] = count - 1;
        // The budget belongs to the script and is shared by all its loops. Several loops under one
        // id schedule each other again, so the number of actions can grow much faster than the
        // counts suggest; this bounds the total.
        if (!script->loopBudget) {
            LogMsgA(2, "Cinematic loops scheduled %u actions: no more", CINE_MAX_ACTIONS);
            return;
        }
        --script->loopBudget;
        if (!CineScheduleAction(script, again))
            return;
    }
}

} // namespace

// Carries out one action whose time has come. The words are read by position, and their meaning
// and unit depend on the code: times mostly arrive in milliseconds and are converted to seconds
// for receivers that take a float.
void CineRunAction(CineScript* script, const CineAction& action) {
    const uint32_t* w = action.word;
    switch (action.code) {
    case CINE_STMT_WAIT:
        return;
    case CINE_STMT_FADE_CLEAR: {
        const float seconds = Ms(w[0]);
        BroadcastToWorld(UI_MSG_CINEMATIC_FADE_CLEAR, &seconds);
        return;
    }
    case CINE_STMT_FADE_BLACK:
        Fade(w[0], CineFadeColorGet(0));
        return;
    case CINE_STMT_FADE_COLOR:
        Fade(w[0], CineFadeColorGet(w[1]));
        return;
    case CINE_STMT_SOUND_VOLUME:
        RunSoundVolume(script, action);
        return;
    case CINE_STMT_SOUND:
    case CINE_STMT_SOUND_AT_CHAR:
    case CINE_STMT_SOUND_TYPE3:
    case CINE_STMT_SOUND_AT_POS:
    case CINE_STMT_SOUND_TYPE4:
    case CINE_STMT_VOICE:
        RunSound(script, action);
        return;
    case CINE_STMT_ENV_FADE:
        World().mapEnvFade(w[0], w[1], Ms(w[2]));
        return;
    // The first word is scaled by 0.32 and the second turned into seconds: {50, 2000} is broadcast
    // as {16.0, 2.0}.
    case CINE_STMT_CAMERA_EFFECT: {
        const float values[2] = {float(w[0]) * CAMERA_EFFECT_SCALE, Ms(w[1])};
        BroadcastToWorld(UI_MSG_CAMERA_EFFECT, values);
        return;
    }
    // Unlike the statement above, the first word goes out unscaled, followed by a percentage and a
    // time: {3, 50, 2000} becomes {3.0, 0.5, 2.0}.
    case CINE_STMT_CAMERA_EFFECT_2: {
        const float values[3] = {float(w[0]), Percent(w[1]), Ms(w[2])};
        BroadcastToWorld(UI_MSG_CAMERA_EFFECT_2, values);
        return;
    }
    case CINE_STMT_HEIGHT_OFFSET:
        RunHeightOffset(script, w[0]);
        return;
    case CINE_STMT_HEIGHT_OFFSET_CLEAR:
        script->heightOffset = 0;
        return;
    // The duration is in seconds here and the event wants milliseconds, so 5 becomes 5000.
    // Character lines carry no duration and use the fixed CINE_LINE_MS.
    case CINE_STMT_SUBTITLE: {
        const CineCliTextEvent event = {CinePoolText(script, w[0]), w[1] * 1000};
        BroadcastToWorld(UI_MSG_CINEMATIC_TEXT, &event);
        return;
    }
    case CINE_STMT_CHAR_LINE:
    case CINE_STMT_CHAR_VOICE_LINE:
        RunLine(script, action);
        return;
    case CINE_STMT_CHAR_FADE:
    case CINE_STMT_CHAR_EFFECT_MODE:
    case CINE_STMT_ANIM:
    case CINE_STMT_ANIM_LOOP:
    case CINE_STMT_ANIM_OFFSET:
    case CINE_STMT_ANIM_LOOP_OFFSET:
    case CINE_STMT_ANIM_END:
    case CINE_STMT_SEQ_PLAY:
    case CINE_STMT_SEQ_STOP:
    case CINE_STMT_SEQ_VALUE:
    case CINE_STMT_SEQ_PLAY_FLAG:
        RunAnimation(script, action);
        return;
    case CINE_STMT_TEXT_PAIR: {
        const CineCliTextPairEvent event = {CinePoolText(script, w[0]), CinePoolText(script, w[1]),
                                            w[2]};
        BroadcastToWorld(UI_MSG_CINEMATIC_TEXT_PAIR, &event);
        return;
    }
    case CINE_STMT_SCREEN_FADE_IN:
    case CINE_STMT_SCREEN_VALUE:
    case CINE_STMT_SCREEN_RANGE:
    case CINE_STMT_SCREEN_FADE_OUT:
    case CINE_STMT_SCREEN_TINT:
        RunScreen(action);
        return;
    case CINE_STMT_TERRAIN_SETTING:
        World().mapSetTerrainSetting(w[0]);
        return;
    case CINE_STMT_LOOP:
        RunLoop(script, action);
        return;
    default:
        return; // a statement with no effect of its own
    }
}

// Ends the effects that outlast single actions and then frees the script, so the pointer must not
// be used afterwards. The script is read from the first loop on and must not be null.
void CineDestroyScript(CineScript* script) {
    const CineCliWorld& world = World();
    // Agents were given the handles of their voice sounds, so their lip sync ends before those
    // sounds are stopped.
    for (uint32_t agent : script->lipSyncAgents)
        world.avStopLipSyncSound(agent);
    for (HandleRec* sound : script->sounds)
        world.sndStop(sound, SOUND_STOP_MS);
    world.sndSetParam(CINE_SOUND_PARAM_KEY, 0);
    world.sndUnregisterCallback(CINE_SOUND_CALLBACK_KEY);
    // Every registered character, whatever its token number (statement 37's reset).
    for (const auto& [token, character] : script->chars)
        world.avSetFadeTarget(character.agent, 1.0f, 0);
    world.postFadeOut(0);
    // All types are reset, including those no category reaches, so the result does not depend on
    // which volume statements ran.
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
        world.sndSetTypeScale(type, 1.0f, SCALE_RESET_MS);
    delete script;
}
