/*
 * Carries sounds from creation to destruction and runs the periodic passes over them.
 * SndCreateSound fills in defaults and queues a sound as active; Start then gives it a buffer,
 * parks it as virtual or refuses it. A streamed sound needs PrepareStream to deliver its buffer
 * before Start, and StartScript moves a scripted sound to the timer queue instead. The passes for
 * ended sounds, script timers, 3D and envelopes share the lists in SoundLists, which hold plain
 * pointers. The destructor takes the sound out of all of them and gives back its counts, so a
 * sound may be destroyed from within a pass.
 */
#include "engine/sound/sndsound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndscript.h"

namespace {

// Any of these flags keeps a sound in the envelopes list. Level following is left out of
// STEPPED_ENVELOPES because StepLevel handles it on its own clock.
constexpr uint32_t ENVELOPE_FLAGS = SND_FLAG_LEVEL_FOLLOW | SND_FLAG_VOLUME_ENVELOPE |
                                    SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
constexpr uint32_t STEPPED_ENVELOPES =
    SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
constexpr unsigned ENVELOPE_GROWTH = 32;

// The containers a sound moves through. Small (a few hundred at most), so plain arrays: the
// active queue's root is the largest priority key as an unsigned number (the weakest sound),
// the timer queue's root the earliest wake-up time; ties go to the sound queued first.
struct SoundLists {
    // Virtual sounds and sounds that run a script are not in here.
    std::vector<CSoundImp*> active;
    std::vector<CSoundImp*> timers;
    std::vector<CSoundImp*> checkEnd;
    std::vector<CSoundImp*> envelopes;
    // Looping positional sounds stay here while virtual, which is how the 3D pass finds them
    // again.
    std::vector<CSoundImp*> positionalLoops;
    std::vector<CSoundImp*> candidates;
    // Number of streams that got a buffer; PrepareStream adds to it and the destructor takes it
    // back.
    uint32_t streaming = 0;
};

SoundLists& Lists() {
    static SoundLists s_lists;
    return s_lists;
}

bool Contains(const std::vector<CSoundImp*>& list, const CSoundImp* sound) {
    return std::find(list.begin(), list.end(), sound) != list.end();
}

void Remove(std::vector<CSoundImp*>* list, const CSoundImp* sound) {
    auto found = std::find(list->begin(), list->end(), sound);
    if (found != list->end())
        list->erase(found);
}

void AddOnce(std::vector<CSoundImp*>* list, CSoundImp* sound) {
    if (!Contains(*list, sound))
        list->push_back(sound);
}

// Keys are negative, so the unsigned comparison turns them round: class 0 has key -1 (0xFFFFFFFF)
// and wins over class 6 with -7 (0xFFFFFFF9). Returns null for an empty list.
CSoundImp* ActiveRoot() {
    CSoundImp* root = nullptr;
    for (CSoundImp* sound : Lists().active) {
        if (!root || uint32_t(sound->m_priorityKey) > uint32_t(root->m_priorityKey))
            root = sound;
    }
    return root;
}

// The signed difference keeps the order right when the clock wraps: a wake time of 5 counts as
// later than 0xFFFFFFF0, by 21.
CSoundImp* TimerRoot() {
    CSoundImp* root = nullptr;
    for (CSoundImp* sound : Lists().timers) {
        if (!root || int32_t(sound->m_wakeTime - root->m_wakeTime) < 0)
            root = sound;
    }
    return root;
}

// Needs t0 <= t and t0 < t1, since the differences are unsigned and the last one is a divisor.
float Interpolate(float from, float to, uint32_t t, uint32_t t0, uint32_t t1) {
    return from + (to - from) * float(t - t0) / float(t1 - t0);
}

} // namespace

// The order of the tests decides: looping beats any type, and the raised flag counts only for
// types other than 2, 3 and 4. A raised sound of type 1 gets 2, one of type 3 stays at 4.
uint32_t SndPriorityClass(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_FLAG_TYPE_MASK) {
    case 4:
        return 5;
    case 3:
        return 4;
    case 2:
        return 3;
    default:
        break;
    }
    if (flags & SND_FLAG_RAISED_PRIORITY)
        return 2;
    return (flags & SND_FLAG_TYPE_MASK) == 1 ? 1 : 0;
}

