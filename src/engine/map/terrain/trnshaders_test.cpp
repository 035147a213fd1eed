/*
 * Checks the terrain's shader token streams and the checkers that judge them. The first test runs
 * each program and variant through the matching version 1.1 checker, parses vertex programs for
 * the software device as well, and compares the built-in bytes with what the writer produces. The
 * second builds one accepted stream of each kind and then streams with a single forbidden feature,
 * which must be refused. Without those refusals, a checker that accepted everything would let the
 * first test pass.
 */
#include "engine/map/terrain/trnshaders.h"

#include "base/rtl/bytes.h"
#include "omatterrain.h"
#include "platform/d3d9/d3d9vs.h"
#include "pptoken.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The kind of a pixel program; the first test treats any other kind as a vertex program.
constexpr uint32_t PIXEL = 0;

// Bytes left over after the last whole word are dropped, so a stream should be a multiple of four
// long.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = LoadU32(&bytes[4 * i]);
    return words;
}

// The inverse of Words, which lets a test edit a stream by token and hand it back as bytes.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(4 * words.size());
    for (size_t i = 0; i < words.size(); ++i)
        StoreU32(&bytes[4 * i], words[i]);
    return bytes;
}

PpReg T(uint32_t index, const char* select = "") {
    return {PP_TEXCOORD, index, select};
}

} // namespace

TEST(TerrainShaders, EveryGeneratedProgramIsAValidVersion11Stream) {
    for (uint32_t which = 0; which < OMAT_TERRAIN_PROGRAMS; ++which)
        for (uint32_t variant = 0; variant < TRN_SHADER_VARIANTS; ++variant) {
            const OmatProgram program = OmatTerrainProgram(which, variant);
            const std::vector<uint8_t>& t = program.tokens;
            std::string why;
            if (program.kind == PIXEL) {
                EXPECT_TRUE(PpTokensValidPs11(t.data(), t.size(), &why))
                    << "pixel program " << which << " variant " << variant << ": " << why;
                // The remaining checks in the loop apply to vertex programs only.
                continue;
            }
            EXPECT_TRUE(PpTokensValidVs11(t.data(), t.size(), &why))
                << "vertex program " << which << ": " << why;
            const std::vector<uint32_t> words = Words(t);
            // Passing the checker is not enough: the software device has its own parser, which
            // must accept the same tokens.
            D3d9VertexShaderProgram parsed;
            EXPECT_TRUE(D3d9VsParse(words.data(), words.size(), 96, &parsed, &why))
                << "the software device refuses vertex program " << which << ": " << why;
        }
    // A second pass fetches the stored copy by index, so both sides must number the programs
    // alike. A mismatch means the generated source no longer agrees with the writer.
    for (uint32_t which = 0; which < OMAT_TERRAIN_PROGRAMS; ++which) {
        uint32_t bytes = 0, constantCount = 0;
        const char* const* constants = nullptr;
        const uint8_t* code = TrnProgramGet(TrnProgram(which), &bytes, &constantCount, &constants);
        EXPECT_EQ(std::vector<uint8_t>(code, code + bytes), OmatTerrainProgram(which).tokens)
            << "the generated source holds program " << which << " as the writer makes it";
    }
}

