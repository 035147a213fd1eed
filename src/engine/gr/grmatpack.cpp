// Packing texture layers into passes of stage records. Layers are taken in groups whose ops may
// be reordered (commutative and associative ones); a layer's extra argument goes into a stage
// of its own or is merged with the group's op; a new pass starts whenever the remaining layers
// cannot continue the current one and blends into the frame with the op that starts it. Only
// the asked pass is written: earlier ones are packed again, from the record counts the back end
// was answered, so that the asked pass starts at the same layer as before.
#include "engine/gr/grmatshader.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr uint32_t KEEP_ALPHA = 16; // alpha op "keep the current alpha"
constexpr uint32_t NO_TEXTURE = 0xFFFFFFFF;

// Reversed ops of 0..15: the op with the two inputs exchanged.
constexpr uint32_t s_reversed[GR_TEXOP_FIRST_EFFECT] = {0,  18, 17, 3,  20, 19, 6,  22,
                                                        21, 10, 9,  12, 11, 13, 14, GR_TEXOP_NONE};

bool Commutative(uint32_t op) {
    return op == 3 || op == 13;
}

bool Associative(uint32_t op) {
    return op == 3 || op == 4 || op == 6 || op == 13;
}

uint64_t LowBit(uint64_t bits) {
    return bits & (~bits + 1);
}

uint32_t BitIndex(uint64_t bit) {
    return uint32_t(__builtin_ctzll(bit));
}

// The layer sets of one group, relative to its first layer.
struct Group {
    uint64_t texture = 0;  // B0
    uint64_t identity = 0; // B1
    uint64_t argument = 0; // B2
    uint64_t separate = 0; // B3
    uint32_t length = 0;
    bool groupBreak = false;

    bool Any() const { return texture | identity | argument | separate; }
};

class Packer {
public:
    Packer(const GrLayerList& layers, uint32_t pass, uint32_t* room, DdiStageDef* out)
        : m_layers(layers), m_pass(pass), m_room(room), m_out(out) {}

    int Run(uint32_t* lastPass);
    const char* m_problem = nullptr;

private:
    bool Scan();
    bool PlaceStages();
    bool FirstStage();
    bool TextureStage();
    void ArgumentStage();
    bool PassEnds() const;
    void Emit(uint32_t layer, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags);
    bool Fail(const char* problem) {
        m_problem = problem;
        return false;
    }
    int Refuse(const char* problem) {
        m_problem = problem;
        return -1;
    }
    uint32_t Op(uint32_t bitIndex) const { return m_layers.ops[m_groupStart + bitIndex]; }
    uint32_t Flags(uint32_t bitIndex) const { return m_layers.flags[m_groupStart + bitIndex]; }
    bool Remaining() const { return m_group.texture | m_group.argument; } // W

    const GrLayerList& m_layers;
    uint32_t m_pass;
    uint32_t* m_room;
    DdiStageDef* m_out;
    uint32_t m_currentPass = 0;
    uint32_t m_currentStage = 0;
    uint32_t m_carried = 0;
    uint32_t m_groupStart = 0;
    uint32_t m_passOp = 0;
    uint32_t m_loadReversedOp = 0;
    Group m_group;
};

