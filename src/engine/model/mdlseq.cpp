// Sequence operations: play by index or id (with the process's fallback table), a timed
// blended sequence, per-bone overlays from the deformer bindings, and the hand-over of every
// change to the children that follow their parent's sequences.
#include <algorithm>
#include <bit>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdldraw.h"

namespace {

// Begins at the sequence's end tick instead of its start.
constexpr uint32_t PLAY_FROM_END = 0x1;
// A request for the sequence already playing leaves its time alone instead of restarting it.
constexpr uint32_t PLAY_KEEP_IF_CURRENT = 0x10;
// 0.2 s, at 100000 ticks to the second.
constexpr int32_t CROSSFADE_TICKS = 20000;
// A table entry with this value counts as no fallback, so the id goes on to sequence 0.
constexpr uint32_t NO_FALLBACK = 0xFFFFFFFF;
constexpr uint32_t FOLLOW_ALWAYS_KEY = 36543; // 0x8EBF

// One table for all models, null until ModelSetSequenceFallbacks builds it; lookups must allow for
// null.
std::unordered_map<uint32_t, uint32_t>* s_fallback = nullptr;

const std::vector<ModelSequenceRec>& Sequences(const ModelInstance* instance) {
    return instance->m_skel->m_skel.m_sequences;
}

// Lower bound of the id in the id-sorted table.
uint32_t LowerBound(const ModelInstance* instance, uint32_t id) {
    const std::vector<ModelSequenceRec>& seqs = Sequences(instance);
    return uint32_t(
        std::lower_bound(seqs.begin(), seqs.end(), id,
                         [](const ModelSequenceRec& s, uint32_t v) { return s.id < v; }) -
        seqs.begin());
}

// Gives the first index when several sequences share the id, and -1 when none has it. With ids 10,
// 20, 20, 30, id 20 gives 1, while 25 lands on index 3, whose id differs, and gives -1.
int32_t Exact(const ModelInstance* instance, uint32_t id) {
    const uint32_t at = LowerBound(instance, id);
    return at < Sequences(instance).size() && Sequences(instance)[at].id == id ? int32_t(at) : -1;
}

// The sequence for an id: the id, else its fallback once, else sequence 0.
uint32_t FindById(const ModelInstance* instance, uint32_t id) {
    // The fallback's own fallback is not followed, so a cycle in the table cannot loop. The final
    // 0 is a valid index only if the model has sequences, which callers check first.
    int32_t found = Exact(instance, id);
    if (found < 0 && s_fallback) {
        auto it = s_fallback->find(id);
        if (it != s_fallback->end() && it->second != NO_FALLBACK)
            found = Exact(instance, it->second);
    }
    return found < 0 ? 0 : uint32_t(found);
}

// Declared ahead because Start and HandToChildren call each other, which carries a change down
// through children of children.
void Start(ModelInstance* instance, uint32_t index, uint32_t flags);

// Hands over the id, not the index, because a child has its own sequence table and may hold that
// id elsewhere or not at all.
void HandToChildren(ModelInstance* instance, uint32_t id) {
    for (ModelActionPoint& point : instance->m_actionPoints)
        for (ModelInstance* child : point.children) {
            // The empty check matters: FindById would answer 0 and Start would index an empty
            // table.
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE) || Sequences(child).empty())
                continue;
            // The child plays with the flags of its own current sequence, not the parent's. Start
            // stores what it is given, so a keep flag added here is still set at the next
            // hand-over.
            uint32_t flags = child->m_primary.flags;
            if (point.key == FOLLOW_ALWAYS_KEY || (child->m_flags & MODEL_FLAG_UNLINK_WHEN_DONE))
                flags |= PLAY_KEEP_IF_CURRENT;
            Start(child, FindById(child, id), flags);
        }
}

