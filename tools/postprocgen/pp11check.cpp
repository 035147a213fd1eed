// Checks of version 1.1 token streams as a runtime would make them before accepting a
// program: the instruction set, the register files and their sizes, and the order rules.
#include "pptoken.h"

#include "base/rtl/bytes.h"

namespace {

// Walks a pixel or vertex token stream once, front to back, and stops at the first fault with a
// message in why. The two public functions set up a Walk cursor and a state record, and WalkAll
// passes each instruction token to the pixel or vertex step. The step looks the opcode up in its
// table, then Operands checks the sources before the destination, so the state holds only what
// earlier instructions wrote. Definitions and declarations branch off before the lookup. A last
// test after the walk asks for the required result: r0 written whole, or a position write.
constexpr uint32_t P11CHECK_PARAM = 0x80000000;
constexpr uint32_t CO_ISSUE = 0x40000000;
constexpr uint32_t CONTROLS = 0x7FFF0000; // length and controls: none in version 1
constexpr uint32_t RELATIVE = 0x2000;
constexpr uint32_t COMMENT = 0xFFFE;
constexpr uint32_t NOP = 0;

// Register files of parameter tokens beyond those the writer names.
constexpr uint32_t REG_ADDR = 3;

// Version 1.1 pixel limits.
constexpr uint32_t PS_TEMPS = 2, PS_CONSTS = 8, PS_TEXTURES = 4, PS_COLORS = 2;
constexpr uint32_t PS_ARITHMETIC = 8;
// Write masks: all, colour, alpha. Source selectors: none, alpha replicate.
constexpr uint32_t MASK_ALL = 0xF, MASK_COLOR = 0x7, MASK_ALPHA = 0x8;
// A selector packs two bits per component, x lowest: 0xE4 is 11 10 01 00, each component taken
// from itself, and 0xFF picks w four times.
constexpr uint32_t SWIZZLE_NONE = 0xE4, SWIZZLE_ALPHA = 0xFF;
constexpr uint32_t SOURCE_MODIFIERS =
    9; // none, neg, bias, bias-neg, sign, sign-neg, comp, x2, x2-neg
constexpr uint32_t SHIFT_D2 = 0xF;

// Version 1.1 vertex limits.
constexpr uint32_t VS_TEMPS = 12, VS_INPUTS = 16, VS_CONSTS = 96, VS_TEXOUTS = 8;
constexpr uint32_t VS_SLOTS = 128, VS_USAGES = 14;

// sources counts the parameters after the destination. The texture instructions have 0, because
// the one register they name is checked as a destination.
struct Op11 {
    uint32_t opcode;
    uint32_t sources;
    uint32_t rows; // constant rows the second source reads (matrix instructions)
};

constexpr Op11 PS_OPS[] = {
    {NOP, 0, 1},    {PP_MOV, 1, 1},         {PP_ADD, 2, 1},     {PP_SUB, 2, 1},
    {PP_MAD, 3, 1}, {PP_MUL, 2, 1},         {PP_DP3, 2, 1},     {PP_LRP, 3, 1},
    {PP_CND, 3, 1}, {PP_TEXCOORD_OP, 0, 1}, {PP_TEXKILL, 0, 1}, {PP_TEX, 0, 1}};

// An opcode absent from the table is refused. def and dcl are left out because VertexInstruction
// handles them before the lookup.
constexpr Op11 VS_OPS[] = {
    {NOP, 0, 1},    {PP_MOV, 1, 1}, {PP_ADD, 2, 1}, {PP_SUB, 2, 1}, {PP_MAD, 3, 1}, {PP_MUL, 2, 1},
    {6, 1, 1},      {PP_RSQ, 1, 1}, {PP_DP3, 2, 1}, {PP_DP4, 2, 1}, {PP_MIN, 2, 1}, {11, 2, 1},
    {12, 2, 1},     {PP_SGE, 2, 1}, {14, 1, 1},     {15, 1, 1},     {16, 1, 1},     {17, 2, 1},
    {PP_FRC, 1, 1}, {20, 2, 4},     {21, 2, 3},     {22, 2, 4},     {23, 2, 3},     {24, 2, 2},
    {78, 1, 1},     {79, 1, 1}};

template <size_t N> const Op11* Find(const Op11 (&ops)[N], uint32_t opcode) {
    for (const Op11& op : ops)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

bool IsTextureOp(uint32_t opcode) {
    return opcode == PP_TEX || opcode == PP_TEXCOORD_OP || opcode == PP_TEXKILL;
}

// The register kind is split over the token: bits 28-30 hold its low three bits, and bits 11-12
// move down to bits 3-4. A token with 1 in bits 28-30 and bit 11 set is kind 9.
uint32_t File(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

// Cursor over the stream, counted in 32-bit tokens; at starts at 1, past the version token. Token
// does no bounds check, so callers must compare the index with count first.
struct Walk {
    const uint8_t* bytes;
    size_t count;
    size_t at = 1;
    std::string* why;

    uint32_t Token(size_t i) const { return LoadU32(bytes + 4 * i); }
    // Returns false so that a check can read "condition || Fail(...)". The position reported is
    // that of the cursor, which after a successful Param already stands one past the token just
    // read.
    bool Fail(const std::string& what) {
        *why = what + " at token " + std::to_string(at);
        return false;
    }
    // The next parameter token, which must carry the parameter mark.
    bool Param(uint32_t* token) {
        // The bounds test must come first, as it keeps Token from reading past the buffer in a
        // stream cut short.
        if (at >= count || !(Token(at) & P11CHECK_PARAM))
            return Fail("a parameter is missing");
        *token = Token(at++);
        return true;
    }
};

bool Start(Walk& w, size_t size, uint32_t version) {
    // count was rounded down by size / 4, so the remainder is tested here to catch stray bytes at
    // the end. Two tokens are the least possible, the version and the end token, and the test also
    // makes the read of token 0 valid.
    if (size % 4 || w.count < 2)
        return w.Fail("not a whole number of tokens, or fewer than two");
    if (w.Token(0) != version)
        return w.Fail("version token " + std::to_string(w.Token(0)));
    return true;
}

enum class Next { Broken, Instruction, End };

// Comments are skipped; the end token must be the last.
Next NextInstruction(Walk& w, uint32_t* token) {
    while (w.at < w.count) {
        uint32_t t = w.Token(w.at++);
        // Fail returns false, so the condition holds only when the end token was the last one;
        // anything after it gives Broken.
        if (t == PP_END)
            return w.at == w.count || w.Fail("tokens after the end token") ? Next::End
                                                                           : Next::Broken;
        if ((t & 0xFFFF) == COMMENT) {
            // Bits 16-30 hold the comment's length in tokens. A length that runs past the stream
            // needs no test of its own: the loop ends and the missing end token is reported.
            w.at += (t >> 16) & 0x7FFF;
            continue;
        }
        *token = t;
        return Next::Instruction;
    }
    w.Fail("no end token");
    return Next::Broken;
}

// A definition: a constant below constants and its four literal values.
bool SkipDef(Walk& w, uint32_t constants) {
    uint32_t t = 0;
    if (!w.Param(&t))
        return false;
    // For 8 constants the index must be 0 to 7. The room for four literals is checked here because
    // the cursor then jumps over them unread.
    if (File(t) != PP_CONST || (t & 0x7FF) >= constants || w.at + 4 > w.count)
        return w.Fail("def of a register other than c0-c" + std::to_string(constants - 1) +
                      ", or cut short");
    // The literals are raw values whose top bit can be set or clear, so they cannot go through
    // Param, which demands the parameter mark.
    w.at += 4;
    return true;
}

// Sources are read before the destination counts as written, though the destination's
// token comes first.
template <class Source, class Dest>
bool Operands(Walk& w, uint32_t sources, Source source, Dest dest) {
    // The cursor starts on the destination, skips to the sources, comes back for the destination
    // and finally jumps to the end of the sources. Checked in token order, "mov r0, r0" would pass
    // on an unwritten r0, since the destination would already have marked it.
    const size_t first = w.at;
    w.at = first + 1;
    for (uint32_t i = 0; i < sources; ++i)
        if (!source(i))
            return false;
    const size_t end = w.at;
    w.at = first;
    if (!dest())
        return false;
    w.at = end;
    return true;
}

struct PixelState {
    // One mask of written components per register, gathered over several instructions: a colour
    // write (7) followed by an alpha write (8) gives 15, the whole register.
    uint32_t written[2] = {}; // r0-r1
    uint32_t sampled = 0;     // t0-t3 given by a texture instruction
    uint32_t textureOps = 0, arithmetic = 0;
};

bool PixelDest(Walk& w, PixelState& s, uint32_t opcode) {
    uint32_t t = 0;
    if (!w.Param(&t))
        return false;
    const uint32_t file = File(t), index = t & 0x7FF, mask = (t >> 16) & 0xF;
    const uint32_t modifier = (t >> 20) & 0xF, shift = (t >> 24) & 0xF;
    if (t & RELATIVE)
        return w.Fail("relative addressing");
    if (mask != MASK_ALL && mask != MASK_COLOR && mask != MASK_ALPHA)
        return w.Fail("write mask " + std::to_string(mask));
    // Only modifiers 0 and 1 pass, and shifts 0, 1, 2 and 15 (divide by two).
    if (modifier > 1 || (shift > 2 && shift != SHIFT_D2))
        return w.Fail("result modifier or shift");
    if (IsTextureOp(opcode)) {
        if (file != PP_TEXCOORD || index >= PS_TEXTURES || mask != MASK_ALL)
            return w.Fail("a texture instruction writes t0-t3 whole");
        // index is below 4 here, so the shift stays in range; the same register given by any two
        // texture instructions is refused.
        if (s.sampled & (1u << index))
            return w.Fail(std::string("t") + std::to_string(index) + " sampled twice");
        s.sampled |= 1u << index;
        return true;
    }
    if (file == PP_TEMP && index < PS_TEMPS) {
        s.written[index] |= mask;
        return true;
    }
    // An arithmetic write to t0-t3 is allowed but leaves sampled alone, so PixelSource still wants
    // a texture instruction for that register.
    if (file == PP_TEXCOORD && index < PS_TEXTURES)
        return true;
    return w.Fail("register kind " + std::to_string(file) + " number " + std::to_string(index) +
                  " written");
}

bool PixelSource(Walk& w, const PixelState& s) {
    uint32_t t = 0;
    if (!w.Param(&t))
        return false;
    const uint32_t file = File(t), index = t & 0x7FF, swizzle = (t >> 16) & 0xFF;
    if (t & RELATIVE)
        return w.Fail("relative addressing");
    if (swizzle != SWIZZLE_NONE && swizzle != SWIZZLE_ALPHA)
        return w.Fail("source selector " + std::to_string(swizzle));
    if (((t >> 24) & 0xF) >= SOURCE_MODIFIERS)
        return w.Fail("source modifier");
    // Without alpha replicate all four components must have been written, whatever the destination
    // mask is. After a colour write alone (7), a plain read needs 15 and an alpha read needs 8, so
    // both are refused.
    const uint32_t needs = swizzle == SWIZZLE_ALPHA ? MASK_ALPHA : MASK_ALL;
    switch (file) {
    case PP_TEMP:
        if (index >= PS_TEMPS)
            return w.Fail("temporary r" + std::to_string(index));
        return (s.written[index] & needs) == needs ||
               w.Fail(std::string("r") + std::to_string(index) + " read before it is written");
    case PP_CONST:
        return index < PS_CONSTS || w.Fail("constant c" + std::to_string(index));
    case PP_TEXCOORD:
        if (index >= PS_TEXTURES)
            return w.Fail("texture register t" + std::to_string(index));
        return (s.sampled >> index) & 1 ||
               w.Fail(std::string("t") + std::to_string(index) + " read unsampled");
    case PP_INPUT:
        return index < PS_COLORS || w.Fail("colour v" + std::to_string(index));
    default:
        return w.Fail("register kind " + std::to_string(file) + " read");
    }
}

bool PixelInstruction(Walk& w, PixelState& s, uint32_t token) {
    const uint32_t opcode = token & 0xFFFF;
    if (token & P11CHECK_PARAM)
        return w.Fail("a parameter where an instruction was due");
    if (token & CONTROLS & ~CO_ISSUE)
        return w.Fail("instruction length or controls in version 1.1");
    if (opcode == PP_DEF)
        return SkipDef(w, PS_CONSTS);
    const Op11* op = Find(PS_OPS, opcode);
    if (!op)
        return w.Fail("opcode " + std::to_string(opcode) + " is not in version 1.1");
    // Must return before Operands, which would take the next token for a destination. Here a nop
    // counts towards neither limit.
    if (opcode == NOP)
        return true;
    // Texture instructions must all precede the first counted arithmetic one. An arithmetic
    // instruction with CO_ISSUE shares the slot of its partner and is not counted, so eight pairs
    // stay within the limit of 8.
    if (IsTextureOp(opcode)) {
        if (s.arithmetic)
            return w.Fail("a texture instruction after arithmetic");
        if (++s.textureOps > PS_TEXTURES)
            return w.Fail("more than 4 texture instructions");
    } else if (!(token & CO_ISSUE) && ++s.arithmetic > PS_ARITHMETIC) {
        return w.Fail("more than 8 arithmetic instructions");
    }
    return Operands(
        w, op->sources, [&](uint32_t) { return PixelSource(w, s); },
        [&] { return PixelDest(w, s, opcode); });
}

struct VertexState {
    uint32_t declared = 0;           // v0-v15
    uint16_t usages[VS_USAGES] = {}; // bit i: usage index i declared
    // One bit per register, without component masks: a write to any part of r3 makes all of it
    // readable.
    uint32_t written = 0;            // r0-r11
    uint32_t slots = 0;
    bool position = false;
};

bool VertexDecl(Walk& w, VertexState& s) {
    uint32_t usage = 0, t = 0;
    // The usage token comes first, the register token second.
    if (!w.Param(&usage) || !w.Param(&t))
        return false;
    const uint32_t index = t & 0x7FF, kind = usage & 0x1F, usageIndex = (usage >> 16) & 0xF;
    // kind has five bits and can reach 31, so this test also guards the index into usages.
    // usageIndex has four bits and fits the 16-bit entry.
    if (kind >= VS_USAGES)
        return w.Fail("declaration usage " + std::to_string(kind));
    if (File(t) != PP_INPUT || index >= VS_INPUTS)
        return w.Fail("declaration of a register other than v0-v15");
    // Neither the register nor the pair of usage and usage index may repeat: v0 and v1 cannot both
    // be declared with usage 0, index 0.
    if ((s.declared >> index) & 1 || (s.usages[kind] >> usageIndex) & 1)
        return w.Fail("input declared twice");
    s.declared |= 1u << index;
    s.usages[kind] |= uint16_t(1u << usageIndex);
    return true;
}

bool VertexSource(Walk& w, const VertexState& s, uint32_t rows) {
    uint32_t t = 0;
    if (!w.Param(&t))
        return false;
    const uint32_t file = File(t), index = t & 0x7FF;
    if (((t >> 24) & 0xF) > 1)
        return w.Fail("source modifier other than negation");
    switch (file) {
    case PP_TEMP:
        if (index >= VS_TEMPS || !((s.written >> index) & 1))
            return w.Fail(std::string("r") + std::to_string(index) + " read before it is written");
        return true;
    case PP_INPUT:
        return (index < VS_INPUTS && (s.declared >> index) & 1) ||
               w.Fail("input v" + std::to_string(index) + " read undeclared");
    // A relative index depends on the address register at run time, so it passes here. Otherwise
    // all rows must fit: with 4 rows c92 passes (92 + 4 = 96) and c93 does not.
    case PP_CONST:
        return (t & RELATIVE) || index + rows <= VS_CONSTS ||
               w.Fail("constant c" + std::to_string(index) + " beyond the file");
    default:
        return w.Fail("register kind " + std::to_string(file) + " read");
    }
}

bool VertexDest(Walk& w, VertexState& s) {
    uint32_t t = 0;
    if (!w.Param(&t))
        return false;
    const uint32_t file = File(t), index = t & 0x7FF;
    // Bits 20-27 cover the result modifier and the shift together, and both must be zero.
    if ((t >> 20) & 0xFF || (t & RELATIVE))
        return w.Fail("result modifier, shift or relative destination");
    switch (file) {
    case PP_TEMP:
        if (index >= VS_TEMPS)
            return w.Fail("temporary r" + std::to_string(index));
        s.written |= 1u << index;
        return true;
    case PP_RASTOUT:
        // Register 0 of this kind is the position that PpTokensValidVs11 asks for at the end; a
        // write of any mask sets the flag.
        s.position |= index == 0;
        return index <= 1 || w.Fail("rasteriser output " + std::to_string(index));
    case PP_ATTROUT:
        return index < 2 || w.Fail("colour output oD" + std::to_string(index));
    case PP_TEXOUT:
        return index < VS_TEXOUTS || w.Fail("texture output oT" + std::to_string(index));
    case REG_ADDR:
        return index == 0 || w.Fail("address register a" + std::to_string(index));
    default:
        return w.Fail("register kind " + std::to_string(file) + " written");
    }
}

bool VertexInstruction(Walk& w, VertexState& s, uint32_t token) {
    const uint32_t opcode = token & 0xFFFF;
    if (token & P11CHECK_PARAM)
        return w.Fail("a parameter where an instruction was due");
    if (token & CONTROLS)
        return w.Fail("instruction length or controls in version 1.1");
    if (opcode == PP_DCL)
        return VertexDecl(w, s);
    if (opcode == PP_DEF)
        return SkipDef(w, VS_CONSTS);
    const Op11* op = Find(VS_OPS, opcode);
    if (!op)
        return w.Fail("opcode " + std::to_string(opcode) + " is not in version 1.1");
    // Counted before the nop test, so unlike in pixel programs a nop takes a slot. Declarations
    // and definitions have returned by now and cost none, and a matrix instruction counts as one.
    if (++s.slots > VS_SLOTS)
        return w.Fail("more than 128 instructions");
    if (opcode == NOP)
        return true;
    // Only the second source (i == 1) of a matrix instruction spans several constants; the others
    // read one register.
    return Operands(
        w, op->sources, [&](uint32_t i) { return VertexSource(w, s, i == 1 ? op->rows : 1); },
        [&] { return VertexDest(w, s); });
}

// Walks the stream instruction by instruction through step; false with why on the first fault.
template <class State, class Step>
bool WalkAll(Walk& w, size_t size, uint32_t version, State& s, Step step) {
    if (!Start(w, size, version))
        return false;
    uint32_t token;
    Next next;
    // token is set only when the result is Instruction, so step never sees an unset value.
    while ((next = NextInstruction(w, &token)) == Next::Instruction)
        if (!step(w, s, token))
            return false;
    // Broken has already filled in why, so false needs no message here.
    return next == Next::End;
}

} // namespace

// why must point to a string, since Fail writes through it; on success it is left unchanged.
bool PpTokensValidPs11(const uint8_t* bytes, size_t size, std::string* why) {
    Walk w{bytes, size / 4, 1, why};
    PixelState s;
    if (!WalkAll(w, size, PP_PIXEL_1_1, s, PixelInstruction))
        return false;
    // Can only be judged after the walk, because r0 may be completed by the last instruction or by
    // separate colour and alpha writes.
    return s.written[0] == MASK_ALL || w.Fail("r0, the result, is not written whole");
}

bool PpTokensValidVs11(const uint8_t* bytes, size_t size, std::string* why) {
    Walk w{bytes, size / 4, 1, why};
    VertexState s;
    if (!WalkAll(w, size, PP_VERTEX_1_1, s, VertexInstruction))
        return false;
    return s.position || w.Fail("oPos is never written");
}
