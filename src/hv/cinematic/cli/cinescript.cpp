// The script player: parsing, scenes, the time line of keys and actions, and the camera.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/cinematic/cli/cineint.h"

namespace {

// Both bounds are inclusive: 30 and 180 degrees. UpdateFov puts the default in place of anything
// outside them.
constexpr float FOV_MIN = std::numbers::pi_v<float> / 6;
constexpr float FOV_KEY_MAX = std::numbers::pi_v<float>;
// A character of height 100 is looked at 75 above its position, which means 75 taken from z.
constexpr float LOOK_HEIGHT_SHARE = 0.75f;
constexpr float EASE_OUT_POWER = 0.333f;
// Lives in the same word as the key flags of the header, whose highest is 0x80, so a new flag
// there must not take this bit.
constexpr uint32_t KEY_FAILED = 0x100; // resolution failed and was logged once
constexpr char INVALID_SCRIPT[] = "Invalid cinematic script received";

// Reads the script's fields in order and never past m_end. A read that does not fit returns false
// and leaves both the position and the output unchanged, which is how a truncated script is
// noticed.
class Cursor {
public:
    Cursor(const uint8_t* at, const uint8_t* end) : m_at(at), m_end(end) {}
    bool AtEnd() const { return m_at == m_end; }
    bool Byte(uint32_t* value) { return Take(1, value); }
    // One field of a kind; a string goes to the pool and the value is its offset.
    bool Field(uint32_t kind, std::u16string* pool, uint32_t* value) {
        switch (kind) {
        case CINE_KIND_U8:
            return Take(1, value);
        case CINE_KIND_U16:
            return Take(2, value);
        case CINE_KIND_STRING:
            return String(pool, value);
        default:
            // Every other kind is four bytes wide, signed or not; Store decides how to read the
            // value.
            return Take(4, value);
        }
    }

private:
    bool Take(uint32_t bytes, uint32_t* value) {
        if (uint32_t(m_end - m_at) < bytes)
            return false;
        *value = bytes == 1 ? m_at[0] : bytes == 2 ? LoadU16(m_at) : LoadU32(m_at);
        m_at += bytes;
        return true;
    }
    // Nothing is added to the pool unless the terminator lies within the data.
    bool String(std::u16string* pool, uint32_t* offset) {
        const uint8_t* at = m_at;
        // A first pass only looks for the zero unit, a second copies. For "Ab" with a pool of 6
        // units the offset is 6 and the pool grows by 3, terminator included.
        while (m_end - at >= 2 && LoadU16(at))
            at += 2;
        if (m_end - at < 2)
            return false;
        *offset = uint32_t(pool->size());
        for (const uint8_t* unit = m_at; unit < at; unit += 2)
            pool->push_back(char16_t(LoadU16(unit)));
        pool->push_back(u'\0');
        // Steps over the terminator, so the next field starts right behind the string.
        m_at = at + 2;
        return true;
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
};

float SignedFloat(uint32_t value) {
    // The cursor returns unsigned words; the cast brings the sign back, so 0xFFFFFFFF becomes -1.
    return float(int32_t(value));
}

// Turns the raw field into the unit the player works in and puts it in the slot the field list
// names. Floats are kept as bit patterns in the words, so Schedule and Define must read them back
// with CineWordFloat.
void Store(CineStatement* statement, uint32_t slot, uint32_t value) {
    uint32_t stored = value;
    switch (slot) {
    case CINE_SLOT_CODE:
        statement->code = value;
        return;
    case CINE_SLOT_ID:
        statement->id = value;
        return;
    case CINE_SLOT_SCENE:
        statement->scene = value;
        return;
    case CINE_SLOT_TIME:
        // Milliseconds to seconds: 1500 becomes 1.5.
        statement->time = SignedFloat(value) / 1000.0f;
        return;
    case CINE_SLOT_A_FLOAT:
    case CINE_SLOT_B_FLOAT:
    case CINE_SLOT_C_FLOAT:
    case CINE_SLOT_D_FLOAT:
        stored = CineFloatWord(SignedFloat(value));
        break;
    case CINE_SLOT_B_ANGLE16:
        // The narrowing restores the sign of a 16-bit angle, which was read without one: 0xFFA6 is
        // -90 degrees. The 8-bit case below does the same, with 0xE2 as -30.
        stored = CineFloatWord(CineAngleFromDegrees(int16_t(value)));
        break;
    case CINE_SLOT_A_ANGLE8:
    case CINE_SLOT_C_ANGLE8:
        stored = CineFloatWord(CineAngleFromDegrees(int8_t(value)));
        break;
    default:
        break;
    }
    // A slot that maps to none of the four words is dropped here instead of writing outside the
    // array.
    const uint32_t word = CineSlotWord(slot);
    if (word < 4)
        statement->word[word] = stored;
}

// A definition replaces an earlier one of the same token.
void Define(CineScript* script, const CineStatement& statement) {
    const uint32_t token = statement.word[0];
    CinePosToken& position = script->positions[token];
    position.point[0] = CineWordFloat(statement.word[1]);
    position.point[1] = CineWordFloat(statement.word[2]);
    if (statement.code == CINE_STMT_POSITION) {
        position.point[2] = CineWordFloat(statement.word[3]);
        return;
    }
    float z = 0;
    // The altitude is asked once, while parsing, so the position does not follow a terrain that
    // changes later.
    if (!CineWorld().groundAltitude(position.point[0], position.point[1], &z)) {
        LogMsgA(2, "Cinematic position token %u at (%g, %g) is off the terrain: z 0", token,
                double(position.point[0]), double(position.point[1]));
        z = 0;
    }
    position.point[2] = z;
}

// One statement from the cursor; false when the script breaks here.
bool ParseStatement(Cursor* cursor, bool readIds, CineScript* script) {
    uint32_t code = 0;
    // The result can be ignored: CineParse calls this only while the cursor is not at its end, so
    // one byte is there.
    cursor->Byte(&code);
    const CineFieldList* list = CineStatementGet(code);
    if (!list) {
        LogMsgA(2, "%s (statement code %u)", INVALID_SCRIPT, code);
        return false;
    }
    CineStatement statement;
    statement.code = code;
    // Starts at 1 because the code, the first field, has been read already.
    for (uint32_t i = 1; i < list->count; ++i) {
        const CineField& field = list->fields[i];
        // Without ids in the script the field takes up no bytes, so it is skipped without moving
        // the cursor and the id keeps its default.
        if (field.slot == CINE_SLOT_ID && !readIds)
            continue;
        uint32_t value = 0;
        // The broken statement is not added; those parsed before it stay in the script.
        if (!cursor->Field(field.kind, &script->pool, &value)) {
            LogMsgA(2, "%s", INVALID_SCRIPT);
            return false;
        }
        Store(&statement, field.slot, value);
    }
    // Definitions take effect while parsing and are never scheduled, so they are missing from the
    // statement indices that the scenes refer to.
    if (code == CINE_STMT_POSITION || code == CINE_STMT_GROUND_POSITION)
        Define(script, statement);
    else
        script->statements.push_back(statement);
    return true;
}

// One entry per scene number up to the highest; a later run of a number replaces an earlier.
void BuildScenes(CineScript* script) {
    const std::vector<CineStatement>& statements = script->statements;
    uint32_t highest = 0;
    for (const CineStatement& statement : statements)
        highest = std::max(highest, statement.scene);
    // Scenes of 1, 1, 3 give four entries: 1 is {0, 2}, 3 is {2, 1}, and 0 and 2 stay {0, 0},
    // which runs nothing. For 1, 2, 1 the entry of scene 1 ends as {2, 1}.
    script->scenes.assign(statements.empty() ? 0 : highest + 1, {0, 0});
    for (uint32_t first = 0; first < statements.size();) {
        uint32_t end = first + 1;
        while (end < statements.size() && statements[end].scene == statements[first].scene)
            ++end;
        script->scenes[statements[first].scene] = {first, end - first};
        first = end;
    }
}

uint32_t KeyFlags(uint32_t flagsByte, bool angle) {
    // Zero means a jump to the key when its time comes; any other value means moving towards it.
    if (!flagsByte)
        return 0;
    uint32_t flags = CINE_KEY_INTERPOLATE;
    // Bits 3 and 4: a byte of 9 gives ease-in, 17 gives ease-out, and 3 counts as ease-out too.
    const uint32_t easing = (flagsByte >> 3) & 3;
    if (easing == 1)
        flags |= CINE_KEY_EASE_IN;
    else if (easing >= 2)
        flags |= CINE_KEY_EASE_OUT;
    if (angle) {
        // Increasing yaw wins when both direction bits are set. With neither, UpdateAngle picks
        // the shorter way.
        if (flagsByte & 4)
            flags |= CINE_KEY_YAW_UP;
        else if (flagsByte & 2)
            flags |= CINE_KEY_YAW_DOWN;
    }
    return flags;
}

bool Full(const CineScript* script) {
    // The bound covers the three key lists and the actions together, so a scene with many keys
    // leaves less room for actions.
    const size_t pending = script->angleKeys.size() + script->fovKeys.size() +
                           script->lookKeys.size() + script->actions.size();
    if (pending < CINE_MAX_ACTIONS)
        return false;
    LogMsgA(2, "Cinematic: %u events pending; the scene's further events are dropped",
            CINE_MAX_ACTIONS);
    return true;
}

// Puts one statement at the absolute script time given, as a key for the camera or as an action.
// Everything is appended, so the order of the statements is the order in the lists.
void Schedule(CineScript* script, uint32_t index, float at) {
    const CineStatement& statement = script->statements[index];
    CineKey key;
    key.time = at;
    key.type = statement.code;
    switch (statement.code) {
    case CINE_STMT_ANGLE:
    case CINE_STMT_ANGLE_CURRENT:
        key.flags = KeyFlags(statement.word[3], true);
        key.angle = {CineWordFloat(statement.word[0]), CineWordFloat(statement.word[1]),
                     CineWordFloat(statement.word[2]), statement.word[3]};
        script->angleKeys.push_back(key);
        return;
    case CINE_STMT_FOV:
    case CINE_STMT_FOV_CURRENT:
        key.flags = KeyFlags(statement.word[1], false);
        key.fov = CineWordFloat(statement.word[0]);
        script->fovKeys.push_back(key);
        return;
    case CINE_STMT_LOOK_CHAR:
    case CINE_STMT_LOOK_POS:
    case CINE_STMT_LOOK_POS_RAISED:
    case CINE_STMT_LOOK_INITIAL:
    case CINE_STMT_LOOK_FOLLOW:
        key.flags = KeyFlags(statement.word[1], false);
        // A followed character is resolved again every frame because of CINE_KEY_FOLLOW; the plain
        // one keeps the point it had when first resolved.
        if (statement.code == CINE_STMT_LOOK_CHAR)
            key.flags |= CINE_KEY_RESOLVE_ONCE;
        else if (statement.code == CINE_STMT_LOOK_FOLLOW)
            key.flags |= CINE_KEY_RESOLVE_ONCE | CINE_KEY_FOLLOW;
        key.token = statement.word[0];
        key.relative = statement.word[2];
        script->lookKeys.push_back(key);
        return;
    default:
        script->actions.push_back(
            {at, statement.code, index, {statement.word[0], statement.word[1], statement.word[2]}});
        return;
    }
}

// A character's point with the look-at raised to three quarters of its height (up is -z).
bool CharPoint(const CineScript* script, uint32_t token, const char* what, bool* logged,
               float point[3], float* height) {
    auto found = script->chars.find(token);
    if (found == script->chars.end()) {
        // The caller's flag keeps this to one message for a key, although an unresolved key is
        // tried again every frame.
        if (!*logged)
            LogMsgA(2, "%s token %u unavailable for resolution", what, token);
        *logged = true;
        return false;
    }
    const CineCliWorld& world = CineWorld();
    const uint32_t agent = found->second.agent;
    // A known token whose agent is not valid fails without a message and without marking the key,
    // so a later frame can succeed once the agent is there.
    if (!world.avValidate(agent))
        return false;
    world.avGetPosition(agent, point);
    *height = world.avGetHeight(agent);
    return true;
}

// Fills the key's point from its token. A key already resolved is answered from its stored point
// unless it follows; on failure the stored point stays as it was and false is returned.
bool Resolve(const CineScript* script, CineKey* key) {
    if ((key->flags & CINE_KEY_RESOLVED) && !(key->flags & CINE_KEY_FOLLOW))
        return true;
    bool logged = (key->flags & KEY_FAILED) != 0;
    float point[3] = {};
    float height = 0;
    bool resolved = false;
    switch (key->type) {
    case CINE_STMT_LOOK_CHAR:
    case CINE_STMT_LOOK_FOLLOW:
        resolved = CharPoint(script, key->token, "Character", &logged, point, &height);
        point[2] -= LOOK_HEIGHT_SHARE * height;
        break;
    case CINE_STMT_LOOK_POS:
    case CINE_STMT_LOOK_POS_RAISED: {
        auto found = script->positions.find(key->token);
        if (found == script->positions.end()) {
            if (!logged)
                LogMsgA(2, "Position token %u unavailable for resolution", key->token);
            logged = true;
            break;
        }
        std::copy(found->second.point, found->second.point + 3, point);
        resolved = true;
        if (key->type == CINE_STMT_LOOK_POS_RAISED) {
            float ignored[3] = {};
            // Only the height of the relative character is wanted; its position goes to a scratch
            // array. If it cannot be resolved the whole key fails, even though the position itself
            // was found.
            resolved = CharPoint(script, key->relative, "Relative", &logged, ignored, &height);
            point[2] -= height;
        }
        break;
    }
    // The look-at captured at the start of scene 1.
    default:
        std::copy(script->initialLookAt, script->initialLookAt + 3, point);
        resolved = true;
        break;
    }
    if (logged)
        key->flags |= KEY_FAILED;
    if (!resolved)
        return false;
    std::copy(point, point + 3, key->point);
    key->flags |= CINE_KEY_RESOLVED;
    return true;
}

// What a key does as it becomes its list's current key.
void BecomeCurrent(CineScript* script, std::deque<CineKey>* list) {
    CineKey& key = list->front();
    if (key.type == CINE_STMT_ANGLE_CURRENT) {
        // Takes over the state of the last frame, since the lists advance before the angle is
        // updated. Changing the type makes this happen once and lets the key be an ordinary
        // starting point from then on.
        key.angle = {script->angle.distance, script->angle.yaw, script->angle.pitch,
                     key.angle.flagsByte};
        key.type = CINE_STMT_ANGLE;
    } else if (key.type == CINE_STMT_FOV_CURRENT) {
        key.fov = script->fov;
        key.type = CINE_STMT_FOV;
    } else if (list == &script->lookKeys) {
        // A failure can be ignored here because UpdateLook tries again each frame.
        Resolve(script, &key);
    }
}

void AdvanceList(CineScript* script, std::deque<CineKey>* list) {
    bool moved = false;
    // The front is given up only when the key after it is due, so the last key of a list stays and
    // holds the camera. With keys at 0, 1 and 2 and the time at 2.5, both earlier ones go in one
    // call and only the last becomes current.
    while (list->size() >= 2 && (*list)[1].time <= script->time) {
        list->pop_front();
        moved = true;
    }
    if (moved)
        BecomeCurrent(script, list);
}

// The share of the way from the current key to the next; negative when the next key does
// not interpolate.
float Share(const CineScript* script, const std::deque<CineKey>& list) {
    if (list.size() < 2 || !(list[1].flags & CINE_KEY_INTERPOLATE))
        return -1;
    const float t1 = list[0].time;
    const float t2 = list[1].time;
    // Keys at the same time would divide by zero, so the way counts as done. Otherwise, keys at 1
    // and 3 with the time at 2 give 0.5, which easing turns into 0.125 or about 0.794.
    float s = t1 == t2 ? 1.0f : (script->time - t1) / (t2 - t1);
    if (list[1].flags & CINE_KEY_EASE_IN)
        s = s * s * s;
    else if (list[1].flags & CINE_KEY_EASE_OUT)
        s = std::pow(s, EASE_OUT_POWER);
    return s;
}

float Lerp(float a, float b, float s) {
    return a + (b - a) * s;
}

void UpdateAngle(CineScript* script) {
    std::deque<CineKey>& list = script->angleKeys;
    if (list.empty())
        return;
    // The angle keeps its value while the list is empty. A next key that is to take the current
    // angle has no angle of its own yet, so there is nothing to move towards.
    const float s = Share(script, list);
    // A key still to take the current angle holds it.
    if (s < 0 || list[1].type == CINE_STMT_ANGLE_CURRENT) {
        script->angle = list[0].angle;
        return;
    }
    const CineAngle& from = list[0].angle;
    CineKey& next = list[1];
    const float yaw = CineWrapAngle(from.yaw);
    float nextYaw = CineWrapAngle(next.angle.yaw);
    // The shorter way is chosen once and kept in the key, so later frames turn the same way. From
    // 10 to 350 degrees the yaw goes down.
    if (!(next.flags & (CINE_KEY_YAW_DOWN | CINE_KEY_YAW_UP))) {
        const bool down = (nextYaw < yaw && yaw - nextYaw <= std::numbers::pi_v<float>) ||
                          (nextYaw > yaw && nextYaw - yaw > std::numbers::pi_v<float>);
        next.flags |= down ? CINE_KEY_YAW_DOWN : CINE_KEY_YAW_UP;
    }
    // Moves the target by a full turn when it lies on the wrong side of the start, so that a plain
    // Lerp turns the chosen way: going up from 350 to 10 aims at 370, and halfway is 360, wrapped
    // again below.
    if ((next.flags & CINE_KEY_YAW_UP) && nextYaw < yaw)
        nextYaw += 2 * std::numbers::pi_v<float>;
    else if ((next.flags & CINE_KEY_YAW_DOWN) && nextYaw > yaw)
        nextYaw -= 2 * std::numbers::pi_v<float>;
    script->angle = {Lerp(from.distance, next.angle.distance, s),
                     CineWrapAngle(Lerp(yaw, nextYaw, s)), Lerp(from.pitch, next.angle.pitch, s),
                     next.angle.flagsByte};
}

void UpdateFov(CineScript* script) {
    std::deque<CineKey>& list = script->fovKeys;
    if (list.empty())
        return;
    const float s = Share(script, list);
    float fov = list[0].fov;
    if (s >= 0 && list[1].type != CINE_STMT_FOV_CURRENT)
        fov = Lerp(fov, list[1].fov, s);
    // The check comes after the interpolation, so a key outside the range also affects the frames
    // on the way to it.
    script->fov = fov >= FOV_MIN && fov <= FOV_KEY_MAX ? fov : CINE_DEFAULT_FOV;
}

void UpdateLook(CineScript* script) {
    // Cleared every frame and set again only at the end, so the flag holds just for frames in
    // which the look-at moves between two resolved points.
    script->flags &= ~CINE_SCRIPT_LOOK_MOVING;
    std::deque<CineKey>& list = script->lookKeys;
    if (list.empty() || !Resolve(script, &list[0]))
        return; // the camera keeps its previous look-at
    const float s = Share(script, list);
    // The next key is resolved only when it interpolates. While it cannot be resolved, the current
    // key's point is held instead of moving to a wrong place.
    if (s < 0 || !Resolve(script, &list[1])) {
        std::copy(list[0].point, list[0].point + 3, script->lookAt);
        return;
    }
    for (int i = 0; i < 3; ++i)
        script->lookAt[i] = Lerp(list[0].point[i], list[1].point[i], s);
    script->flags |= CINE_SCRIPT_LOOK_MOVING;
}

} // namespace

bool CineParse(const uint8_t* bytes, uint32_t count, CineScript* script) {
    bool whole = true;
    // Even the header byte is missing, so nothing may be read from bytes.
    if (!count) {
        LogMsgA(2, "%s", INVALID_SCRIPT);
        whole = false;
    } else {
        Cursor cursor(bytes + 1, bytes + count);
        // The header byte applies to the whole script: zero means that no statement carries an id.
        const bool readIds = bytes[0] != 0;
        while (!cursor.AtEnd()) {
            if (!ParseStatement(&cursor, readIds, script)) {
                whole = false;
                break;
            }
        }
    }
    // Runs after a break too, so the statements before it can still be played, and the scene table
    // exists even for an empty script.
    BuildScenes(script);
    return whole;
}

void CineRunScene(CineScript* script, uint32_t scene) {
    // Also covers a script without statements, whose table is empty; neither clock nor camera is
    // touched then.
    if (scene >= script->scenes.size())
        return;
    if (scene == 1) {
        // Scene 1 restarts the clock and takes the game camera as its start. The other scenes go
        // on from the present time and camera.
        script->time = 0;
        CineCapture(script);
        // CineCapture returns early when no camera answers, so the field of view is reset here as
        // well.
        script->fov = CINE_DEFAULT_FOV;
        script->flags |= CINE_SCRIPT_SCENE1_RAN;
    }
    std::deque<CineKey>* lists[] = {&script->angleKeys, &script->fovKeys, &script->lookKeys};
    bool wasEmpty[3];
    // Noted before anything is pushed, because the loop at the end has to know which lists get a
    // new front.
    for (int i = 0; i < 3; ++i)
        wasEmpty[i] = lists[i]->empty();
    // Keys holding the present camera at the present time, so that the scene's first interpolated
    // key moves on from what is on screen. Scene 0 gets none.
    if (scene >= 1 && !Full(script)) {
        CineKey angle;
        angle.time = script->time;
        angle.type = CINE_STMT_ANGLE;
        angle.angle = script->angle;
        script->angleKeys.push_back(angle);
        CineKey fov;
        fov.time = script->time;
        fov.type = CINE_STMT_FOV;
        fov.fov = script->fov;
        script->fovKeys.push_back(fov);
        CineKey look;
        look.time = script->time;
        look.type = CINE_STMT_LOOK_POS;
        // Marked as resolved, so Resolve uses the point given here and does not look up token 0.
        look.flags = CINE_KEY_RESOLVED;
        std::copy(script->lookAt, script->lookAt + 3, look.point);
        script->lookKeys.push_back(look);
    }
    const auto [first, statements] = script->scenes[scene];
    for (uint32_t i = first; i < first + statements; ++i) {
        if (Full(script))
            break;
        // Statement times count from the start of their scene: one at 1.5 in a scene run at 3
        // seconds is due at 4.5.
        Schedule(script, i, script->time + script->statements[i].time);
    }
    for (int i = 0; i < 3; ++i) {
        // AdvanceList prepares a key only when it replaces another, so the first key of an empty
        // list has to be prepared here.
        if (wasEmpty[i] && !lists[i]->empty())
            BecomeCurrent(script, lists[i]);
    }
}

// One frame: the clock, then the lists, then the actions due, and the camera last, so that what an
// action changes is already seen by the camera updates of the same frame.
void CineAdvance(CineScript* script, float elapsed) {
    script->time += elapsed;
    AdvanceList(script, &script->angleKeys);
    AdvanceList(script, &script->fovKeys);
    AdvanceList(script, &script->lookKeys);
    // An action run here may schedule more, also due now: the loop ends with its counts.
    while (!script->actions.empty() && script->actions.front().time <= script->time) {
        // Copied and removed before it runs, because CineRunAction may insert into the deque,
        // which would invalidate a reference to the front.
        const CineAction action = script->actions.front();
        script->actions.pop_front();
        CineRunAction(script, action);
    }
    UpdateAngle(script);
    UpdateFov(script);
    UpdateLook(script);
}

bool CineScheduleAction(CineScript* script, const CineAction& action) {
    if (Full(script))
        return false;
    // Searches from the back, as new actions tend to be late ones. Equal times keep their order of
    // scheduling: a new 2 in 1, 2, 2, 5 goes just before the 5. CineAdvance relies on the order,
    // as it looks at the front only.
    auto at = script->actions.end();
    while (at != script->actions.begin() && std::prev(at)->time > action.time)
        --at;
    script->actions.insert(at, action);
    return true;
}

void CineCapture(CineScript* script) {
    // Marks values no one filled in. Infinity cannot be mistaken for a real coordinate, whereas 0
    // could.
    constexpr float UNSET = std::numeric_limits<float>::infinity();
    float position[3] = {UNSET, UNSET, UNSET};
    float fov = UNSET;
    float lookAt[3] = {UNSET, UNSET, UNSET};
    const CineCliCameraQuery query = {position, &fov, lookAt};
    CineWorld().broadcast(UI_MSG_CINEMATIC_GET_CAMERA, &query, nullptr);
    if (position[0] == UNSET || lookAt[0] == UNSET) {
        LogMsgA(2, "Cinematic: no game camera answered; the camera stays where it was");
        return;
    }
    const float v[3] = {position[0] - lookAt[0], position[1] - lookAt[1], position[2] - lookAt[2]};
    const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    CineAngle angle;
    angle.distance = d;
    // Up is -z, so a camera 100 above its look-at has v[2] = -100 and a pitch of 90 degrees. The
    // clamp is needed because rounding can push the ratio just past 1, where asin gives NaN. With
    // distance 0 both angles stay 0 and nothing is divided.
    if (d > 0)
        angle.pitch = CineWrapAngle(std::asin(std::clamp(-v[2] / d, -1.0f, 1.0f)));
    // Straight above the look-at the yaw is undefined: facing along x.
    if (v[0] || v[1])
        angle.yaw = CineWrapAngle(std::atan2(v[1] / d, v[0] / d));
    else
        LogMsgA(2, "Cinematic: the game camera stands straight above its look-at; yaw 0");
    // The initial values are kept apart from the running ones, so a look-at key can return to the
    // start after the camera has moved.
    script->angle = script->initialAngle = angle;
    std::copy(lookAt, lookAt + 3, script->lookAt);
    std::copy(lookAt, lookAt + 3, script->initialLookAt);
    std::copy(position, position + 3, script->lastCamera);
    script->fov = script->initialFov = CINE_DEFAULT_FOV;
}

const char16_t* CinePoolText(const CineScript* script, uint32_t offset) {
    // The pointer goes into the pool's own buffer, so it must not be kept across anything that
    // appends a string.
    return offset < script->pool.size() ? script->pool.c_str() + offset : u"";
}

uint32_t CineCharAgent(const CineScript* script, uint32_t token) {
    auto found = script->chars.find(token);
    // 0 stands for an unknown token, so callers need no separate check for presence.
    return found == script->chars.end() ? 0 : found->second.agent;
}
