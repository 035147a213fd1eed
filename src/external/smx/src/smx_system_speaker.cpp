// The listening situation of a system: speaker layout and order, listeners, 3-D settings
// and the reverb settings with the 3-D reverb blend.
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_system.h"

#include "external/smx/src/smx_channel.h"

#include <cstring>

namespace Smx {

namespace {

// Rows are in id order because m_speakers is indexed by id. Angles are degrees running clockwise
// from the front: (0, 1) is 0, (1, 1) is 45, (-1, 1) is 315. Row 3 sits at the centre, has no
// direction, and is left out of the speaker order.
const Speaker s_defaultSpeakers[8] = {
    {0, -1, 1, 315, true},  {1, 1, 1, 45, true},   {2, 0, 1, 0, true},    {3, 0, 0, 0, true},
    {4, -1, -1, 225, true}, {5, 1, -1, 135, true}, {6, -1, 0, 270, true}, {7, 1, 0, 90, true},
};

struct Placement {
    int speaker;
    float x, y;
};

// The stereo pair sits at the sides, not at the front corners used by the default table and the
// larger layouts.
const Placement s_stereo[] = {{0, -1, 0}, {1, 1, 0}};
const Placement s_quad[] = {{0, -1, 1}, {1, 1, 1}, {4, -1, -1}, {5, 1, -1}};
const Placement s_five[] = {{0, -1, 1}, {1, 1, 1}, {2, 0, 1}, {4, -1, -1}, {5, 1, -1}};
const Placement s_seven[] = {{0, -1, 1}, {1, 1, 1},  {2, 0, 1}, {4, -1, -1},
                             {5, 1, -1}, {6, -1, 0}, {7, 1, 0}};

// Exact comparison with no tolerance, so the smallest change in one component counts, and so does
// a NaN.
bool Differs(const float* a, const float* b) {
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
}

} // namespace

// The speaker table has to be filled before setSpeakerMode, which moves speakers 0 and 1 and then
// sorts the records by angle.
SystemI::SystemI() {
    m_listLink.owner = this;
    std::memcpy(m_speakers, s_defaultSpeakers, sizeof(m_speakers));
    for (int& entry : m_speakerOrder)
        entry = -1;
    // The listener looks along +z with +y up, and right is +x, matching the cross product in
    // set3DListenerAttributes. The previous vectors start out equal, so passing these same
    // defaults first does not mark the listener as turned.
    for (Listener& listener : m_listeners) {
        listener = {};
        listener.up[1] = listener.previousUp[1] = 1.0f;
        listener.forward[2] = listener.previousForward[2] = 1.0f;
        listener.right[0] = 1.0f;
    }
    m_3DAmbient = ReverbOffPreset();
    setSpeakerMode(SPEAKERMODE_STEREO);
}

SystemI::~SystemI() {
    closeDspNetwork();
    m_listLink.removeNode();
}

// Refused once the system is initialised. Speakers that the new mode does not place keep their
// position and active flag from before.
Result SystemI::setSpeakerMode(int mode) {
    if (m_initialised)
        return ResultInitialized;
    m_speakerMode = mode;
    const Placement* placements = nullptr;
    int count = 0;
    switch (mode) {
    // Raw mode is stored, but channel count, positions and speaker order stay as the last mode
    // left them.
    case SPEAKERMODE_RAW:
        return ResultOk;
    case SPEAKERMODE_MONO:
        m_outputChannels = 1;
        break;
    case SPEAKERMODE_STEREO:
        m_outputChannels = 2;
        placements = s_stereo;
        count = 2;
        break;
    case SPEAKERMODE_QUAD:
        m_outputChannels = 4;
        placements = s_quad;
        count = 4;
        break;
    // These three share one five-speaker layout and differ in output channels: 5 for surround, 6
    // for 5.1, 2 for Pro Logic. recomputeSpeakerOrder therefore cannot rely on the channel count
    // alone.
    case SPEAKERMODE_SURROUND:
    case SPEAKERMODE_5POINT1:
    case SPEAKERMODE_PROLOGIC:
        m_outputChannels = mode == SPEAKERMODE_SURROUND ? 5 : (mode == SPEAKERMODE_5POINT1 ? 6 : 2);
        placements = s_five;
        count = 5;
        break;
    // Eight outputs but seven placements: id 3 has no direction to set.
    case SPEAKERMODE_7POINT1:
        m_outputChannels = 8;
        placements = s_seven;
        count = 7;
        break;
    default:
        break;
    }
    for (int i = 0; i < count; ++i)
        setSpeakerPosition(placements[i].speaker, placements[i].x, placements[i].y, true);
    // setSpeakerPosition has already sorted after each placement; this call covers mono, which
    // places nothing.
    recomputeSpeakerOrder();
    return ResultOk;
}

// The angle is derived again with each move, since the order depends on it. Unlike the mode,
// positions may change after initialisation.
Result SystemI::setSpeakerPosition(int speaker, float x, float y, bool active) {
    if (speaker < 0 || speaker > 7)
        return ResultInvalidParam;
    Speaker& record = m_speakers[speaker];
    record.x = x;
    record.y = y;
    record.active = active;
    record.angle = SpeakerAngle(x, y);
    recomputeSpeakerOrder();
    return ResultOk;
}

// Selection sort of the active speakers by rising angle, storing ids in slots. With 5.1 the angles
// 315, 45, 0, 225 and 135 for ids 0, 1, 2, 4 and 5 give the order 2, 1, 5, 4, 0, and the remaining
// slots stay -1.
void SystemI::recomputeSpeakerOrder() {
    if (m_speakerMode == SPEAKERMODE_RAW)
        return;
    bool taken[8] = {};
    for (int& entry : m_speakerOrder)
        entry = -1;
    // Five speakers in mode 4 reach back right (id 5) only when six records are looked at.
    int n = m_outputChannels;
    if (m_speakerMode == SPEAKERMODE_QUAD || m_speakerMode == SPEAKERMODE_PROLOGIC ||
        m_speakerMode == SPEAKERMODE_SURROUND)
        n = 6;
    // n bounds the indexes into taken, m_speakers and m_speakerOrder, which have eight entries.
    n = n < 0 ? 0 : (n > 8 ? 8 : n);
    for (int pass = 0; pass < n; ++pass) {
        // 361 lies above a full circle, so the first candidate is accepted. The strict comparison
        // below lets the lower id win when two angles are equal.
        int best = -1, bestAngle = 361;
        for (int id = 0; id < n; ++id) {
            const Speaker& speaker = m_speakers[id];
            // Quad has to skip id 2 explicitly: its placements never touch that speaker, so it may
            // still be active from the default table or an earlier mode.
            if (id == 3 || !speaker.active || taken[id] ||
                (m_speakerMode == SPEAKERMODE_QUAD && id == 2))
                continue;
            if (speaker.angle < bestAngle) {
                bestAngle = speaker.angle;
                best = id;
            }
        }
        m_speakerOrder[pass] = best;
        if (best >= 0)
            taken[best] = true;
    }
}

// -1 means either a slot out of range or a slot with no speaker.
int SystemI::speakerOrder(int slot) const {
    return slot >= 0 && slot < 8 ? m_speakerOrder[slot] : -1;
}

Result SystemI::set3DSettings(float doppler, float distanceFactor, float rolloff) {
    // The negated comparisons also reject NaN, which would slip through a plain "less than" test.
    // All three values are checked before one is stored, so a refused call changes nothing.
    if (!(doppler >= 0) || !(distanceFactor > 0) || !(rolloff >= 0))
        return ResultInvalidParam;
    m_dopplerScale = doppler;
    m_distanceFactor = distanceFactor;
    m_rolloffScale = rolloff;
    return ResultOk;
}

Result SystemI::get3DSettings(float* doppler, float* distanceFactor, float* rolloff) const {
    if (doppler)
        *doppler = m_dopplerScale;
    if (distanceFactor)
        *distanceFactor = m_distanceFactor;
    if (rolloff)
        *rolloff = m_rolloffScale;
    return ResultOk;
}

// The index may name any of the four records, whatever the listener count is, whereas getListener
// stops at the count. Null outputs are skipped.
Result SystemI::get3DListenerAttributes(int index, float* position, float* velocity, float* forward,
                                        float* up) const {
    if (index < 0 || index > 3)
        return ResultInvalidParam;
    const Listener& listener = m_listeners[index];
    const struct {
        float* out;
        const float* kept;
    } vectors[] = {{position, listener.position},
                   {velocity, listener.velocity},
                   {forward, listener.forward},
                   {up, listener.up}};
    for (const auto& v : vectors)
        if (v.out)
            std::memcpy(v.out, v.kept, 3 * sizeof(float));
    return ResultOk;
}

// A null vector leaves that attribute alone. Vectors are stored as given, without normalising.
Result SystemI::set3DListenerAttributes(int index, const float* position, const float* velocity,
                                        const float* forward, const float* up) {
    if (index < 0 || index > 3)
        return ResultInvalidParam;
    Listener& listener = m_listeners[index];
    if (position) {
        // Or-ing keeps a flag raised by an earlier call; nothing in this method clears it.
        listener.moved = listener.moved || Differs(position, listener.lastPosition);
        std::memcpy(listener.position, position, sizeof(listener.position));
        std::memcpy(listener.lastPosition, position, sizeof(listener.lastPosition));
    }
    if (velocity) {
        listener.moved = listener.moved || Differs(velocity, listener.previousVelocity);
        std::memcpy(listener.previousVelocity, listener.velocity, sizeof(listener.velocity));
        std::memcpy(listener.velocity, velocity, sizeof(listener.velocity));
    }
    if (forward) {
        listener.turned = listener.turned || Differs(forward, listener.previousForward);
        std::memcpy(listener.previousForward, listener.forward, sizeof(listener.forward));
        std::memcpy(listener.forward, forward, sizeof(listener.forward));
    }
    if (up) {
        listener.turned = listener.turned || Differs(up, listener.previousUp);
        std::memcpy(listener.previousUp, listener.up, sizeof(listener.up));
        std::memcpy(listener.up, up, sizeof(listener.up));
    }
    // Work on copies, so that the z flip reaches the right vector alone and
    // get3DListenerAttributes returns what the caller passed.
    float f[3], u[3];
    std::memcpy(f, listener.forward, sizeof(f));
    std::memcpy(u, listener.up, sizeof(u));
    // Right-handed input turns into the library's left-handed space by negating z.
    if (m_initFlags & INIT_RIGHT_HANDED) {
        f[2] = -f[2];
        u[2] = -u[2];
    }
    // Right is up cross forward: (0, 1, 0) and (0, 0, 1) give (1, 0, 0). It has unit length only
    // if both inputs are unit vectors at right angles. It is recomputed even when just the
    // position changed.
    listener.right[0] = u[1] * f[2] - u[2] * f[1];
    listener.right[1] = u[2] * f[0] - u[0] * f[2];
    listener.right[2] = u[0] * f[1] - u[1] * f[0];
    return ResultOk;
}

Result SystemI::getListenerCount(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = m_listenerCount;
    return ResultOk;
}

Result SystemI::getListener(int index, Listener* listener) const {
    if (!listener || index < 0 || index >= m_listenerCount)
        return ResultInvalidParam;
    *listener = m_listeners[index];
    return ResultOk;
}

// The unit for an instance is created on first need: when the environment is not -1, or when force
// is set. Later calls go straight to setProperties.
Result SystemI::setReverbProperties(const ReverbProperties* properties, bool force) {
    if (!properties)
        return ResultInvalidParam;
    const int instance = properties->instance;
    if (instance < 0 || instance > 3)
        return ResultReverbInstance;
    if (!m_reverb)
        return ResultUninitialized;
    if (!m_reverb->unit(instance) && (force || properties->environment != -1)) {
        if (!m_channelGroupTarget)
            return ResultUninitialized;
        if (const Result result = m_reverb->createUnit(instance))
            return result;
        if (const Result result = m_channelGroupTarget->addInput(m_reverb->unit(instance), nullptr))
            return result;
        m_reverb->setInstanceWet(instance, 1.0f);
        // Playing channels join the new unit: writing their record back connects them.
        for (LinkedListNode* node = m_playingChannels.next; node != &m_playingChannels;
             node = node->next) {
            ChannelI* channel = static_cast<ChannelI*>(node->owner);
            ReverbChannelProperties record;
            // One bit selects the instance: 0 gives 0x8, 1 gives 0x10, 3 gives 0x40. A channel
            // whose record cannot be read is passed over.
            record.flags = instance ? (0x8u << instance) : 0x8u;
            if (channel->getReverbProperties(&record) == ResultOk)
                channel->setReverbProperties(&record);
        }
        m_reverb->unit(instance)->setActive(true);
    }
    return m_reverb->setProperties(properties);
}

// Works on a separate reverb object that uses just unit 0, and playing channels are not
// reconnected here. update3DReverbs delivers its blend through this method.
Result SystemI::setReverbAmbientProperties(const ReverbProperties* properties, bool force) {
    if (!properties)
        return ResultInvalidParam;
    if (!m_ambientReverb)
        return ResultUninitialized;
    if (!m_ambientReverb->unit(0) && (force || properties->environment != -1)) {
        if (!m_channelGroupTarget)
            return ResultUninitialized;
        if (const Result result = m_ambientReverb->createUnit(0))
            return result;
        if (const Result result = m_channelGroupTarget->addInput(m_ambientReverb->unit(0), nullptr))
            return result;
        m_ambientReverb->setInstanceWet(0, 1.0f);
        m_ambientReverb->unit(0)->setActive(true);
    }
    // The caller's instance is ignored; the copy is needed because the input is const.
    ReverbProperties copy = *properties;
    copy.instance = 0;
    return m_ambientReverb->setProperties(&copy);
}

// The values are kept until update3DReverbs mixes them in. An environment other than -1 also
// switches the blend on, but -1 does not switch it off; set3DReverbActive does that.
Result SystemI::set3DReverbAmbientProperties(const ReverbProperties* properties) {
    if (!properties)
        return ResultInvalidParam;
    m_3DAmbient = *properties;
    if (properties->environment != -1)
        m_3DReverbActive = true;
    return ResultOk;
}

Result SystemI::get3DReverbAmbientProperties(ReverbProperties* properties) const {
    if (!properties)
        return ResultInvalidParam;
    *properties = m_3DAmbient;
    return ResultOk;
}

Result SystemI::set3DReverbActive(bool active) {
    m_3DReverbActive = active;
    return ResultOk;
}

Result SystemI::get3DReverbActive(bool* active) const {
    if (!active)
        return ResultInvalidParam;
    *active = m_3DReverbActive;
    return ResultOk;
}

// The list is circular with m_3DReverbs as its head, so the walk ends on returning there. Inactive
// reverbs are counted too.
int SystemI::count3DReverbs(int mode) const {
    int count = 0;
    for (const LinkedListNode* node = m_3DReverbs.next; node != &m_3DReverbs; node = node->next)
        count += static_cast<const ReverbI*>(node->owner)->mode() == mode;
    return count;
}

Result SystemI::add3DReverb(ReverbI* reverb) {
    if (!reverb)
        return ResultInvalidParam;
    // Unlinking first keeps a reverb from being linked twice; adding it again moves it to the end.
    reverb->m_link.removeNode();
    reverb->m_link.addBefore(&m_3DReverbs);
    return ResultOk;
}

// Reverbs of mode 1 receive their own gain, while the others are weighted by wet presence and
// merged into one ambient setting. Presence is measured at listener 0 alone.
Result SystemI::update3DReverbs() {
    ReverbBlend blend = {};
    float sum = 0;
    for (LinkedListNode* node = m_3DReverbs.next; node != &m_3DReverbs; node = node->next) {
        ReverbI* reverb = static_cast<ReverbI*>(node->owner);
        if (!reverb->active())
            continue;
        float direct = 0, wet = 0;
        reverb->getPresence(m_listeners[0].position, &direct, &wet);
        // Geometry is queried just for reverbs that reach the listener. Occlusion scales presence
        // down: wet 0.8 with occlusion 0.25 becomes 0.6.
        if (direct > 0 || wet > 0) {
            float occludedDirect = 0, occludedReverb = 0;
            m_geometry.getOcclusion(m_listeners[0].position, reverb->position(), &occludedDirect,
                                    &occludedReverb);
            direct *= 1.0f - occludedDirect;
            wet *= 1.0f - occludedReverb;
        }
        if (reverb->mode() == 1) {
            if (direct != reverb->presenceGain())
                reverb->setPresenceGain(direct);
        } else if (wet >= 0.001f) {
            ReverbProperties properties = {};
            reverb->getProperties(&properties);
            BlendAdd(&blend, properties, wet);
            sum += wet;
        }
    }
    // Tested after the loop, so mode 1 gains are updated even while the blend is off.
    if (!m_3DReverbActive)
        return ResultOk;
    // The ambient setting fills whatever weight is left. Weights 0.5 and 0.2 leave it 0.3; 0.9 and
    // 0.6 leave nothing and are scaled by 1/1.5 to 0.6 and 0.4. With no reverb in reach it gets
    // the full weight. The sum is at least 1 afterwards, so the division holds.
    if (sum < 1.0f) {
        ReverbProperties ambient = m_3DAmbient;
        // An ambient with environment -1 still takes its share, with room lowered on the local
        // copy and m_3DAmbient left unchanged.
        if (ambient.environment == -1)
            ambient.room = -10000;
        BlendAdd(&blend, ambient, 1.0f - sum);
        sum = 1.0f;
    }
    ReverbProperties resolved;
    BlendResolve(&resolved, blend, 1.0f / sum);
    // Forcing creates the ambient unit even if the blend resolves to environment -1.
    return setReverbAmbientProperties(&resolved, true);
}

} // namespace Smx
