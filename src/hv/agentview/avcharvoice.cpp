// A character's voice: one voice sound at a time, played where the character stands and
// following it, and the lip sync, whose mouth sequence opens as loud as the speech is.
#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avsound.h"

namespace {

constexpr uint32_t MOUTH_SEQUENCE = 0x339EC012;
constexpr uint32_t VOICE_DROPPED_FLAGS = 0x40;
constexpr uint32_t VOICE_PLAYER_FLAGS = 0x2000;
constexpr uint32_t VOICE_LIP_SYNC = 0x10000;

} // namespace

namespace IAgentView {

// A voice that is still playing wins: the new request is dropped, not queued. A finished one is
// closed here first, so its handle is not lost when the member is overwritten.
void CCharView::PlaySound(uint32_t file, uint32_t flags) {
    if (m_voiceSound) {
        if (SoundIsPlaying(m_voiceSound))
            return;
        SoundClose(m_voiceSound);
        m_voiceSound = nullptr;
    }
    if (!file || file > FILE_ID_MAX)
        return;
    // This bit is cleared whatever the caller passed; the player bit is added just for characters
    // with a player id.
    flags &= ~VOICE_DROPPED_FLAGS;
    if (m_playerId)
        flags |= VOICE_PLAYER_FLAGS;
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(file, name);
    m_voiceSound = SoundPlayFollowing(name, flags, m_position);
    if (m_voiceSound && (flags & VOICE_LIP_SYNC))
        StartLipSync(m_voiceSound);
}

void CCharView::StartLipSync(HSound sound) {
    if (m_lipSyncSound)
        StopLipSync();
    ASSERTMSG(!m_lipSyncSound, "!m_lipSyncSound");
    if (!sound)
        return;
    // The lip sync holds its own duplicate, closed in StopLipSync, so PlaySound or UpdateVoice can
    // let go of the voice handle without pulling the sound from under the mouth.
    m_lipSyncSound = SoundDuplicate(sound);
    if (m_model)
        ModelChannelPlay(m_model, MOUTH_SEQUENCE, 1.0f, 0);
}

void CCharView::StopLipSync() {
    if (!m_lipSyncSound)
        return;
    if (SoundIsPlaying(m_lipSyncSound) && AvSoundGetPort()->stop)
        AvSoundGetPort()->stop(m_lipSyncSound, 0);
    SoundClose(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    if (m_model)
        ModelChannelStop(m_model, MOUTH_SEQUENCE);
}

void CCharView::UpdateVoice() {
    // Runs before the lip sync check, which works on its own handle and so still sees the end of a
    // voice dropped here.
    if (m_voiceSound && !SoundFollow(m_voiceSound, m_position))
        m_voiceSound = nullptr; // ended: the follow closed it
    if (!m_lipSyncSound)
        return;
    if (!SoundIsPlaying(m_lipSyncSound)) {
        StopLipSync();
        return;
    }
    // The level is capped at full weight: 0.3 opens the mouth to 0.3, while 1.4 gives 1.0.
    if (m_model)
        ModelChannelSetWeight(m_model, MOUTH_SEQUENCE,
                              std::min(SoundGetLevel(m_lipSyncSound), 1.0f));
}

void CCharView::ReleaseVoice() {
    StopLipSync();
    SoundClose(m_voiceSound);
    m_voiceSound = nullptr;
}

} // namespace IAgentView
