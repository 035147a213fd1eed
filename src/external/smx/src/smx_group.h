// Channel groups give their channels one DSP unit and a shared volume and pitch; sound
// groups gather sounds under a playing limit and a volume. Every system has a master group
// of each kind, "SMX master group".
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class DSPI;
class SystemI;

class ChannelGroupI {
public:
    ChannelGroupI();

    // clang-format off
    Result release();                          // 36 for the master group
    Result addGroup(ChannelGroupI* child);     // re-parents the child and feeds its unit into ours
    Result setVolume(float volume);
    Result setPitch(float pitch);
    Result setMute(bool mute);
    Result setPaused(bool paused);
    float  effectiveVolume() const { return m_effectiveVolume; }
    float  effectivePitch() const { return m_effectivePitch; }
    const char* name() const { return m_name; }
    DSPI*  head() const { return m_head; }
    ChannelGroupI* parent() const { return m_parent; }
    bool   paused() const { return m_paused; }
    bool   muted() const { return m_mute; }
    // clang-format on

    LinkedListNode m_link; // among its siblings or in the system's group list
    SystemI* m_system = nullptr;
    DSPI* m_head = nullptr;
    DSPI* m_target = nullptr;
    char* m_name = nullptr;
    LinkedListNode m_channels; // the channel objects in this group
    int m_channelCount = 0;

private:
    void updateVolume();
    void updatePitch();
    void reapplyFlags();

    ChannelGroupI* m_parent = nullptr;
    LinkedListNode m_children;
    float m_volume = 1.0f;
    float m_effectiveVolume = 1.0f;
    float m_pitch = 1.0f;
    float m_effectivePitch = 1.0f;
    bool m_paused = false;
    bool m_mute = false;
};

class SoundGroupI {
public:
    SoundGroupI();

    // clang-format off
    Result release();
    Result getNumPlaying(int* count) const;   // playing channels of the member sounds
    const char* name() const { return m_name; }
    // clang-format on

    LinkedListNode m_link;
    SystemI* m_system = nullptr;
    LinkedListNode m_members;
    char* m_name = nullptr;
    int32_t m_maxAudible = -1;
    int32_t m_behaviour = 0;
    float m_muteFadeSpeed = 0.0f;
    float m_volume = 1.0f;
    int m_playingCount = 0; // recomputed by each update
};

} // namespace Smx