int32_t SndPriorityKey(uint32_t flags) {
    return -int32_t(SndPriorityClass(flags)) - 1;
}

// Millibels add up where amplitudes would multiply. Clamping comes last, so a positive offset can
// make up for a quiet type: -300 + 500 gives 200, which is cut to 0.
int32_t SndCalcVolume(const SndPlayInfo* info) {
    if (!SndIsAppAudible())
        return SND_MIN_MILLIBELS;
    int32_t volume = SndGetTypeVolumeMb(info->flags & SND_FLAG_TYPE_MASK) + info->volumeOffsetA +
                     info->volumeOffsetB;
    if (info->flags & SND_FLAG_CATEGORY)
        volume += SndGetCategory(info->categoryKey)->volume;
    volume = std::min(volume, 0);
    return std::max(volume, SND_MIN_MILLIBELS);
}

// Compares squared distances, so no root is needed. A distance scale of 0 falls back on the
// default limit. For a sound that is not positional distSq is left untouched.
bool SndIsAudible(const SndPlayInfo* info, float* distSq) {
    if (!(info->flags & SND_FLAG_POSITIONAL))
        return true;
    const SndVector* listener = SndGetListenerPos();
    float dx = info->position.x - listener->x;
    float dy = info->position.y - listener->y;
    float dz = info->position.z - listener->z;
    float d = dx * dx + dy * dy + dz * dz;
    if (distSq)
        *distSq = d;
    float limit = SndGetDefaultMaxDistSq();
    if ((info->flags & SND_FLAG_OWN_SCALE) && info->distanceScale != 0)
        limit = SndGetMaxDistFactorSq() * info->distanceScale * info->distanceScale;
    return d < limit;
}

// Moves the envelope on by ms and returns true once the last key is reached. A step of 0 just
// reads the current value. Keys must be in ascending order with the first at time 0. With keys 0
// mb at 0 and -600 mb at 400, an elapsed time of 100 gives -150. The loop lets one long step pass
// several keys.
bool SndEnvelopeStep(SndEnvelope* envelope, uint32_t ms, bool millibels, float* value) {
    ASSERTMSG(envelope->count, "m_keys.Count()");
    envelope->elapsed += ms;
    while (envelope->cursor + 1 < envelope->count) {
        const SndEnvelopeKey& key = envelope->keys[envelope->cursor];
        const SndEnvelopeKey& next = envelope->keys[envelope->cursor + 1];
        if (envelope->elapsed < next.time) {
            if (millibels) {
                *value = float(int32_t(Interpolate(float(key.mb), float(next.mb), envelope->elapsed,
                                                   key.time, next.time)));
            } else {
                *value = Interpolate(key.value, next.value, envelope->elapsed, key.time, next.time);
            }
            return false;
        }
        ++envelope->cursor;
    }
    const SndEnvelopeKey& last = envelope->keys[envelope->cursor];
    *value = millibels ? float(last.mb) : last.value;
    return true;
}

// The plain assignment also copies the key pointer, so it is replaced with a copy of the keys;
// otherwise both envelopes would free the same block.
void SndEnvelopeCopy(SndEnvelope* to, const SndEnvelope* from) {
    *to = *from;
    if (!from->count) {
        to->keys = nullptr;
        to->allocated = 0;
        return;
    }
    to->keys = static_cast<SndEnvelopeKey*>(
        MemAllocCopy(from->keys, from->count * sizeof(SndEnvelopeKey), 0, __FILE__, __LINE__));
    to->allocated = from->count;
}

void SndEnvelopeFree(SndEnvelope* envelope) {
    MemFree(envelope->keys);
    *envelope = {};
}

