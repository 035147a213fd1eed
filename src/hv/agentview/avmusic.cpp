/*
 * Chooses between normal and combat music and passes the choice to the sound port. MusicUpdate
 * refreshes the danger about once a second, moves the combat flag by it and by the time since the
 * last MusicNoteCombat, then brings the port's mode in line. A sound event can also end combat
 * between updates. All of this shares one static state, which MusicInit resets before it registers
 * the event handler.
 */
#include <cmath>

#include "hv/agentview/avcamera.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"
#include "hv/const/constworld.h"

// The music turns to combat while something is alerted and the danger around the player is
// high, and back when the fighting has been over for a while.

namespace {

constexpr uint32_t FILTER_PARTY = 0x1F981;
constexpr uint32_t FILTER_THREAT = 0x1F808;
constexpr uint32_t STATE_PARTY_MEMBER = 0x20000;
constexpr uint32_t STATE_ALERT = 0x800;
constexpr float THREAT_RANGE = 2400.0f;
constexpr float THREAT_NEAR = 1200.0f;
constexpr float COMBAT_LINGER = 30.0f; // seconds after the last combat event
constexpr float COMBAT_CALM = 5.0f;

// sinceCombat starts at the linger time, so an alert alone cannot start combat music:
// MusicNoteCombat has to set it to 0 first.
struct MusicState {
    float accumulated = 0;
    float danger = 0;
    bool combat = false;
    bool alertIndicator = false;
    float sinceCombat = COMBAT_LINGER;
};

MusicState& TheMusicState() {
    static MusicState s_state;
    return s_state;
}

// An unknown level weighs nothing.
uint32_t KnownLevel(const IAgentView::CCharView* view) {
    const uint8_t level = view->m_dataVisible.m_level;
    return level == AV_CHAR_LEVEL_UNKNOWN ? 0 : level;
}

// The result is a divisor and never falls below 1, even with no party member found or all levels
// unknown.
float PartyWeight() {
    TArray<uint32_t> ids;
    ManagerFindAgents(FILTER_PARTY, &ids);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < ids.Count(); ++i)
        if (IAgentView::CCharView* view = ManagerFindChar(ids[i]))
            if (view->m_stateFlags & STATE_PARTY_MEMBER)
                sum += KnownLevel(view);
    return sum < 2 ? 1.0f : float(sum);
}

// Levels are summed by distance and alertness, in whole numbers. A level 20 view at 1000 units
// adds 20, or 80 when alerted; at 1500 units it adds 6, or 26 when alerted.
float Threat(bool* alert) {
    TArray<uint32_t> ids;
    ManagerFindAgents(FILTER_THREAT, &ids);
    uint32_t threat = 0;
    *alert = false;
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        IAgentView::CCharView* view = ManagerFindChar(ids[i]);
        if (!view)
            continue;
        const float distance = AvCameraDistance(view->m_position);
        if (distance >= THREAT_RANGE)
            continue;
        uint32_t weight = KnownLevel(view);
        if (view->m_stateFlags & STATE_ALERT) {
            weight *= 4;
            *alert = true;
        }
        threat += distance > THREAT_NEAR ? weight / 3 : weight;
    }
    return float(threat);
}

void MeasureDanger(float dt) {
    MusicState& m = TheMusicState();
    if (AvGetMapKind() == 0) {
        m.danger = 0;
        m.alertIndicator = false;
        return;
    }
    // Between measurements the last danger stays in force. A party summing to 80 that faces a
    // threat of 80 gets 1.0.
    m.accumulated += dt;
    if (m.accumulated < 1)
        return;
    m.accumulated = 0;
    m.danger = Threat(&m.alertIndicator) / PartyWeight();
}

// Here combat may end at a danger of up to 0.2 and without the COMBAT_CALM wait, both looser than
// in MusicUpdate.
void OnMusicEvent(uintptr_t) {
    MusicState& m = TheMusicState();
    if (m.combat && AvSoundGetPort()->getParam(MUSIC_PARAM_MODE) == MUSIC_MODE_COMBAT &&
        m.danger <= 0.2f) {
        m.combat = false;
        AvSoundGetPort()->setMusicMode(MUSIC_MODE_NORMAL, 0);
    }
}

} // namespace

void MusicInit() {
    TheMusicState() = {};
    SndSetEventHandler(OnMusicEvent, MUSIC_CALLBACK_KEY, 0);
}

void MusicShutdown() {
    SndClearEventHandler(MUSIC_CALLBACK_KEY);
    TheMusicState() = {};
}

void MusicUpdate(float dt) {
    MusicState& m = TheMusicState();
    const AvSoundPort& port = *AvSoundGetPort();
    MeasureDanger(dt);
    m.sinceCombat += dt;
    const bool alerted = ManagerIsAlert();
    // Starting needs a danger of 0.5 and calming down needs 0.1, so a value wavering between them
    // does not flip the music.
    if (m.combat) {
        if ((!alerted && m.sinceCombat >= COMBAT_LINGER) ||
            (m.danger <= 0.1f && m.sinceCombat >= COMBAT_CALM))
            m.combat = false;
    } else if (alerted && m.sinceCombat < COMBAT_LINGER && m.danger >= 0.5f) {
        m.combat = true;
    }
    const int32_t mode = port.getParam(MUSIC_PARAM_MODE);
    // Only these two modes are exchanged. Under any other mode the combat flag still changes, but
    // the port's mode is left as it is.
    if (m.combat && mode == MUSIC_MODE_NORMAL) {
        port.setParam(MUSIC_PARAM_ALERT, 0);
        port.setParam(MUSIC_PARAM_DANGER, 0);
        port.setMusicMode(MUSIC_MODE_COMBAT, 0);
    } else if (!m.combat && mode == MUSIC_MODE_COMBAT) {
        port.setParam(MUSIC_PARAM_ALERT, m.alertIndicator);
        port.setParam(MUSIC_PARAM_DANGER, m.danger >= 1.5f);
        port.setMusicMode(MUSIC_MODE_NORMAL, 0);
    }
    port.setParam(MUSIC_PARAM_COMBAT, m.combat);
}

void MusicNoteCombat() {
    TheMusicState().sinceCombat = 0;
}

void MusicPlayTrack(uint32_t track) {
    // Checked before the row lookup, whose result is used without a null test.
    if (track >= MUSIC_TRACKS)
        return;
    const ConstMusicRow* row = ConstMusicGet(track);
    AvSoundGetPort()->setMusicMode(int32_t(row->mode), int32_t(row->trackKey));
}

bool MusicIsCombat() {
    return TheMusicState().combat;
}

float MusicGetDanger() {
    return TheMusicState().danger;
}

void AvMusicDanceStart(uint32_t agent, const float[3], uint32_t) {
    AvLogOnce("AvMusicDanceStart", "dance music is not built", agent);
}

void AvMusicDanceStop(uint32_t agent) {
    AvLogOnce("AvMusicDanceStop", "dance music is not built", agent);
}
