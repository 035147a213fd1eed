#include "external/smx/src/smx_group.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_system.h"

namespace Smx {

ChannelGroupI::ChannelGroupI() {
    m_link.owner = this;
}

// Channels of a released group fall back to the master group at their next change.
static void ForgetChannels(LinkedListNode& channels) {
    while (!channels.isEmpty()) {
        ChannelI* channel = static_cast<ChannelI*>(channels.next->owner);
        channel->m_groupLink.removeNode();
        channel->m_group = nullptr;
    }
}

Result ChannelGroupI::release() {
    if (m_system && m_system->m_masterChannelGroup == this)
        return ResultInvalidHandle;
    ChannelGroupI* master = m_system ? m_system->m_masterChannelGroup : nullptr;
    ForgetChannels(m_channels);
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
    m_effectiveVolume = (m_parent ? m_parent->m_effectiveVolume : 1.0f) * m_volume;
    for (LinkedListNode* node = m_children.next; node != &m_children; node = node->next)
        static_cast<ChannelGroupI*>(node->owner)->updateVolume();
}

void ChannelGroupI::updatePitch() {
    m_effectivePitch = (m_parent ? m_parent->m_effectivePitch : 1.0f) * m_pitch;
    for (LinkedListNode* node = m_children.next; node != &m_children; node = node->next)
        static_cast<ChannelGroupI*>(node->owner)->updatePitch();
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
    return ResultOk;
}

Result ChannelGroupI::setPaused(bool paused) {
    m_paused = paused;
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
    // Sounds join groups with sound creation; a group without members plays nothing.
    *count = 0;
    return ResultOk;
}

} // namespace Smx