// Settles what fades out in the secondary slot, then replaces the primary and tells the children.
// The index must be valid. ModelBlendWeight times m_blendScale is the secondary's current share of
// the pose.
void Start(ModelInstance* instance, uint32_t index, uint32_t flags) {
    const ModelSequenceRec& sequence = Sequences(instance)[index];
    // Returns before the hand-over, so children hear nothing when the sequence is merely kept.
    if ((flags & PLAY_KEEP_IF_CURRENT) && instance->m_primary.sequence == int32_t(index)) {
        instance->m_primary.flags = flags;
        instance->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // A zero scale takes the secondary out of the pose at once, and equal elapsed and duration
    // mark the fade as finished for the next start.
    if (flags & MODEL_PLAY_NO_CROSSFADE) {
        instance->m_blendScale = 0;
        instance->m_blendElapsed = instance->m_blendDuration = 0;
        instance->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
    } else if (instance->m_flags & MODEL_FLAG_EXPLICIT_BLEND) {
        // Below one half the primary dominates, so it becomes the one to fade out, with the share
        // it had. For a = 0.25 the scale is 0.75 and the duration 0.25 * 0.2 * 100000 = 5000
        // ticks. At one half or more the requested blend goes on and only the primary beneath it
        // changes.
        const float a = ModelBlendWeight(instance) * instance->m_blendScale;
        if (a < 0.5f) {
            instance->m_secondary = instance->m_primary;
            instance->m_blendScale = 1 - a;
            instance->m_blendDuration = int32_t(a * 0.2f * 100000);
            instance->m_fadeIn = 0;
            instance->m_fadeOut = instance->m_blendDuration;
        }
    } else if (instance->m_blendElapsed >= instance->m_blendDuration ||
               ModelBlendWeight(instance) * instance->m_blendScale < 0.5f) {
        // A standard cross-fade from the sequence that is showing.
        instance->m_secondary = instance->m_primary;
        // Reached when the last fade has ended or its secondary has dropped below half. Otherwise
        // the old secondary still dominates, so the running fade is left alone and only its target
        // is swapped.
        instance->m_blendScale = 1;
        instance->m_blendDuration = CROSSFADE_TICKS;
        instance->m_fadeIn = 0;
        instance->m_fadeOut = CROSSFADE_TICKS;
        instance->m_blendElapsed = 0;
    }
    // Must follow the branches above, which copy the outgoing primary into the secondary.
    instance->m_primary = {flags, int32_t(flags & PLAY_FROM_END ? sequence.end : sequence.start),
                           int32_t(index)};
    instance->m_flags |= MODEL_FLAG_DIRTY;
    HandToChildren(instance, sequence.id);
}

// The lineage number is 1-based: 1 means m_lineage[0]. Zero, or a number past the list, means the
// model's own skeleton.
const ModelSkeleton& SkeletonOf(const ModelInstance* instance, const ModelSequenceRec& sequence) {
    const ModelSkeletonFile* skel = instance->m_skel;
    if (sequence.lineage && sequence.lineage <= skel->m_lineage.size())
        return skel->m_lineage[sequence.lineage - 1]->m_skel;
    return skel->m_skel;
}

int32_t Ticks(float seconds) {
    return ModelSecondsToTicks(seconds);
}

} // namespace

// A model without sequences returns before the assert, since no index could satisfy it.
void ModelPlaySequence(HModel model, uint32_t index, uint32_t flags) {
    ModelInstance* instance = ModelFromHandle(model);
    if (Sequences(instance).empty())
        return;
    ASSERT(index < Sequences(instance).size());
    Start(instance, index, flags);
}

void ModelPlaySequenceById(HModel model, uint32_t id, uint32_t flags) {
    ModelInstance* instance = ModelFromHandle(model);
    if (!Sequences(instance).empty())
        Start(instance, FindById(instance, id), flags);
}

// Puts the sequence in the secondary slot over a primary that keeps playing; ratio caps its share.
// A request made while such a blend is active is ignored.
void ModelPlaySequenceBlended(HModel model, uint32_t index, float startOffset, float blendTime,
                              float fadeIn, float fadeOut, float ratio) {
    ModelInstance* instance = ModelFromHandle(model);
    if (Sequences(instance).empty() || (instance->m_flags & MODEL_FLAG_EXPLICIT_BLEND))
        return;
    ASSERT(index < Sequences(instance).size());
    ASSERT(ratio > 0 && ratio <= 1);
    // Summed in 64 bits so that two long fades cannot overflow and slip past the check.
    ASSERT(int64_t(Ticks(fadeIn)) + Ticks(fadeOut) <= Ticks(blendTime));
    const ModelSequenceRec& sequence = Sequences(instance)[index];
    instance->m_blendDuration = Ticks(blendTime);
    instance->m_blendScale = ratio;
    instance->m_blendElapsed = 0;
    // An offset beyond the sequence stops at its end: from 300000 to 400000, 0.5 s gives 350000
    // and 2 s gives 400000.
    const int64_t time =
        std::min<int64_t>(int64_t(sequence.start) + Ticks(startOffset), sequence.end);
    instance->m_secondary = {0, int32_t(time), int32_t(index)};
    instance->m_fadeIn = Ticks(fadeIn);
    instance->m_fadeOut = Ticks(fadeOut);
    instance->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_EXPLICIT_BLEND;
    // Children take the sequence through Start as their primary, not as a timed blend.
    HandToChildren(instance, sequence.id);
}