// Appends a key without sorting and sets only its time; the caller fills in the value. The
// returned pointer holds only until the next key is added, because growing may move the array.
static SndEnvelopeKey* AddKey(SndEnvelope* envelope, uint32_t time) {
    if (envelope->count == envelope->allocated) {
        envelope->allocated += ENVELOPE_GROWTH;
        envelope->keys = static_cast<SndEnvelopeKey*>(
            MEMREALLOC(envelope->keys, envelope->allocated * sizeof(SndEnvelopeKey), 0));
    }
    SndEnvelopeKey* key = &envelope->keys[envelope->count++];
    key->time = time;
    return key;
}

void SndEnvelopeAddKey(SndEnvelope* envelope, float value, uint32_t time) {
    AddKey(envelope, time)->value = value;
}

void SndEnvelopeAddKeyMb(SndEnvelope* envelope, int32_t millibels, uint32_t time) {
    AddKey(envelope, time)->mb = millibels;
}

CSoundImp::CSoundImp(CSndCacheImp* source, CSoundHandle* handle, const SndPlayInfo* info,
                     uint32_t flags)
    : m_source(source), m_handle(handle), m_info(*info) {
    m_info.flags = flags;
    SndEnvelopeCopy(&m_info.volumeEnvelope, &info->volumeEnvelope);
    SndEnvelopeCopy(&m_info.frequencyEnvelope, &info->frequencyEnvelope);
    SndEnvelopeCopy(&m_info.panEnvelope, &info->panEnvelope);
    SndEnvDefaultSound(&m_environment);
}

void SndCreateSound(CSndCacheImp* source, CSoundHandle* handle, const SndPlayInfo* info,
                    uint32_t flags) {
    auto* sound = new CSoundImp(source, handle, info, flags);
    SndPlayInfo& play = sound->m_info;
    if (handle)
        handle->m_sound = sound;
    source->AddSound(sound);
    if (!(play.flags & SND_FLAG_CATEGORY)) {
        play.categoryKey = SndGetDefaultCategoryKey();
        play.flags |= SND_FLAG_CATEGORY;
    }
    // Must come before the envelopes are read below, since the volume envelope writes its first
    // value into this offset.
    if (!(play.flags & SND_FLAG_KEEP_OFFSET))
        play.volumeOffsetA = 0;
    if (play.flags & ENVELOPE_FLAGS)
        Lists().envelopes.push_back(sound);
    float value;
    if (play.flags & SND_FLAG_FREQUENCY_ENVELOPE) {
        SndEnvelopeStep(&play.frequencyEnvelope, 0, false, &value);
        play.frequencyScale = value;
    }
    if (play.flags & SND_FLAG_PAN_ENVELOPE) {
        SndEnvelopeStep(&play.panEnvelope, 0, false, &value);
        play.pan = value;
    }
    if (play.flags & SND_FLAG_VOLUME_ENVELOPE) {
        SndEnvelopeStep(&play.volumeEnvelope, 0, true, &value);
        play.volumeOffsetA = int32_t(value);
    }
    sound->m_category = SndGetCategory(play.categoryKey);
    // A sound without a type takes that of its category. Both the volume and the priority below
    // depend on the type, so this has to be settled first.
    if (!(play.flags & SND_FLAG_TYPE_MASK))
        play.flags |= uint32_t(sound->m_category->soundType) & SND_FLAG_TYPE_MASK;
    sound->RecomputeVolume();
    sound->m_priorityKey = SndPriorityKey(play.flags);
    Lists().active.push_back(sound);
}

void CSoundImp::RecomputeVolume() {
    int32_t volume = SndCalcVolume(&m_info);
    if (volume == m_info.volume)
        return;
    m_info.volume = volume;
    if (m_buffer)
        SndGetDevice()->SetVolume(m_buffer, volume);
}

// Takes the sound out of play but keeps the object, so that Revive can bring it back. A stream
// keeps its buffer: the destructor needs it to take back the streaming count.
void CSoundImp::MakeVirtual() {
    m_virtual = 1;
    Remove(&Lists().active, this);
    if (m_buffer && !(m_info.flags & SND_FLAG_STREAMING)) {
        SndGetDevice()->Release(m_buffer);
        m_buffer = nullptr;
    }
}