TEST(TerrainShaders, TheCheckerRefusesWhatVersion11Lacks) {
    // Wraps a body in the version token and the closing token, so each case states only its
    // instructions.
    auto pixel = [](auto body) {
        PpTokenWriter w(PP_PIXEL_1_1);
        body(w);
        return w.Finish();
    };
    auto sample2 = [](PpTokenWriter& w) {
        w.Op(PP_TEX, T(0), {});
        w.Op(PP_TEX, T(1), {});
    };
    // Samples come first, r0 is written before it is read, and r0 holds the result. The cases
    // below each break one such rule.
    const std::vector<uint8_t> good = pixel([&](PpTokenWriter& w) {
        sample2(w);
        w.Op(PP_MOV, PpR(0), {T(0)});
        w.Op(PP_LRP, PpR(0, "xyz"), {T(1, "w"), T(1), PpR(0)});
    });
    std::string why;
    // A fatal check, because the cases built from this stream prove nothing if it is refused
    // itself.
    ASSERT_TRUE(PpTokensValidPs11(good.data(), good.size(), &why)) << why;
    std::vector<uint32_t> withLength = Words(good);
    withLength[3] |= 3u << 24; // the mov's length, as version 2 writes it
    std::vector<uint32_t> afterEnd = Words(good);
    afterEnd.push_back(PP_END);
    std::vector<uint32_t> noEnd = Words(good);
    // The end token is the last word, so removing one word leaves the instructions whole.
    noEnd.pop_back();
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"a length in an instruction token", Bytes(withLength)},
        {"tokens after the end", Bytes(afterEnd)},
        {"no end token", Bytes(noEnd)},
        {"a version 2.0 token",
         [&] {
             std::vector<uint32_t> v = Words(good);
             // Only the version word changes; the instructions stay those of the accepted stream.
             v[0] = PP_PIXEL_2_0;
             return Bytes(v);
         }()},
        {"dp4, from version 1.2 on", pixel([&](PpTokenWriter& w) {
             w.Op(PP_DP4, PpR(0), {PpC(0), PpC(1)});
         })},
        {"temporary r2", pixel([&](PpTokenWriter& w) {
             // Writing r0 first rules out a missing result as the cause of the refusal, leaving r2
             // alone to blame. Several cases below do the same.
             w.Op(PP_MOV, PpR(0), {PpC(0)});
             w.Op(PP_MOV, PpR(2), {PpC(0)});
         })},
        {"constant c8", pixel([&](PpTokenWriter& w) { w.Op(PP_MOV, PpR(0), {PpC(8)}); })},
        {"texture t4", pixel([&](PpTokenWriter& w) {
             w.Op(PP_TEX, T(4), {});
             w.Op(PP_MOV, PpR(0), {PpC(0)});
         })},
        {"a sample after arithmetic", pixel([&](PpTokenWriter& w) {
             w.Op(PP_MOV, PpR(0), {PpC(0)});
             w.Op(PP_TEX, T(0), {});
         })},
        {"t1 read without its sample", pixel([&](PpTokenWriter& w) {
             // Only t0 is sampled, so the read of t1 is the fault.
             w.Op(PP_TEX, T(0), {});
             w.Op(PP_MUL, PpR(0), {T(0), T(1)});
         })},
        {"r1 read before it is written",
         pixel([&](PpTokenWriter& w) { w.Op(PP_MOV, PpR(0), {PpR(1)}); })},
        {"a yx selector", pixel([&](PpTokenWriter& w) { w.Op(PP_MOV, PpR(0), {PpC(0, "yx")}); })},
        {"an xy write mask", pixel([&](PpTokenWriter& w) {
             w.Op(PP_MOV, PpR(0), {PpC(0)});
             w.Op(PP_MOV, PpR(0, "xy"), {PpC(1)});
         })},
        {"nine arithmetic instructions", pixel([&](PpTokenWriter& w) {
             // Pixel shader 1.1 allows eight arithmetic instructions, so nine is the shortest
             // stream over the limit.
             for (int i = 0; i < 9; ++i)
                 w.Op(PP_MOV, PpR(0), {PpC(0)});
         })},
        {"r0 never written", pixel([&](PpTokenWriter& w) { w.Op(PP_MOV, PpR(1), {PpC(0)}); })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(PpTokensValidPs11(c.stream.data(), c.stream.size(), &why)) << c.what;

    auto vertex = [](auto body) {
        PpTokenWriter w(PP_VERTEX_1_1);
        // Every vertex case starts with input 0 declared as the position, so bodies may read it
        // straight away.
        w.DclPosition(0);
        body(w);
        return w.Finish();
    };
    // Writes one component of the output position, which the accepted stream shows is enough for
    // the checker. Cases about other rules call it so that a missing position is not their fault.
    auto position = [](PpTokenWriter& w) {
        w.Op(PP_DP4, {PP_RASTOUT, 0, "x"}, {{PP_INPUT, 0}, PpC(0)});
    };
    const std::vector<uint8_t> vgood = vertex(position);
    ASSERT_TRUE(PpTokensValidVs11(vgood.data(), vgood.size(), &why)) << why;
    Case vcases[] = {
        {"an undeclared input", vertex([&](PpTokenWriter& w) {
             position(w);
             w.Op(PP_MOV, {PP_TEXOUT, 0}, {{PP_INPUT, 1}});
         })},
        {"oPos never written", vertex([&](PpTokenWriter& w) {
             // The body is valid apart from the position it never writes.
             w.Op(PP_MOV, {PP_TEXOUT, 0}, {{PP_INPUT, 0}});
         })},
        {"temporary r12", vertex([&](PpTokenWriter& w) {
             // Vertex shader 1.1 has temporaries r0 to r11, so r12 is the first one out of range.
             position(w);
             w.Op(PP_MOV, PpR(12), {PpC(0)});
         })},
        {"oT8", vertex([&](PpTokenWriter& w) {
             // Coordinate outputs run from oT0 to oT7, which makes 8 the first invalid index.
             position(w);
             w.Op(PP_MOV, {PP_TEXOUT, 8}, {PpC(0)});
         })},
        {"constant c96", vertex([&](PpTokenWriter& w) {
             w.Op(PP_DP4, {PP_RASTOUT, 0, "x"}, {{PP_INPUT, 0}, PpC(96)});
         })},
        {"an input declared twice", vertex([&](PpTokenWriter& w) {
             // Input 0 already carries the position declared by the wrapper.
             w.DclInput(0, PP_USAGE_NORMAL);
             position(w);
         })},
        {"one coordinate set declared twice", vertex([&](PpTokenWriter& w) {
             // The registers differ here, but both claim coordinate set 2.
             w.DclInput(1, PP_USAGE_TEXCOORD, 2);
             w.DclInput(2, PP_USAGE_TEXCOORD, 2);
             position(w);
         })},
    };
    for (const Case& c : vcases)
        EXPECT_FALSE(PpTokensValidVs11(c.stream.data(), c.stream.size(), &why)) << c.what;
}
