#include "external/smx/src/smx_group.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

namespace Smx {

ChannelGroupI::ChannelGroupI() {
    m_link.owner = this;
}

// Member channels move to the master group; while the system closes there is none left.
static void MoveChannelsToMaster(LinkedListNode& channels, ChannelGroupI* master) {
    while (!channels.isEmpty()) {
        ChannelI* channel = static_cast<ChannelI*>(channels.next->owner);
        channel->m_groupLink.removeNode();
        channel->m_group = nullptr;
        if (master)
            channel->setChannelGroup(master, channel->m_voices[0] != nullptr);
    }
}

static ChannelI* MemberOf(LinkedListNode* node) {
    return static_cast<ChannelI*>(node->owner);
}

Result ChannelGroupI::release() {
    if (m_system && m_system->m_masterChannelGroup == this)
        return ResultInvalidHandle;
    ChannelGroupI* master = m_system ? m_system->m_masterChannelGroup : nullptr;
    MoveChannelsToMaster(m_channels, master);
    if (m_target && m_target != m_head)
        m_target->release(true);
    if (m_head)
        m_head->release(true);
    m_head = m_target = nullptr;
    while (!m_children.isEmpty()) {
        ChannelGroupI* child = static_cast<ChannelGroupI*>(m_children.next->owner);
        child->m_link.removeNode();
        if (master) {
            master->addGroup(child);
        } else {
            // The system is closing: the group joins the others that close releases next.
            child->m_parent = nullptr;
            if (m_system)
                child->m_link.addBefore(&m_system->m_channelGroups);
        }
    }
    if (m_name)
        Pool().Free(m_name);
    m_name = nullptr;
    if (m_system && m_system->m_output && m_system->m_output->m_musicGroup == this)
        m_system->m_output->m_musicGroup = nullptr;
    m_link.removeNode();
    PoolDelete(this);
    return ResultOk;
}

Result ChannelGroupI::addGroup(ChannelGroupI* child) {
    if (!child || child == this)
        return ResultInvalidParam;
    child->m_link.removeNode();
    if (child->m_head)
        child->m_head->disconnectAll(false, true);
    child->m_link.addBefore(&m_children);
    if (m_target && child->m_head)
        if (const Result result = m_target->addInput(child->m_head, nullptr))
            return result;
    child->m_parent = this;
    child->setPaused(child->m_paused);
    child->setMute(child->m_mute);
    child->updateVolume();
    child->updatePitch();
    return ResultOk;
}

void ChannelGroupI::updateVolume() {
    const float before = m_effectiveVolume;
    m_effectiveVolume = (m_parent ? m_parent->m_effectiveVolume : 1.0f) * m_volume;
    for (LinkedListNode* node = m_children.next; node != &m_children; node = node->next)
        static_cast<ChannelGroupI*>(node->owner)->updateVolume();
    for (LinkedListNode* node = m_channels.next; node != &m_channels; node = node->next)
        if (MemberOf(node)->m_voices[0])
            MemberOf(node)->setVolume(MemberOf(node)->m_volume, before != m_effectiveVolume);
}

void ChannelGroupI::updatePitch() {
    m_effectivePitch = (m_parent ? m_parent->m_effectivePitch : 1.0f) * m_pitch;
    for (LinkedListNode* node = m_children.next; node != &m_children; node = node->next)
        static_cast<ChannelGroupI*>(node->owner)->updatePitch();
    for (LinkedListNode* node = m_channels.next; node != &m_channels; node = node->next)
        if (MemberOf(node)->m_voices[0])
            MemberOf(node)->setFrequency(MemberOf(node)->m_frequency);
}

// Children and member channels re-apply their own flags, which see this group's.
void ChannelGroupI::reapplyFlags() {
    for (LinkedListNode* node = m_children.next; node != &m_children; node = node->next)
        static_cast<ChannelGroupI*>(node->owner)->reapplyFlags();
    for (LinkedListNode* node = m_channels.next; node != &m_channels; node = node->next) {
        ChannelI* channel = MemberOf(node);
        if (!channel->m_voices[0])
            continue;
        channel->setMute(channel->m_flags & CHANNEL_MUTED);
        channel->reapplyPause();
    }
}

Result ChannelGroupI::setVolume(float volume) {
    m_volume = volume;
    updateVolume();
    return ResultOk;
}

Result ChannelGroupI::setPitch(float pitch) {
    m_pitch = pitch;
    updatePitch();
    return ResultOk;
}

Result ChannelGroupI::setMute(bool mute) {
    m_mute = mute;
    reapplyFlags();
    return ResultOk;
}

Result ChannelGroupI::setPaused(bool paused) {
    m_paused = paused;
    reapplyFlags();
    return ResultOk;
}

SoundGroupI::SoundGroupI() {
    m_link.owner = this;
}

Result SoundGroupI::release() {
    if (m_name)
        Pool().Free(m_name);
    m_name = nullptr;
    m_link.removeNode();
    PoolDelete(this);
    return ResultOk;
}

Result SoundGroupI::getNumPlaying(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = 0;
    if (!m_system)
        return ResultOk;
    const LinkedListNode& playing = m_system->m_playingChannels;
    for (LinkedListNode* node = playing.next; node != &playing; node = node->next) {
        const SoundI* sound = MemberOf(node)->playedSound();
        if (sound && sound->m_soundGroup == this && !MemberOf(node)->firstVoiceStopped())
            ++*count;
    }
    return ResultOk;
}

} // namespace Smx