bool CSoundImp::TakeBuffer() {
    ASSERTMSG(!m_buffer, "!m_buffer");
    m_buffer = m_source->CreateBuffer();
    return m_buffer != nullptr;
}

void CSoundImp::Revive() {
    m_virtual = 0;
    Lists().active.push_back(this);
    if (m_buffer || !TakeBuffer())
        return;
    // Volume changes reach only the active list, so the stored volume may be out of date after a
    // virtual spell.
    m_info.volume = SndCalcVolume(&m_info);
    PushEnvironment();
    SndSet3dDirty();
    SndGetDevice()->Play(&m_info, m_source->GetFormat(), m_buffer);
}

void CSoundImp::PushEnvironment() {
    if (!m_buffer)
        return;
    SndEnvComputeSound(&m_info.position, m_category->effects, &m_environment, &m_occlusionTarget,
                       &m_nextTestTime);
    SndGetDevice()->SetSoundEnvironment(m_buffer, &m_environment);
}

// Returns 1 when the sound is to be kept and 0 when it was refused; a refused sound is not
// destroyed here.
int32_t CSoundImp::Start() {
    uint32_t now = SndGetNow();
    m_startTime = m_lastEnvelopeStep = m_lastLevelStep = now;
    // Only mono data is positioned.
    if ((m_info.flags & (SND_FLAG_POSITIONAL | SND_FLAG_MOVABLE)) &&
        m_source->GetFormat()->channels > 1)
        m_info.flags &= ~(SND_FLAG_POSITIONAL | SND_FLAG_MOVABLE);
    if (m_info.flags & SND_FLAG_POSITIONAL) {
        if (m_info.flags & SND_FLAG_LOOPING) {
            AddOnce(&Lists().positionalLoops, this);
            // Positional loops start out virtual and without a buffer. SndRun3dPass revives the
            // nearest ones and applies the category limit, which is why this path skips the checks
            // below.
            if (!m_context && !m_virtual)
                MakeVirtual();
            return 1;
        }
        if (!(m_info.flags & SND_FLAG_STREAMING) && !SndIsAudible(&m_info, &m_distSq))
            return 0;
    }
    // The active list already contains this sound, so the weakest entry may be the sound itself.
    // Equal classes refuse the newcomer, which also keeps it from destroying itself: a victim of
    // class 2 gives way to class 4, but not to another class 2.
    if (Lists().active.size() > SND_MAX_QUEUED) {
        CSoundImp* victim = ActiveRoot();
        if (SndPriorityClass(victim->m_info.flags) >= SndPriorityClass(m_info.flags))
            return 0;
        victim->Destroy();
    }
    if (m_category->playing >= m_category->allowed)
        return 0;
    if (!(m_source->GetFlags() & SND_FLAG_STREAMING) && !TakeBuffer())
        return 0;
    // A stream that could not start has no buffer to play.
    if (!m_buffer)
        return 0;
    // Tells the destructor to take the count back. Sounds refused above never get the flag and so
    // leave the count alone.
    m_info.flags |= SND_FLAG_COUNTED;
    ++m_category->playing;
    if (!(m_info.flags & SND_FLAG_LOOPING))
        Lists().checkEnd.push_back(this);
    m_info.volume = SndCalcVolume(&m_info);
    if (m_info.flags & SND_FLAG_POSITIONAL) {
        PushEnvironment();
        SndSet3dDirty();
    }
    SndGetDevice()->Play(&m_info, m_source->GetFormat(), m_buffer);
    return 1;
}

int32_t CSoundImp::IsAlive() {
    if (m_virtual || m_context)
        return 1;
    return m_buffer && SndGetDevice()->IsPlaying(m_buffer);
}