bool Packer::Scan() {
    m_group = Group();
    const uint32_t start = m_groupStart, remain = m_layers.count - start;
    const uint32_t ref = IGrTexOpIsLoad(m_layers.ops[start]) ? 1 : 0;
    const uint32_t refOp = ref < remain ? m_layers.ops[start + ref] : GR_TEXOP_NONE;
    bool separateChosen = false;
    for (uint32_t i = 0; i < remain; ++i) {
        const uint32_t op = Op(i), flags = Flags(i);
        if (i > 0 && (flags & GR_TEXFLAG_END_PASS)) {
            m_group.groupBreak = true;
            break;
        }
        const uint32_t argOp = IGrTexFlagsArgOp(flags);
        bool separate = false;
        if (argOp != GR_TEXOP_NONE && !(argOp == refOp && Associative(refOp))) {
            if (separateChosen || (i > 0 && IGrTexOpReversed(op) == GR_TEXOP_NONE))
                break;
            separate = true;
        }
        if (i > ref && !(op == refOp && Associative(refOp) && (ref || Commutative(refOp))))
            break;
        const uint64_t bit = uint64_t(1) << i;
        if (flags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            if (argOp == GR_TEXOP_NONE)
                return Fail("colorOp != GR_TEXOPS");
            m_group.identity |= bit;
        } else {
            m_group.texture |= bit;
            if (argOp != GR_TEXOP_NONE)
                m_group.argument |= bit;
            if (separate)
                m_group.separate |= bit;
        }
        separateChosen |= separate;
        m_group.length = i + 1;
    }
    return true;
}

void Packer::Emit(uint32_t layer, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags) {
    ASSERT(m_currentStage < m_room[m_currentPass]);
    if (m_currentPass == m_pass) {
        const uint32_t global = layer == NO_TEXTURE ? NO_TEXTURE : m_groupStart + layer;
        IGrStageSet(&m_out[m_currentStage], {0, colorOp, alphaOp, texFlags | m_carried, global,
                                             0x7FFFFFFF, NO_TEXTURE, NO_TEXTURE, NO_TEXTURE});
    }
    m_carried |= texFlags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_END_PASS);
    ++m_currentStage;
}

// A texture layer's extra argument applied ahead of the others (step "first stage").
bool Packer::FirstStage() {
    if (m_currentStage || !(m_group.texture & m_group.argument))
        return true;
    uint64_t chosen = LowBit(m_group.texture & m_group.argument);
    if (m_group.separate) {
        ASSERTMSG(m_group.separate == LowBit(m_group.separate),
                  "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)");
        ASSERTMSG(m_group.separate & m_group.texture, "bits->nonCommutativeColor & bits->texture");
        chosen = m_group.separate;
    }
    const uint32_t index = BitIndex(chosen);
    if (index && IGrTexOpIsLoad(Op(0))) {
        m_loadReversedOp = IGrTexOpReversed(Op(index));
        if (m_loadReversedOp == GR_TEXOP_NONE)
            return Fail("loadReversedOp != GR_TEXOPS");
        if (m_loadReversedOp >= GR_TEXOP_FIRST_EFFECT && m_room[m_currentPass] < 2) {
            m_loadReversedOp = 0;
            return true;
        }
    }
    const uint32_t argOp = IGrTexFlagsArgOp(Flags(index));
    const bool alpha =
        (m_loadReversedOp && IGrTexOpNeedsAlpha(m_loadReversedOp)) || IGrTexOpNeedsAlpha(m_passOp);
    Emit(index, argOp, alpha ? argOp : KEEP_ALPHA, Flags(index));
    m_group.texture &= ~chosen;
    m_group.argument &= ~chosen;
    m_group.separate &= ~chosen;
    return true;
}

bool Packer::TextureStage() {
    const uint64_t candidates = (m_group.texture | m_group.identity) & ~m_group.separate;
    if (m_currentStage + 1 >= m_room[m_currentPass] || !candidates)
        return true;
    const uint64_t bit = LowBit(candidates);
    const uint32_t index = BitIndex(bit), op = Op(index);
    uint32_t colorOp = 0, alphaOp = IGrTexOpNeedsAlpha(m_passOp) ? 0 : KEEP_ALPHA;
    if (m_currentStage) {
        if (!IGrTexOpIsLoad(op) && m_currentStage == 1 && m_loadReversedOp)
            return Fail("CheckLoadOp(colorOp) || state->currentStage != 1 || "
                        "state->loadReversedOp == GR_TEXOP_LOAD");
        colorOp = op == GR_TEXOP_LOAD ? m_loadReversedOp : op;
        alphaOp = KEEP_ALPHA;
    }
    Emit((m_group.identity & bit) ? NO_TEXTURE : index, colorOp, alphaOp, Flags(index));
    m_group.texture &= ~bit;
    m_group.identity &= ~bit;
    return true;
}