// Adds one overlay for each bone that the skeleton's binding lists for the sequence. The id must
// match exactly; the fallback table is not consulted.
void ModelPlayLayer(HModel model, uint32_t id, float weight, uint32_t flags) {
    constexpr uint32_t part = 0;
    ModelInstance* instance = ModelFromHandle(model);
    const int32_t index = Exact(instance, id);
    if (Sequences(instance).empty())
        return;
    if (index < 0) {
        LogMsgA(0, "model %S has no deformers for sequence 0x%x",
                ModelNameForLog(instance->m_skel->m_name.c_str()).c_str(), id);
        return;
    }
    weight = std::clamp(weight, 0.0f, 1.0f);
    const ModelSequenceRec& sequence = Sequences(instance)[index];
    bool found = false;
    // A sequence that already has layers is updated in place, so its bones are not added twice.
    // Unless the keep flag is set, it restarts.
    for (ModelOverlay& layer : instance->m_layers)
        if (layer.state.sequence == index) {
            layer.state.flags = flags;
            if (!(flags & PLAY_KEEP_IF_CURRENT))
                layer.state.time = int32_t(sequence.start);
            found = true;
        }
    if (found) {
        instance->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // Bindings {u32, u32 sequence id, u32 part, u32 k, k x u32 1-based bone numbers}, sorted.
    const ModelSkeleton& s = SkeletonOf(instance, sequence);
    const std::vector<uint32_t>& bindings = s.m_deformerBindings.offsets;
    auto key = [&](uint32_t offset) {
        const uint8_t* b = s.m_data.data() + offset;
        return std::pair{LoadU32(b + 4), LoadU32(b + 8)};
    };
    // The search needs the offsets ordered by sequence id, then part. Only the id is compared
    // afterwards, so the binding used is the id's lowest part.
    auto it = std::lower_bound(
        bindings.begin(), bindings.end(), std::pair{id, part},
        [&](uint32_t offset, const std::pair<uint32_t, uint32_t>& v) { return key(offset) < v; });
    if (it == bindings.end() || key(*it).first != id) {
        LogMsgA(0, "model %S has no deformers for sequence 0x%x:%d",
                ModelNameForLog(instance->m_skel->m_name.c_str()).c_str(), id, int(part));
        return;
    }
    const uint8_t* b = s.m_data.data() + *it;
    // With k = 2 the bone numbers sit at b + 16 and b + 20. A stored 5 becomes bone 4, and a
    // stored 0 is skipped, as subtracting 1 would wrap.
    for (uint32_t i = 0; i < LoadU32(b + 12); ++i)
        if (const uint32_t deformer = LoadU32(b + 16 + 4 * i))
            instance->m_layers.push_back(
                {{flags, int32_t(sequence.start), index}, deformer - 1, weight});
    // Keeps m_layers in bone order after each addition; ModelStopLayer's erase preserves that
    // order.
    std::sort(instance->m_layers.begin(), instance->m_layers.end(),
              [](const ModelOverlay& x, const ModelOverlay& y) { return x.bone < y.bone; });
    instance->m_flags |= MODEL_FLAG_DIRTY;
}

// Moves every bone's layer of the sequence to one time. A fraction of 0.25 in a sequence from
// 100000 to 200000 gives 125000; fractions outside 0 to 1 are clamped.
void ModelSetLayerPosition(HModel model, uint32_t id, float fraction) {
    ModelInstance* instance = ModelFromHandle(model);
    const int32_t index = Sequences(instance).empty() ? -1 : Exact(instance, id);
    if (index < 0)
        return;
    const ModelSequenceRec& sequence = Sequences(instance)[index];
    const float x = std::clamp(fraction, 0.0f, 1.0f);
    const int32_t time =
        int32_t(sequence.start) + int32_t(x * float(int64_t(sequence.end) - sequence.start));
    for (ModelOverlay& layer : instance->m_layers)
        if (layer.state.sequence == index)
            layer.state.time = time;
    instance->m_flags |= MODEL_FLAG_DIRTY;
}

// Resolves the id through Exact, as ModelPlayLayer does, so both pick the same index when ids
// repeat.
void ModelStopLayer(HModel model, uint32_t id) {
    ModelInstance* instance = ModelFromHandle(model);
    const int32_t index = Sequences(instance).empty() ? -1 : Exact(instance, id);
    if (index < 0)
        return;
    std::erase_if(instance->m_layers,
                  [index](const ModelOverlay& layer) { return layer.state.sequence == index; });
    instance->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelGetSequenceRange(HModel model, uint32_t id, uint32_t* count, uint32_t* start) {
    ASSERT(count && start);
    ModelInstance* instance = ModelFromHandle(model);
    const std::vector<ModelSequenceRec>& seqs = Sequences(instance);
    *start = LowerBound(instance, id);
    *count = 0;
    while (*start + *count < seqs.size() && seqs[*start + *count].id == id)
        ++*count;
}

// The list is cleared first, so a bad index or event range leaves it empty.
void ModelGetSequenceTriggers(HModel model, uint32_t index,
                              std::vector<ModelSequenceTrigger>* out) {
    out->clear();
    const ModelInstance* instance = ModelFromHandle(model);
    const ModelSkeleton& skel = instance->m_skel->m_skel;
    if (index >= skel.m_sequences.size())
        return;
    const ModelSequenceRec& s = skel.m_sequences[index];
    const uint32_t count = skel.m_eventCount;
    // Events: every tick, then every code; the range was checked when the file was read.
    if (uint64_t(skel.m_eventOffset) + uint64_t(count) * 5 > skel.m_data.size())
        return;
    const uint8_t* ticks = skel.m_data.data() + skel.m_eventOffset;
    // Four bytes per tick come first: with 3 events the codes start at byte 12 and the block is 15
    // bytes long.
    const uint8_t* codes = ticks + 4 * count;
    for (uint32_t e = s.firstEvent; e < s.eventEnd && e < count; ++e) {
        // Times count from the sequence's start: tick 150000 in a sequence starting at 100000
        // gives 0.5 s.
        const int64_t tick = int64_t(LoadI32(ticks + 4 * e)) - int64_t(s.start);
        out->push_back({codes[e], float(double(tick) * 0.00001)});
    }
}

// Fills id, length in seconds and speed. The last two are float bit patterns that the caller must
// cast back. A bad index is logged and answered with sequence 0, or with zeros if there are none.
void ModelGetSequenceInfo(HModel model, uint32_t index, uint32_t info[3]) {
    ModelInstance* instance = ModelFromHandle(model);
    const std::vector<ModelSequenceRec>& seqs = Sequences(instance);
    if (index >= seqs.size()) {
        LogMsgA(2, "Attempt to query invalid sequence %d on model %S", int(index),
                ModelNameForLog(instance->m_skel->m_name.c_str()).c_str());
        index = 0;
        if (seqs.empty()) {
            info[0] = info[1] = info[2] = 0;
            return;
        }
    }
    const ModelSequenceRec& s = seqs[index];
    info[0] = s.id;
    info[1] = std::bit_cast<uint32_t>(float(double(int64_t(s.end) - s.start) * 0.00001));
    info[2] = std::bit_cast<uint32_t>(s.speed);
}

// Appends without clearing, in index order and with repeated ids kept.
void ModelGetSequenceIds(HModel model, std::vector<uint32_t>* ids) {
    for (const ModelSequenceRec& s : Sequences(ModelFromHandle(model)))
        ids->push_back(s.id);
}

// Allowed once until the table is cleared. If an id occurs twice, emplace keeps its first record.
void ModelSetSequenceFallbacks(uint32_t count, const uint32_t (*records)[2]) {
    ASSERT(!s_fallback);
    s_fallback = new std::unordered_map<uint32_t, uint32_t>;
    for (uint32_t i = 0; i < count; ++i)
        s_fallback->emplace(records[i][0], records[i][1]);
}

void ModelClearSequenceFallbacksForTest() {
    delete s_fallback;
    s_fallback = nullptr;
}