// Called again until it returns 1. The first call only starts the decoding; later calls ask
// whether the stream is ready. A return of 1 can also mean failure: the source is then marked
// invalid, m_buffer stays null and Start refuses the sound.
int32_t CSoundImp::PrepareStream() {
    if (!m_decodeTask && !(m_info.flags & SND_FLAG_STREAMING)) {
        m_decodeTask = m_source->StartStream();
        m_info.flags |= SND_FLAG_STREAMING;
        return 0;
    }
    ASSERTMSG(m_info.flags & SND_FLAG_STREAMING, "!(m_info.flags & SND_FLAG_STREAMING)");
    if (!m_source->IsStreamReady(&m_decodeTask, &m_buffer))
        return 0;
    // Only a stream that has a buffer counts: its destruction takes exactly that back.
    if (!m_buffer) {
        m_source->MarkInvalid();
        return 1;
    }
    m_source->StreamStarted();
    ++Lists().streaming;
    return 1;
}

void CSoundImp::StartScript(HandleRec* code) {
    ASSERTMSG(!m_buffer, "!m_buffer");
    ASSERTMSG(!m_context, "!m_context");
    m_context = SndScriptContextCreate(code, &m_info.position, m_info.distanceScale, m_info.flags);
    Remove(&Lists().active, this);
    // Due at once: the next SndRunScriptTimers does the first run.
    m_wakeTime = SndGetNow();
    Lists().timers.push_back(this);
}

void CSoundImp::ResetScript() {
    if (m_context)
        SndScriptReset(m_context);
}

void CSoundImp::UpdateTypeVolume(unsigned type) {
    if ((m_info.flags & SND_FLAG_TYPE_MASK) == type)
        RecomputeVolume();
}

float CSoundImp::GetLevel() {
    if (m_context)
        return SndScriptGetLevel(m_context);
    return m_source->GetLevel();
}

void CSoundImp::Detach() {
    if (m_handle)
        m_handle->m_sound = nullptr;
    m_handle = nullptr;
}

void CSoundImp::SetPosition(const SndVector* position) {
    if (!(m_info.flags & SND_FLAG_MOVABLE))
        return;
    float dx = position->x - m_info.position.x;
    float dy = position->y - m_info.position.y;
    float dz = position->z - m_info.position.z;
    // Small moves are ignored but not lost: the stored position stays as it was, so they add up
    // until the threshold is reached.
    if (dx * dx + dy * dy + dz * dz < SndGetPreset()->listenerMoveSq)
        return;
    m_info.position = *position;
    SndSet3dDirty();
    if (m_buffer)
        SndGetDevice()->Set3dPosition(m_buffer, position);
    if (m_context)
        SndScriptSetPosition(m_context, position);
}

void CSoundImp::SetVolume(float volume) {
    m_info.volumeOffsetB = SndToMillibels(volume);
    RecomputeVolume();
    if (m_context)
        SndScriptSetVolume(m_context, volume);
}

void CSoundImp::StepEnvelopes() {
    uint32_t now = SndGetNow();
    // While there is no buffer the step time is not moved on either, so the first step after a
    // revival covers the whole gap.
    if ((m_info.flags & STEPPED_ENVELOPES) && m_buffer &&
        now - m_lastEnvelopeStep >= SndGetPreset()->faderStepMs) {
        uint32_t step = now - m_lastEnvelopeStep;
        m_lastEnvelopeStep = now;
        SndDevice* device = SndGetDevice();
        float value;
        if (m_info.flags & SND_FLAG_VOLUME_ENVELOPE) {
            // A finished envelope only loses its flag; its last value is still applied below.
            if (SndEnvelopeStep(&m_info.volumeEnvelope, step, true, &value))
                m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            if (int32_t(value) != m_info.volumeOffsetA) {
                m_info.volumeOffsetA = int32_t(value);
                RecomputeVolume();
            }
        }
        if (m_info.flags & SND_FLAG_FREQUENCY_ENVELOPE) {
            if (SndEnvelopeStep(&m_info.frequencyEnvelope, step, false, &value))
                m_info.flags &= ~SND_FLAG_FREQUENCY_ENVELOPE;
            if (value != m_info.frequencyScale) {
                m_info.frequencyScale = value;
                device->SetFrequency(
                    m_buffer,
                    uint32_t(std::lround(value * float(m_source->GetFormat()->samplesPerSec))));
            }
        }
        if (m_info.flags & SND_FLAG_PAN_ENVELOPE) {
            if (SndEnvelopeStep(&m_info.panEnvelope, step, false, &value))
                m_info.flags &= ~SND_FLAG_PAN_ENVELOPE;
            if (value != m_info.pan) {
                m_info.pan = value;
                device->SetPan(m_buffer, value);
            }
        }
    }
    StepLevel();
    if (!(m_info.flags & ENVELOPE_FLAGS))
        Remove(&Lists().envelopes, this);
}