void Packer::ArgumentStage() {
    const uint64_t waiting = m_group.argument & ~m_group.separate;
    if (m_currentStage + 1 >= m_room[m_currentPass] || (m_group.texture & ~m_group.separate) ||
        !waiting || (m_loadReversedOp && m_currentStage == 1))
        return;
    const uint64_t bit = LowBit(waiting);
    const uint32_t index = BitIndex(bit);
    const uint32_t argOp = IGrTexFlagsArgOp(Flags(index));
    uint32_t colorOp = argOp;
    if (!m_currentStage) {
        colorOp = 0;
        m_passOp = argOp;
    }
    const bool alpha = !m_currentStage && IGrTexOpNeedsAlpha(m_passOp);
    Emit(NO_TEXTURE, colorOp, alpha ? colorOp : KEEP_ALPHA, Flags(index));
    m_group.identity &= ~bit;
    m_group.argument &= ~bit;
    m_group.separate &= ~bit;
}

bool Packer::PlaceStages() {
    if (!FirstStage() || !TextureStage())
        return false;
    ArgumentStage();
    return true;
}

bool Packer::PassEnds() const {
    const bool remaining = Remaining();
    const bool atLast = m_groupStart + m_group.length == m_layers.count;
    const bool load = IGrTexOpIsLoad(m_passOp);
    return m_currentStage + 1 >= m_room[m_currentPass] ||
           (m_group.separate && !((m_group.texture | m_group.argument) & ~m_group.separate)) ||
           (!load && !Commutative(m_passOp)) || (!load && !remaining) || (atLast && !remaining) ||
           (m_group.groupBreak && !remaining) || (m_carried & GR_TEXFLAG_END_PASS);
}

int Packer::Run(uint32_t* lastPass) {
    for (uint32_t p = 0; p <= m_pass; ++p)
        if (m_room[p] < 2)
            return 0; // no room beyond the terminator
    bool scan = true;
    for (;;) {
        if (scan) {
            if (m_groupStart >= m_layers.count)
                return 0;
            if (!Scan())
                return -1;
            if (!m_group.length)
                return 0;
            if (!m_currentStage)
                m_passOp = Op(0);
            m_loadReversedOp = 0;
            scan = false;
        }
        const uint32_t placed = m_currentStage;
        if (!PlaceStages())
            return -1;
        if (!PassEnds()) {
            if (m_currentStage == placed && m_group.Any())
                return 0; // layers left that no stage can take: no progress
            if (!m_group.Any()) {
                m_groupStart += m_group.length;
                scan = true;
            }
            continue;
        }
        if (!m_currentStage)
            return 0; // a pass without a stage would never end the packing
        const bool remaining = Remaining();
        const bool atLast = m_groupStart + m_group.length == m_layers.count;
        Emit(NO_TEXTURE, m_passOp, GR_TEXOPS, 0); // carries the pass's accumulated flags
        // Earlier passes must come out as they were answered; the caller decides how fatal.
        if (m_currentStage > m_room[m_currentPass])
            return Refuse("state.currentStage <= stageCount[state.currentPass]");
        if (m_currentPass != m_pass && m_currentStage != m_room[m_currentPass])
            return Refuse("(state.currentPass == state.pass) || "
                          "(state.currentStage == stageCount[state.currentPass])");
        if (m_currentPass == m_pass)
            m_room[m_pass] = m_currentStage;
        m_group.identity &= ~uint64_t(1);
        m_currentStage = 0;
        m_loadReversedOp = 0;
        m_carried &= ~GR_TEXFLAG_END_PASS;
        m_group.groupBreak = false;
        m_passOp = Op(m_group.length - 1);
        const bool last = !remaining && atLast;
        if (m_currentPass == m_pass || last) {
            if (m_currentPass != m_pass)
                return 0;
            *lastPass = last;
            return 1;
        }
        ++m_currentPass;
        if (!m_group.Any()) {
            m_groupStart += m_group.length;
            scan = true;
        }
    }
}