void CSoundImp::StepLevel() {
    if (!(m_info.flags & SND_FLAG_LEVEL_FOLLOW) || !IsAlive())
        return;
    uint32_t now = SndGetNow();
    uint32_t ms = now - m_lastLevelStep;
    m_source->Step(ms ? ms : 1);
    m_lastLevelStep = now;
}

void CSoundImp::Fade(uint32_t ms) {
    if (m_buffer)
        DecodeFadeOut(m_buffer, ms, m_info.volume);
}

void CSoundImp::Destroy() {
    delete this;
}

CSoundImp::~CSoundImp() {
    Detach();
    // The same condition under which PrepareStream counted the stream.
    if ((m_info.flags & SND_FLAG_STREAMING) && m_buffer) {
        m_source->StreamEnded();
        --Lists().streaming;
    }
    m_source->RemoveSound(this);
    if (m_buffer)
        SndGetDevice()->Release(m_buffer);
    if (m_info.flags & SND_FLAG_COUNTED) {
        ASSERTMSG(m_category->playing, "m_category->GetNumPlaying()");
        --m_category->playing;
    }
    if (m_context)
        HandleClose(m_context);
    HandleCloseIfOpen(m_decodeTask);
    SndEnvelopeFree(&m_info.volumeEnvelope);
    SndEnvelopeFree(&m_info.frequencyEnvelope);
    SndEnvelopeFree(&m_info.panEnvelope);
    SoundLists& lists = Lists();
    for (auto* list : {&lists.active, &lists.timers, &lists.checkEnd, &lists.envelopes,
                       &lists.positionalLoops, &lists.candidates})
        Remove(list, this);
    SndEnvRemoveSource(this);
}

// Destroys ended sounds from the front until it meets a live one, which goes to the back. So each
// call finds at most one live sound, and the others get their turn in later calls: A, B becomes B,
// A.
void SndCheckEnded() {
    auto& list = Lists().checkEnd;
    uint32_t now = SndGetNow();
    while (!list.empty()) {
        CSoundImp* sound = list.front();
        // A time limit replaces the question to the device, so such a sound goes at its limit even
        // if it is still playing.
        bool alive = (sound->m_info.flags & SND_FLAG_TIME_LIMIT)
                         ? now - sound->m_startTime < sound->m_info.timeLimit
                         : sound->IsAlive() != 0;
        if (!alive) {
            sound->Destroy();
            continue;
        }
        list.erase(list.begin());
        list.push_back(sound);
        return;
    }
}

// Runs every script that is due, earliest first. The root is searched anew each round because a
// run or a Destroy may change the list. A delay of 0 means the script has ended; any other delay
// puts the wake time after now, so the loop comes to an end.
void SndRunScriptTimers() {
    uint32_t now = SndGetNow();
    while (CSoundImp* sound = TimerRoot()) {
        if (int32_t(sound->m_wakeTime - now) > 0)
            return;
        uint32_t delay = SndScriptRun(sound->m_context);
        if (SndScriptTakeResultFlag(sound->m_context))
            SndEnvAddSource(sound);
        if (!delay) {
            sound->Destroy();
            continue;
        }
        sound->m_wakeTime = now + delay;
    }
}

// Lets the nearest positional loops of each category play and makes the rest virtual. With 2
// allowed and squared distances of 1, 4 and 9, the third one goes silent. Sounds with a script use
// up a place but are not switched.
void SndRun3dPass() {
    SoundLists& lists = Lists();
    lists.candidates.clear();
    for (CSoundImp* sound : std::vector<CSoundImp*>(lists.positionalLoops)) {
        if (SndIsAudible(&sound->m_info, &sound->m_distSq))
            lists.candidates.push_back(sound);
        else if (!sound->m_context && !sound->m_virtual)
            sound->MakeVirtual();
    }
    // Stable, so that sounds at equal distance keep their order and do not swap places from pass
    // to pass.
    std::stable_sort(lists.candidates.begin(), lists.candidates.end(),
                     [](const CSoundImp* a, const CSoundImp* b) {
                         if (a->m_info.categoryKey != b->m_info.categoryKey)
                             return a->m_info.categoryKey < b->m_info.categoryKey;
                         return a->m_distSq < b->m_distSq;
                     });
    uint32_t key = 0;
    int32_t n = 0;
    for (size_t i = 0; i < lists.candidates.size(); ++i) {
        CSoundImp* sound = lists.candidates[i];
        if (i == 0 || sound->m_info.categoryKey != key) {
            key = sound->m_info.categoryKey;
            n = 0;
        }
        if (n < sound->m_category->allowed) {
            if (!sound->m_context && sound->m_virtual) {
                if (!sound->m_buffer)
                    sound->Revive();
                else
                    SndGetDevice()->IsPlaying(sound->m_buffer);
            }
            ++n;
        } else if (!sound->m_context && !sound->m_virtual) {
            sound->MakeVirtual();
        }
    }
}

void SndStepEnvelopes() {
    // Walks a copy, because StepEnvelopes removes a sound from the list once its last envelope is
    // done.
    for (CSoundImp* sound : std::vector<CSoundImp*>(Lists().envelopes))
        sound->StepEnvelopes();
}

void SndPushEnvironment() {
    SndEnvFrameReset();
    for (CSoundImp* sound : Lists().active)
        sound->PushEnvironment();
}

void SndUpdateAllVolumes() {
    for (CSoundImp* sound : Lists().active)
        sound->RecomputeVolume();
}

void SndFadeOutAll(uint32_t ms) {
    for (CSoundImp* sound : Lists().active) {
        if (!sound->m_virtual)
            sound->Fade(ms);
    }
}

// Ends only because the destructor removes the sound from the list.
static void DestroyList(std::vector<CSoundImp*>* list) {
    while (!list->empty())
        list->back()->Destroy();
}

// Together the three lists cover scripts, playing sounds and virtual loops. A sound in two of them
// is destroyed once, as its destructor clears it from both.
void SndDestroyAll() {
    DestroyList(&Lists().timers);
    DestroyList(&Lists().active);
    DestroyList(&Lists().positionalLoops);
}

void SndDestroyForReinit() {
    // The timer list is not emptied: its scripts are reset and keep their wake times.
    for (CSoundImp* sound : Lists().timers)
        sound->ResetScript();
    DestroyList(&Lists().active);
    DestroyList(&Lists().positionalLoops);
}

uint32_t SndActiveCount() {
    return uint32_t(Lists().active.size());
}

uint32_t SndStreamingCount() {
    return Lists().streaming;
}

uint32_t SndScriptTimerCount() {
    return uint32_t(Lists().timers.size());
}

uint32_t SndPositionalLoopCount() {
    return uint32_t(Lists().positionalLoops.size());
}

bool SndCheckListEmpty() {
    return Lists().checkEnd.empty();
}

// The script is told to stop first, since Destroy closes its context. The sound is gone on return,
// and Detach has cleared the pointer in its handle.
void SndSoundStop(CSound* sound, uint32_t fadeMs) {
    auto* imp = static_cast<CSoundImp*>(sound);
    if (imp->m_context)
        SndScriptStop(imp->m_context, fadeMs);
    if (fadeMs)
        imp->Fade(fadeMs);
    imp->Destroy();
}