// Arguments and the ops that lack them, record by record (terminators keep theirs).
void FinishRecords(DdiStageDef* records, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        DdiStageDef& r = records[i];
        r.argFlags = 0;
        r.pixelProgram = NO_TEXTURE;
        r.vertexProgram = NO_TEXTURE;
        if (r.alphaOp == GR_TEXOPS)
            continue;
        const uint32_t flags = r.texFlags;
        const bool texture = r.texLayer >= 0, first = i == 0;
        if (!texture) {
            if (flags & 0x20)
                r.argFlags |= 0x10;
            else if (flags & 0x8)
                r.argFlags |= 0x4;
            else
                r.colorOp = KEEP_ALPHA;
        } else {
            r.argFlags |= 0x1;
            if (first) {
                if (flags & 0x20)
                    r.argFlags |= 0x400;
                else if (flags & (0x8 | GR_TEXFLAG_DXTL))
                    r.argFlags |= 0x100;
                else
                    r.colorOp = 0;
            }
        }
        if (r.alphaOp != KEEP_ALPHA) {
            if (!texture) {
                if (flags & 0x40)
                    r.argFlags |= 0x20;
                else if (flags & 0x10)
                    r.argFlags |= 0x8;
                else
                    r.alphaOp = KEEP_ALPHA;
            } else {
                r.argFlags |= 0x2;
                if (first) {
                    if (flags & 0x40)
                        r.argFlags |= 0x800;
                    else if (flags & 0x10)
                        r.argFlags |= 0x200;
                    else
                        r.alphaOp = 0;
                }
            }
        }
        if (!texture) {
            r.texArray = 0x7FFFFFFF;
            r.texTransform = -1;
        }
    }
}

} // namespace

bool IGrTexOpIsLoad(uint32_t op) {
    return op <= 2;
}

uint32_t IGrTexOpReversed(uint32_t op) {
    return op < GR_TEXOP_FIRST_EFFECT ? s_reversed[op] : GR_TEXOP_NONE;
}

bool IGrTexOpNeedsAlpha(uint32_t op) {
    return op >= GR_TEXOP_FIRST_EFFECT || IGrTexOpReversed(op) >= GR_TEXOP_FIRST_EFFECT ||
           op == 11 || op == 12;
}

uint32_t IGrTexFlagsArgOp(uint32_t texFlags) {
    if (texFlags & 0x1)
        return 3;
    if (texFlags & GR_TEXFLAG_DXTL)
        return 7;
    if (texFlags & 0x2)
        return 13;
    if (texFlags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return GR_TEXOP_NONE;
}

void IGrStageSet(DdiStageDef* stage, const uint32_t (&words)[GR_STAGE_WORDS]) {
    stage->argFlags = words[0];
    stage->colorOp = words[1];
    stage->alphaOp = words[2];
    stage->texFlags = words[3];
    stage->texLayer = int32_t(words[4]);
    stage->texArray = int32_t(words[5]);
    stage->texTransform = int32_t(words[6]);
    stage->pixelProgram = words[7];
    stage->vertexProgram = words[8];
}

int IGrPackLayers(const GrLayerList& layers, uint32_t pass, uint32_t* room, DdiStageDef* out,
                  uint32_t* lastPass, const char** problem) {
    ASSERT(layers.count && layers.count <= GR_MAX_LAYERS);
    Packer packer(layers, pass, room, out);
    const int result = packer.Run(lastPass);
    if (problem)
        *problem = packer.m_problem;
    if (result > 0)
        FinishRecords(out, room[pass]);
    return result;
}
