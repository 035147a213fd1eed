// The road's playing screen (the demo map at the start point, the player's character and the
// road's characters, the HUD): one frame as the game drew it, recorded once by a headless run
// of the road through the software device (tools/playframe, benchplayframe.h), drawn again on
// the device as Present draws a recorded frame (runs of draws and clears over the draw
// workers, with pixels), against Mesa's llvmpipe drawing the same recorded frame through
// OSMesa in OpenGL's fixed functions: the device's states translated (texture stages through
// texture-env combine, blending, alpha test, depth, stencil, culling, fog by coordinate), the
// vertices as the device's vertex programs left them (already transformed, which spares the
// anchor that work). Ratio: llvmpipe time / device time, interleaved (goal 1.0).
//
// Sizes 1024 x 768 (the road's own) and 1920 x 1080 (the recorded frame stretched: its screen-
// sized surfaces and what is drawn on them, the textures as they were). Each thread count
// (1 and 4, or LP_NUM_THREADS alone when it is set) runs in a process of its own, since
// llvmpipe takes LP_NUM_THREADS once per process; the device takes the same count.
//
// Besides the speeds: the share of pixels whose red, green or blue differ by more than a few
// units between the two pictures (a large share means the replay is not the same work), the
// share of draws the translation had to approximate (operations fixed-function OpenGL lacks),
// and the device's work: draws, triangles, pixels its triangles cover and stages per pixel.
#include "benchpair.h"
#include "benchplayframe.h"
#include "benchscene.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The comparison is strict and takes a pixel's worst channel: a pixel whose largest difference is
// 6 still counts as equal, one at 7 counts as differing.
constexpr uint32_t PIXEL_TOLERANCE = 6; // units of a channel

// The entry points past OpenGL 1.1, as OSMesa hands them out.
struct GlProcs {
    PFNGLACTIVETEXTUREPROC activeTexture;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D;
    PFNGLFOGCOORDPOINTERPROC fogCoordPointer;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;

    // Returns false when OSMesa knows no function of that name, so the result can be chained. T is
    // the member's own function pointer type, deduced from out.
    template <class T> static bool Get(T* out, const char* name) {
        *out = reinterpret_cast<T>(OSMesaGetProcAddress(name));
        return *out != nullptr;
    }
    // The chain stops at the first name that is not found and leaves the later pointers null.
    // CGlFrame::Open gives up in that case, before the pointers are used.
    bool Load() {
        return Get(&activeTexture, "glActiveTexture") &&
               Get(&clientActiveTexture, "glClientActiveTexture") &&
               Get(&compressedTexImage2D, "glCompressedTexImage2D") &&
               Get(&fogCoordPointer, "glFogCoordPointer") &&
               Get(&genFramebuffers, "glGenFramebuffers") &&
               Get(&bindFramebuffer, "glBindFramebuffer") &&
               Get(&framebufferTexture2D, "glFramebufferTexture2D") &&
               Get(&framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               Get(&genRenderbuffers, "glGenRenderbuffers") &&
               Get(&bindRenderbuffer, "glBindRenderbuffer") &&
               Get(&renderbufferStorage, "glRenderbufferStorage") &&
               Get(&blitFramebuffer, "glBlitFramebuffer");
    }
};

// Direct3D numbers its comparisons from 1 (never) to 8 (always), so the value is the index: 4,
// less or equal, gives GL_LEQUAL. Slot 0 is no Direct3D comparison and reads as never; values from
// 9 up pass always.
GLenum GlCompare(uint32_t f) {
    static const GLenum table[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f < 9 ? table[f] : GL_ALWAYS;
}

// Serves source and destination factors alike. D3D9_BLEND_ONE has no case of its own: it takes the
// default, together with any factor not listed here.
GLenum GlBlend(uint32_t f) {
    switch (f) {
    case D3D9_BLEND_ZERO:
        return GL_ZERO;
    case D3D9_BLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3D9_BLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3D9_BLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3D9_BLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3D9_BLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3D9_BLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3D9_BLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3D9_BLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// Indexed by Direct3D's operation, 1 to 8. The names mislead: Direct3D's saturating increment and
// decrement (4 and 5) are OpenGL's plain GL_INCR and GL_DECR, which clamp, while its plain ones (7
// and 8) wrap around and need the _WRAP forms.
GLenum GlStencilOp(uint32_t op) {
    static const GLenum table[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? table[op] : GL_KEEP;
}

// Reorders as well as scales: the packed value has alpha in its top byte, the output is red,
// green, blue, alpha from 0 to 1. 0x80FF0000 becomes {1, 0, 0, 0.502}.
void Unpack(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255, out[1] = float((argb >> 8) & 0xFF) / 255;
    out[2] = float(argb & 0xFF) / 255, out[3] = float(argb >> 24) / 255;
}

// One texture stage in texture-env combine; false where fixed-function OpenGL has no exact
// counterpart and the nearest operation stands in.
bool GlStage(const uint32_t* ss, uint32_t tfactor) {
    // Works on whichever texture unit is active, so Sampler must have selected the unit first. The
    // sources and operands set below count only while the unit's mode is GL_COMBINE.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    float factor[4];
    Unpack(tfactor, factor);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    bool exact = true;
    // The mask strips the modifier bits, which arg handles on its own. On unit 0 GL_PREVIOUS is
    // the primary colour, which agrees with Direct3D, where the current colour of the first stage
    // is the diffuse one.
    const auto source = [](uint32_t arg) {
        switch (arg & D3D9_TA_SELECTMASK) {
        case D3D9_TA_CURRENT:
            return GL_PREVIOUS;
        case D3D9_TA_TEXTURE:
            return GL_TEXTURE;
        case D3D9_TA_TFACTOR:
            return GL_CONSTANT;
        default:
            return GL_PRIMARY_COLOR;
        }
    };
    // Sets one half of the unit's combiner, colour or alpha, from one Direct3D operation and its
    // two arguments. The halves are independent in both interfaces, so the same code runs twice
    // with different OpenGL names; both runs clear the shared exact flag where they approximate.
    const auto side = [&](uint32_t op, uint32_t arg1, uint32_t arg2, bool alpha) {
        const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        const GLenum src[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
        const GLenum srcA[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
        const GLenum operand[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
        const GLenum operandA[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
        // Fills source slot k. readAlpha lets the colour half take a source's alpha as its value,
        // which the blend operations need for their weight; the alpha half takes alpha operands in
        // any case, as OpenGL accepts no colour operand there.
        const auto set = [&](int k, GLenum from, bool complement, bool readAlpha) {
            glTexEnvi(GL_TEXTURE_ENV, alpha ? srcA[k] : src[k], GLint(from));
            const GLenum o = readAlpha || alpha
                                 ? (complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA)
                                 : (complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, alpha ? operandA[k] : operand[k], GLint(o));
        };
        // The complement modifier becomes a ONE_MINUS operand, so an argument of 0.3 enters the
        // operation as 0.7.
        const auto arg = [&](int k, uint32_t a) {
            set(k, source(a), (a & D3D9_TA_COMPLEMENT) != 0, false);
        };
        // The scale stays with the unit between draws, so it is written back to 1 for the other
        // operations; otherwise a stage that follows a MODULATE2X one on this unit would come out
        // twice as bright. With 2, inputs of 0.5 and 0.5 give 0.5 instead of 0.25.
        glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE,
                  op == D3D9_TOP_MODULATE2X ? 2.0f : 1.0f);
        switch (op) {
        case D3D9_TOP_SELECTARG1:
        case D3D9_TOP_SELECTARG2:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            // GL_REPLACE reads slot 0 alone, so the chosen argument goes there even when it is the
            // second.
            arg(0, op == D3D9_TOP_SELECTARG1 ? arg1 : arg2);
            return;
        case D3D9_TOP_MODULATE:
        case D3D9_TOP_MODULATE2X:
        case D3D9_TOP_ADD:
        case D3D9_TOP_ADDSMOOTH:
        case D3D9_TOP_MODULATEALPHA_ADDCOLOR:
            // Two of these operations are stood in for by a plain sum. ADDSMOOTH is a + b - a * b:
            // for 0.5 and 0.5 it gives 0.75 where GL_ADD gives 1. MODULATEALPHA_ADDCOLOR should
            // weight its second argument by the first one's alpha, and the sum leaves that weight
            // out.
            exact = exact && (op != D3D9_TOP_ADDSMOOTH && op != D3D9_TOP_MODULATEALPHA_ADDCOLOR);
            glTexEnvi(GL_TEXTURE_ENV, combine,
                      op == D3D9_TOP_MODULATE || op == D3D9_TOP_MODULATE2X ? GL_MODULATE : GL_ADD);
            arg(0, arg1);
            arg(1, arg2);
            return;
        case D3D9_TOP_BLENDTEXTUREALPHA:
        case D3D9_TOP_BLENDCURRENTALPHA:
        case D3D9_TOP_BLENDTEXTUREALPHAPM:
            // The premultiplied form adds the first argument unweighted, whereas GL_INTERPOLATE
            // multiplies it by the alpha too, so it is counted as approximated.
            exact = exact && op != D3D9_TOP_BLENDTEXTUREALPHAPM;
            // OpenGL computes slot 0 * slot 2 + slot 1 * (1 - slot 2), the same order as
            // Direct3D's arg1 * alpha + arg2 * (1 - alpha), so the arguments keep their places and
            // slot 2 holds the alpha.
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
            arg(0, arg1);
            arg(1, arg2);
            set(2, op == D3D9_TOP_BLENDCURRENTALPHA ? GL_PREVIOUS : GL_TEXTURE, false, true);
            return;
        default: // disabled alpha, or a bump map's stage: the colour so far
            // Passing the earlier colour through is the right result for a disabled alpha
            // operation alone; any other operation that lands here marks the stage as
            // approximated.
            exact = exact && (alpha && op == D3D9_TOP_DISABLE);
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            set(0, GL_PREVIOUS, false, false);
            return;
        }
    };
    // Colour first, then alpha; the order is free, but both must run, since the unit keeps the
    // half that is not rewritten from an earlier draw.
    side(ss[D3D9_TSS_COLOROP], ss[D3D9_TSS_COLORARG1], ss[D3D9_TSS_COLORARG2], false);
    side(ss[D3D9_TSS_ALPHAOP], ss[D3D9_TSS_ALPHAARG1], ss[D3D9_TSS_ALPHAARG2], true);
    return exact;
}

// The recorded frame in OpenGL: textures uploaded once (DXT blocks as they are, other
// formats decoded through the device's own texel reader), render targets as framebuffer
// objects, each draw's vertices in clip space (the device's screen positions times w) with
// their colour, fog and the coordinates each stage reads.
class CGlFrame {
public:
    bool Open(const D3d9CapturedFrame& frame, std::string* error);
    void Close();
    void Draw();                                              // the whole frame, finished
    const uint8_t* Pixels() const { return m_pixels.data(); } // RGBA, row 0 at the top
    // Both counters run on over all replays since Open. As the same commands are counted at each
    // replay, the quotient stays that of a single frame. A frame without draws gives 0.
    double ApproximatedShare() const {
        return m_draws ? double(m_approximated) / double(m_draws) : 0;
    }

private:
    // OpenGL keeps filters and wrapping in the texture object, so the values last sent are
    // remembered here and Sampler sends just those that change. No filter, wrap mode or level in
    // use equals -1, so the first use sends them.
    struct Texture {
        GLuint name = 0;
        GLint params[6] = {-1, -1, -1, -1, -1, -1}; // min, mag, wrap s, t, base level; bias bits
    };
    // One interleaved array per primitive type. With two stages a vertex takes 9 + 4 * 2 = 17
    // floats, a stride of 68 bytes. RunDraw hands OpenGL pointers into these vectors, so they must
    // not change once Open has filled them.
    struct DrawArrays {
        std::vector<float> triangles, lines; // per vertex: 4 position, 4 colour, fog, 4 a stage
        uint32_t floats = 9;                 // per vertex
    };
    bool UploadTexture(size_t index, std::string* error);
    GLuint Framebuffer(int32_t target, int32_t depth);
    GLuint DepthBuffer(int32_t depth);
    void Bind(int32_t target, int32_t depth);
    bool ApplyStates(const D3d9CapturedCommand& c);
    void Sampler(uint32_t unit, const uint32_t* s, int32_t texture);
    void RunDraw(size_t index);
    void RunClear(const D3d9CapturedCommand& c);
    void RunCopy(const D3d9CapturedCommand& c);

    // Borrowed: the caller's frame must outlive the drawing, since Draw reads its commands, states
    // and surfaces each time.
    const D3d9CapturedFrame* m_frame = nullptr;
    OSMesaContext m_context = nullptr;
    GlProcs m_gl{};
    // OSMesa holds a pointer to this memory as the window's colour buffer, so the vector must keep
    // its size and place while the context is current.
    std::vector<uint8_t> m_pixels;
    std::vector<Texture> m_textures;
    GLuint m_none = 0; // what an unbound sampler reads: opaque black
    // Keyed by the surface indices of colour and depth, -1 for none. Pairs that use the window's
    // own buffers are not entered.
    std::map<std::pair<int32_t, int32_t>, GLuint> m_framebuffers;
    // Keyed by the depth surface alone, so framebuffers with different colour targets share one
    // renderbuffer and see the same depth.
    std::map<int32_t, GLuint> m_depthBuffers;
    // Runs parallel to the frame's commands; the entries of clears and copies stay empty.
    std::vector<DrawArrays> m_arrays; // per command
    // -1 is a legitimate "no surface", so -2 stands for "unknown" and makes the next Bind go
    // through.
    int32_t m_boundTarget = -2, m_boundDepth = -2;
    // Index of the state block OpenGL currently holds, -1 when something else has touched the
    // states.
    int64_t m_appliedStates = -1;
    uint64_t m_draws = 0, m_approximated = 0;
    bool m_exact = true; // the applied states' stages
};

// Does the work that need not be repeated per frame: context, entry points, textures, fixed states
// and vertex arrays, in that order, as each OpenGL call needs the context and the texture uploads
// need the entry points. After a failure the object is good for Close alone.
bool CGlFrame::Open(const D3d9CapturedFrame& frame, std::string* error) {
    m_frame = &frame;
    // 24 bits of depth and 8 of stencil, the same as the GL_DEPTH24_STENCIL8 renderbuffers behind
    // the offscreen targets; the accumulation buffer is left out.
    m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    // Sized before OSMesaMakeCurrent, which takes the address.
    m_pixels.assign(size_t(frame.width) * frame.height * 4, 0);
    if (m_context == nullptr || !OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE,
                                                   GLsizei(frame.width), GLsizei(frame.height))) {
        *error = "no OSMesa context";
        return false;
    }
    if (!m_gl.Load()) {
        *error = "OSMesa lacks an entry point the replay needs";
        return false;
    }
    // One opaque texel, so any coordinate and any wrap mode read the same colour.
    const uint8_t black[4] = {0, 0, 0, 255};
    glGenTextures(1, &m_none);
    glBindTexture(GL_TEXTURE_2D, m_none);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Sized before the uploads, which write into the entry of their own index.
    m_textures.resize(frame.textures.size());
    for (size_t k = 0; k < frame.textures.size(); ++k)
        if (!UploadTexture(k, error))
            return false;
    // Fog by coordinate: linear from 0 to 1 over 1 - the device's factor gives the factor.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // With start 0 and end 1 OpenGL's linear factor, (end - c) / (end - start), reduces to 1 - c.
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glFrontFace(GL_CCW);
    // Left on for good: draws and clears set their rectangle and do not enable the test
    // themselves. RunCopy turns it off for the blit and has to turn it back on.
    glEnable(GL_SCISSOR_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_FOG_COORD_ARRAY);
    // Both matrices are the identity, so the positions built below reach the clipper unchanged.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Clip space from the device's screen space: its pixel centres sit on whole coordinates,
    // OpenGL's half a pixel on; rows stay in the device's order (row 0 first in memory), so
    // the device's clockwise is OpenGL's counter-clockwise.
    m_arrays.resize(frame.commands.size());
    // The conversion happens here, outside Draw, so that a replay merely points OpenGL at finished
    // arrays and the timed loop does not pay for it.
    for (size_t k = 0; k < frame.commands.size(); ++k) {
        const D3d9CapturedCommand& c = frame.commands[k];
        if (c.kind != D3D9_CAPTURED_DRAW)
            continue;
        const D3d9CapturedSurface& target = frame.surfaces[size_t(c.target)];
        const D3d9CapturedStates& s = frame.states[c.states];
        DrawArrays& a = m_arrays[k];
        // Must agree with what is pushed per vertex below, because RunDraw derives the stride and
        // the vertex count from it.
        a.floats = 9 + 4 * c.stages;
        for (const D3d9Primitive& p : c.primitives) {
            // Three corners make a triangle; other primitives are taken as lines.
            std::vector<float>& out = p.corners == 3 ? a.triangles : a.lines;
            for (uint32_t i = 0; i < p.corners; ++i) {
                const D3d9ScreenVertex& v = p.v[i];
                // rhw is 1 / w, so this recovers w. A vertex whose rhw is zero or negative gets w
                // = 1, which avoids dividing by zero.
                const float w = v.rhw > 0 ? 1 / v.rhw : 1;
                // Half a pixel is added, then 0 to width becomes -1 to 1. In a target 1024 wide, x
                // = 511.5 gives 512 * 2 / 1024 - 1 = 0, the middle. Multiplying by w cancels
                // OpenGL's later division by w, which leaves the position as it was but makes
                // colours and coordinates interpolate in perspective.
                out.push_back(((v.x + 0.5f) * 2 / float(target.width) - 1) * w);
                out.push_back(((v.y + 0.5f) * 2 / float(target.height) - 1) * w);
                // Direct3D's depth runs from 0 to 1 and OpenGL's clip range from -1 to 1: 0.25
                // becomes -0.5, and the default depth range turns it back into 0.25.
                out.push_back((2 * v.z - 1) * w);
                out.push_back(w);
                // color is an array of four-float colours; the first of them is copied whole.
                out.insert(out.end(), v.color[0], v.color[0] + 4);
                // The coordinate is the complement of the factor: v.fog = 0.25 is stored as 0.75,
                // and the linear fog set up above returns 1 - 0.75 = 0.25.
                out.push_back(1 - v.fog);
                for (uint32_t stage = 0; stage < c.stages; ++stage) {
                    const uint32_t* ss = s.stage[stage];
                    // A stage may read a coordinate set other than its own number. The mask keeps
                    // the set within the eight there are and drops the flags Direct3D stores in
                    // the upper bits.
                    const float* t = v.tex[ss[D3D9_TSS_TEXCOORDINDEX] & 7];
                    // OpenGL divides s and t by the fourth coordinate. A projected stage passes
                    // its own, so {2, 4, _, 2} samples at (1, 2); the others pass 1 and are left
                    // undivided, as is a projected vertex whose divisor is 0.
                    const bool projected =
                        ss[D3D9_TSS_TEXTURETRANSFORMFLAGS] == D3D9_TTFF_PROJECTED;
                    out.insert(out.end(), {t[0], t[1], 0, projected && t[3] != 0 ? t[3] : 1});
                }
            }
        }
    }
    // OpenGL keeps an error until it is asked for, so this single check covers the state calls
    // made since the last upload.
    if (glGetError() != GL_NO_ERROR) {
        *error = "OpenGL refused the frame's textures or states";
        return false;
    }
    return true;
}

// A texture's levels are not listed with it: they are the surfaces of the frame that name its
// index, so the whole surface list is scanned and each match is uploaded at its own level.
bool CGlFrame::UploadTexture(size_t index, std::string* error) {
    const D3d9CapturedTexture& t = m_frame->textures[index];
    Texture& texture = m_textures[index];
    if (t.faces != 1) {
        texture.name = m_none; // cube maps: not translated, counted as approximated
        return true;
    }
    glGenTextures(1, &texture.name);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // Caps the chain at the levels that exist. OpenGL otherwise expects levels down to 1 x 1, and
    // treats a shorter chain as incomplete under a mipmapping filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t.levels - 1));
    // 0 marks a format that has to be decoded to RGBA bytes.
    const GLenum compressed = t.format == D3D9_FMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                              : t.format == D3D9_FMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                              : t.format == D3D9_FMT_DXT5 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
                                                          : 0;
    for (const D3d9CapturedSurface& s : m_frame->surfaces) {
        if (s.texture != int32_t(index))
            continue;
        if (compressed != 0) {
            // The block data goes over untouched; its byte count has to match the size OpenGL
            // computes from width, height and format, or the call raises an error and the check
            // below fails the upload.
            m_gl.compressedTexImage2D(GL_TEXTURE_2D, GLint(s.level), compressed, GLsizei(s.width),
                                      GLsizei(s.height), 0, GLsizei(s.bits.size()), s.bits.data());
            continue;
        }
        // Packed without padding, which suits OpenGL's default row alignment of 4, since a row of
        // RGBA texels is a multiple of 4 bytes long.
        std::vector<uint8_t> rgba(size_t(s.width) * s.height * 4);
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const D3d9Color c = D3d9ReadTexel(s.format, s.bits.data(), s.pitch, x, y);
                uint8_t* out = &rgba[(size_t(y) * s.width + x) * 4];
                // Clamped before scaling, because a value outside 0 to 1 would not fit the byte.
                // Rounding goes to the nearest: 0.5 * 255 = 127.5 becomes 128.
                const float channels[4] = {c.r, c.g, c.b, c.a};
                for (int i = 0; i < 4; ++i)
                    out[i] = uint8_t(std::lround(std::clamp(channels[i], 0.0f, 1.0f) * 255));
            }
        glTexImage2D(GL_TEXTURE_2D, GLint(s.level), GL_RGBA8, GLsizei(s.width), GLsizei(s.height),
                     0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    if (glGetError() != GL_NO_ERROR) {
        *error = "OpenGL refused a texture of the frame";
        return false;
    }
    return true;
}

// Creates the renderbuffer at the first request and returns the same one afterwards, so depth
// written by one command is there for later ones. Takes a valid surface index, not -1.
GLuint CGlFrame::DepthBuffer(int32_t depth) {
    auto found = m_depthBuffers.find(depth);
    if (found != m_depthBuffers.end())
        return found->second;
    const D3d9CapturedSurface& s = m_frame->surfaces[size_t(depth)];
    GLuint name = 0;
    m_gl.genRenderbuffers(1, &name);
    m_gl.bindRenderbuffer(GL_RENDERBUFFER, name);
    m_gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(s.width),
                             GLsizei(s.height));
    m_depthBuffers[depth] = name;
    return name;
}

// The window's own buffers for the back buffer and its depth; a framebuffer object for any
// other pair, a texture's level as its colour.
GLuint CGlFrame::Framebuffer(int32_t target, int32_t depth) {
    // A missing surface has no role, and the index must not reach the array when it is negative.
    const auto role = [this](int32_t k) {
        return k < 0 ? D3D9_CAPTURED_OTHER : m_frame->surfaces[size_t(k)].role;
    };
    if ((target < 0 || role(target) == D3D9_CAPTURED_BACK_BUFFER) &&
        (depth < 0 || role(depth) == D3D9_CAPTURED_AUTO_DEPTH))
        return 0;
    auto found = m_framebuffers.find({target, depth});
    if (found != m_framebuffers.end())
        return found->second;
    GLuint name = 0;
    m_gl.genFramebuffers(1, &name);
    m_gl.bindFramebuffer(GL_FRAMEBUFFER, name);
    if (target >= 0) {
        const D3d9CapturedSurface& s = m_frame->surfaces[size_t(target)];
        const GLuint texture = s.texture >= 0 ? m_textures[size_t(s.texture)].name : m_none;
        m_gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture,
                                  GLint(s.level));
    } else {
        // With no colour attached, drawing and reading colour must be switched off for the
        // framebuffer to be complete. The setting belongs to the framebuffer object, so once at
        // creation is enough.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depth >= 0)
        m_gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                     DepthBuffer(depth));
    m_framebuffers[{target, depth}] = name;
    return name;
}

// Skips the calls when the pair is already bound, which spares runs of draws to the same target.
// At least one of the two indices must name a surface, because the viewport takes its size from
// it.
void CGlFrame::Bind(int32_t target, int32_t depth) {
    if (target == m_boundTarget && depth == m_boundDepth)
        return;
    m_gl.bindFramebuffer(GL_FRAMEBUFFER, Framebuffer(target, depth));
    // The viewport has to cover the same surface whose size scaled the vertices in Open, so the
    // colour target decides; the depth surface steps in for depth-only clears.
    const D3d9CapturedSurface& s = m_frame->surfaces[size_t(target >= 0 ? target : depth)];
    glViewport(0, 0, GLsizei(s.width), GLsizei(s.height));
    m_boundTarget = target, m_boundDepth = depth;
}

// Leaves the unit active on return, and GlStage relies on that.
void CGlFrame::Sampler(uint32_t unit, const uint32_t* s, int32_t index) {
    m_gl.activeTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_2D);
    if (index < 0) {
        glBindTexture(GL_TEXTURE_2D, m_none);
        return;
    }
    Texture& t = m_textures[size_t(index)];
    glBindTexture(GL_TEXTURE_2D, t.name);
    if (t.name == m_none)
        return;
    // OpenGL folds Direct3D's minifying and mip filters into one value. Anything from
    // D3D9_TEXF_LINEAR up, anisotropic included, is taken as linear; without a mip filter the
    // texture reads its base level alone.
    const uint32_t mip = s[D3D9_SAMP_MIPFILTER];
    const bool linear = s[D3D9_SAMP_MINFILTER] >= D3D9_TEXF_LINEAR;
    const GLint min = mip == D3D9_TEXF_NONE ? (linear ? GL_LINEAR : GL_NEAREST)
                      : mip == D3D9_TEXF_POINT
                          ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                          : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    // Address modes other than clamp and mirror are treated as repeat.
    const auto wrap = [](uint32_t address) {
        return GLint(address == D3D9_TADDRESS_CLAMP    ? GL_CLAMP_TO_EDGE
                     : address == D3D9_TADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                                       : GL_REPEAT);
    };
    // MAXMIPLEVEL is the index of the largest level the sampler may use, hence the base level:
    // with 2, levels 0 and 1 are passed over.
    const GLint wanted[6] = {min,
                             s[D3D9_SAMP_MAGFILTER] >= D3D9_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
                             wrap(s[D3D9_SAMP_ADDRESSU]),
                             wrap(s[D3D9_SAMP_ADDRESSV]),
                             GLint(s[D3D9_SAMP_MAXMIPLEVEL]),
                             GLint(s[D3D9_SAMP_MIPMAPLODBIAS])};
    const GLenum names[5] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                             GL_TEXTURE_WRAP_T, GL_TEXTURE_BASE_LEVEL};
    for (int k = 0; k < 5; ++k)
        if (t.params[k] != wanted[k])
            glTexParameteri(GL_TEXTURE_2D, names[k], t.params[k] = wanted[k]);
    // The bias is a float stored in an integer state. It is compared as bits and copied to a float
    // for sending: 0x3F000000 is a bias of 0.5. A numeric cast would send a huge number instead.
    if (t.params[5] != wanted[5]) {
        float bias;
        const uint32_t bits = s[D3D9_SAMP_MIPMAPLODBIAS];
        std::memcpy(&bias, &bits, 4);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
        t.params[5] = wanted[5];
    }
}

// Sets all the states a draw depends on, without comparing them with the previous ones; RunDraw
// does the skipping. Returns false when a stage of the block was approximated.
bool CGlFrame::ApplyStates(const D3d9CapturedCommand& c) {
    const D3d9CapturedStates& s = m_frame->states[c.states];
    const uint32_t* rs = s.render;
    const auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    enable(GL_BLEND, rs[D3D9_RS_ALPHABLENDENABLE] != 0);
    glBlendFunc(GlBlend(rs[D3D9_RS_SRCBLEND]), GlBlend(rs[D3D9_RS_DESTBLEND]));
    enable(GL_ALPHA_TEST, rs[D3D9_RS_ALPHATESTENABLE] != 0);
    // The reference is a byte in Direct3D and a fraction in OpenGL: 128 becomes 0.502.
    glAlphaFunc(GlCompare(rs[D3D9_RS_ALPHAFUNC]), float(rs[D3D9_RS_ALPHAREF] & 0xFF) / 255);
    // Without a depth surface there is nothing to test against, so depth and stencil tests stay
    // off whatever the states say.
    const bool depth = c.depth >= 0;
    // Switching the test off also stops depth writes in OpenGL, as it does in Direct3D.
    enable(GL_DEPTH_TEST, depth && rs[D3D9_RS_ZENABLE] != 0);
    glDepthFunc(GlCompare(rs[D3D9_RS_ZFUNC]));
    glDepthMask(rs[D3D9_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    enable(GL_STENCIL_TEST, depth && rs[D3D9_RS_STENCILENABLE] != 0);
    glStencilFunc(GlCompare(rs[D3D9_RS_STENCILFUNC]), GLint(rs[D3D9_RS_STENCILREF]),
                  rs[D3D9_RS_STENCILMASK]);
    // OpenGL's order is stencil fails, depth fails, both pass.
    glStencilOp(GlStencilOp(rs[D3D9_RS_STENCILFAIL]), GlStencilOp(rs[D3D9_RS_STENCILZFAIL]),
                GlStencilOp(rs[D3D9_RS_STENCILPASS]));
    glStencilMask(rs[D3D9_RS_STENCILWRITEMASK]);
    const uint32_t cull = rs[D3D9_RS_CULLMODE];
    // Screen rows are not flipped, so the device's clockwise triangles arrive counter-clockwise,
    // which Open declared to be the front. Culling clockwise ones therefore means culling
    // GL_FRONT.
    enable(GL_CULL_FACE, cull == D3D9_CULL_CW || cull == D3D9_CULL_CCW);
    glCullFace(cull == D3D9_CULL_CW ? GL_FRONT : GL_BACK);
    const uint32_t mask = rs[D3D9_RS_COLORWRITEENABLE];
    // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes the colour and keeps the
    // alpha.
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    enable(GL_FOG, rs[D3D9_RS_FOGENABLE] != 0);
    float fog[4];
    Unpack(rs[D3D9_RS_FOGCOLOR], fog);
    glFogfv(GL_FOG_COLOR, fog);
    bool exact = true;
    // Goes through all units, past the draw's own stages too, since a unit left enabled by an
    // earlier draw would go on texturing this one and read coordinates from an old pointer.
    for (uint32_t unit = 0; unit < D3D9_MAX_STAGES; ++unit) {
        if (unit >= c.stages) {
            m_gl.activeTexture(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
            // The unit for coordinate arrays is selected separately from the one for textures and
            // stages, so both have to be set.
            m_gl.clientActiveTexture(GL_TEXTURE0 + unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            continue;
        }
        const int32_t texture = s.textures[unit];
        exact = exact && (texture < 0 || m_frame->textures[size_t(texture)].faces == 1);
        // Comes before GlStage, which has no unit parameter and writes to the one Sampler made
        // active.
        Sampler(unit, s.sampler[unit], texture);
        // The call stands on the left so that it runs even when exact is already false; the other
        // way round, && would skip it and leave the unit with an earlier draw's operations.
        exact = GlStage(s.stage[unit], rs[D3D9_RS_TEXTUREFACTOR]) && exact;
        m_gl.clientActiveTexture(GL_TEXTURE0 + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    return exact;
}

// Binds the targets, brings the states up to date if the command uses another block than the last
// draw, then points OpenGL at the arrays Open prepared.
void CGlFrame::RunDraw(size_t index) {
    const D3d9CapturedCommand& c = m_frame->commands[index];
    Bind(c.target, c.depth);
    if (m_appliedStates != int64_t(c.states)) {
        m_exact = ApplyStates(c);
        m_appliedStates = int64_t(c.states);
    }
    // The rectangle is kept per command, outside the state block, so it is set for each draw. Its
    // top serves directly as OpenGL's y because rows are not flipped.
    glScissor(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
    ++m_draws;
    // Adds 1 when the applied block was approximated; m_exact is still valid when ApplyStates was
    // skipped.
    m_approximated += !m_exact;
    const DrawArrays& a = m_arrays[index];
    const GLsizei stride = GLsizei(a.floats * sizeof(float));
    // A command's triangles are drawn before its lines. An empty list is skipped, which for most
    // primitives leaves one call.
    for (const auto& [list, mode] : {std::pair{&a.triangles, GL_TRIANGLES}, {&a.lines, GL_LINES}}) {
        if (list->empty())
            continue;
        const float* base = list->data();
        // Offsets in floats: position at 0, colour at 4, fog at 8, then four for each stage from
        // 9, so stage 1 starts at 13. The order must match the pushes in Open.
        glVertexPointer(4, GL_FLOAT, stride, base);
        glColorPointer(4, GL_FLOAT, stride, base + 4);
        m_gl.fogCoordPointer(GL_FLOAT, stride, base + 8);
        for (uint32_t unit = 0; unit < c.stages; ++unit) {
            m_gl.clientActiveTexture(GL_TEXTURE0 + unit);
            glTexCoordPointer(4, GL_FLOAT, stride, base + 9 + 4 * unit);
        }
        // Floats divided by floats per vertex: one triangle with a single stage holds 39, and 39 /
        // 13 = 3 vertices.
        glDrawArrays(mode, 0, GLsizei(list->size() / a.floats));
    }
}

// A recorded clear names one surface, colour or depth, so it is bound alone with -1 for the other,
// and flags that do not fit its kind are ignored.
void CGlFrame::RunClear(const D3d9CapturedCommand& c) {
    const D3d9CapturedSurface& s = m_frame->surfaces[size_t(c.surface)];
    const bool depth = (s.usage & D3D9_USAGE_DEPTHSTENCIL) != 0;
    Bind(depth ? -1 : c.surface, depth ? c.surface : -1);
    // glClear respects the scissor, which is what limits the clear to its rectangle.
    glScissor(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
    // glClear also obeys the write masks: after a draw that masked out alpha or depth, the clear
    // would leave that part standing. Hence all of them are opened first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    m_appliedStates = -1; // the masks above are the draw's no longer
    GLbitfield bits = 0;
    if (!depth && (c.flags & D3D9_CLEAR_TARGET)) {
        float color[4];
        Unpack(c.color, color);
        glClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth && (c.flags & D3D9_CLEAR_ZBUFFER)) {
        glClearDepth(c.z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (depth && (c.flags & D3D9_CLEAR_STENCIL)) {
        glClearStencil(GLint(c.stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

// Copies colour between two surfaces, stretching with nearest texels where the rectangles differ
// in size.
void CGlFrame::RunCopy(const D3d9CapturedCommand& c) {
    m_gl.bindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer(c.source, -1));
    m_gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer(c.surface, -1));
    // A blit is cut by the scissor too, and the rectangle still set is that of an earlier command.
    glDisable(GL_SCISSOR_TEST);
    m_gl.blitFramebuffer(c.from.left, c.from.top, c.from.right, c.from.bottom, c.rect.left,
                         c.rect.top, c.rect.right, c.rect.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    // The framebuffers were changed behind Bind's back, so its memory is discarded; otherwise the
    // next draw to the previous target would skip the binding it needs. The draw states were not
    // touched and stay valid.
    m_boundTarget = m_boundDepth = -2;
}

void CGlFrame::Draw() {
    // Forgets what the last replay left behind, so each replay sets its states and targets from
    // the first command on and does the same work.
    m_appliedStates = -1;
    m_boundTarget = m_boundDepth = -2;
    for (size_t k = 0; k < m_frame->commands.size(); ++k) {
        const D3d9CapturedCommand& c = m_frame->commands[k];
        if (c.kind == D3D9_CAPTURED_DRAW)
            RunDraw(k);
        else if (c.kind == D3D9_CAPTURED_CLEAR)
            RunClear(c);
        else
            RunCopy(c);
    }
    m_gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits for llvmpipe's threads. Without it the timing would end while drawing is still under
    // way, and Pixels could be read half done.
    glFinish();
}

// May be called after a failed Open or with no Open at all. Destroying the context frees the
// textures, framebuffers and renderbuffers with it, so they are not deleted singly.
void CGlFrame::Close() {
    if (m_context != nullptr)
        OSMesaDestroyContext(m_context);
    m_context = nullptr;
}

// Pixels whose red, green or blue differ by more than the tolerance: the device's X8R8G8B8
// rows against OpenGL's RGBA rows, both row 0 first.
double DifferingShare(CD3d9Surface* target, const uint8_t* gl, uint32_t width, uint32_t height) {
    uint64_t beyond = 0;
    for (uint32_t y = 0; y < height; ++y) {
        // The device's rows are a pitch apart, which may exceed width * 4; OpenGL's are packed.
        const uint8_t* ours = target->Storage() + size_t(y) * target->Pitch();
        const uint8_t* theirs = gl + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            int worst = 0;
            // The device stores blue, green, red in memory and OpenGL red, green, blue, so channel
            // c is found at 2 - c: red (c = 0) is byte 2 of the device's pixel. The fourth byte is
            // not compared.
            for (int c = 0; c < 3; ++c)
                worst =
                    std::max(worst, std::abs(int(ours[4 * x + 2 - c]) - int(theirs[4 * x + c])));
            beyond += worst > int(PIXEL_TOLERANCE);
        }
    }
    return double(beyond) / (double(width) * height);
}

// Keyed by width and height, so a repeated run of one size replaces its line and the lines print
// in order of size.
std::map<std::pair<uint32_t, uint32_t>, std::string>& Summaries() {
    static std::map<std::pair<uint32_t, uint32_t>, std::string> s_lines;
    return s_lines;
}

// Holds the summary lines back until the benchmark's own table is out, so they are not scattered
// through it.
void RunAndSummarise() {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [size, line] : Summaries())
        std::fputs(line.c_str(), stdout);
    // A child process leaves through _exit, which does not flush stdio, so its lines would be lost
    // without this.
    std::fflush(stdout);
}

// Finds and reads the recording at the first call and gives the same frame from then on. A failure
// is remembered as well: later calls return null with the same message and do not try again. The
// frame belongs to this function and lives until the process ends.
const D3d9CapturedFrame* RecordedFrame(std::string* error) {
    static D3d9CapturedFrame s_frame;
    static std::string s_error;
    // Declared after the two statics it fills, as they must exist before its initialiser runs.
    static const bool s_read = [] {
        std::string path;
        return benchplayframe::FramePath(&path, &s_error) &&
               D3d9CaptureRead(path.c_str(), &s_frame, &s_error);
    }();
    *error = s_error;
    return s_read ? &s_frame : nullptr;
}

void BM_PlayScreen(benchmark::State& state) {
    std::string error;
    const D3d9CapturedFrame* recorded = RecordedFrame(&error);
    if (recorded == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    // Fitted to the size under test. Both replays work from this copy, so it is declared before
    // them and outlives them.
    const D3d9CapturedFrame frame = benchplayframe::Fit(*recorded, width, height);
    CD3d9Device* device = nullptr;
    CD3d9* d3d = benchscene::OpenBenchDevice(width, height, true, &device);
    // Held by pointer so that close can destroy it ahead of the device it draws on.
    auto replay = std::make_unique<CD3d9CapturedReplay>();
    CGlFrame gl;
    // Used on failure and at the end alike. The order matters: first the replay, then the device,
    // then the interface that made it.
    const auto close = [&] {
        replay.reset();
        if (device != nullptr)
            device->Release();
        d3d->Release();
        gl.Close();
    };
    // The order of the tests keeps a null device away from the replay's Open, and leaves the first
    // failure's message in error.
    if (device == nullptr || !replay->Open(device, frame, &error) || !gl.Open(frame, &error)) {
        state.SkipWithError(device == nullptr ? "no device" : error.c_str());
        close();
        return;
    }
    // One untimed frame on each side. It gives the pictures to compare, and gets OpenGL's
    // framebuffers and texture parameters created before the clock starts.
    replay->Draw();
    gl.Draw();
    const double differing = DifferingShare(device->BackBuffer(), gl.Pixels(), width, height);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { replay->Draw(); }, [&] { gl.Draw(); });
    const benchplayframe::Work work = benchplayframe::CountWork(frame);
    const char* threads = std::getenv("LP_NUM_THREADS");
    // 0 means the variable is not set and the default applies.
    state.counters["threads"] = threads != nullptr ? std::atoi(threads) : 0;
    // The pair's project side is the device and its anchor side llvmpipe, following the order of
    // the two lambdas given to Run.
    state.counters["hv_fps"] = double(state.iterations()) / pair.ProjectSeconds();
    state.counters["llvmpipe_fps"] = double(state.iterations()) / pair.AnchorSeconds();
    state.counters["differing"] = differing;
    state.counters["approximated"] = gl.ApproximatedShare();
    state.counters["draws"] = double(work.draws);
    state.counters["triangles"] = double(work.triangles);
    state.counters["pixels"] = work.pixels;
    state.counters["stages_per_pixel"] = work.pixels > 0 ? work.stagePixels / work.pixels : 0;
    pair.Report(state, 0, "llvmpipe");
    char line[512];
    // The ratio is llvmpipe's time over the device's: 20 ms against 10 ms prints 2.00, so above 1
    // the device is faster. Text beyond the buffer would be cut, not overrun.
    std::snprintf(line, sizeof line,
                  "playscreen %ux%u, %s threads: device %.1f fps, llvmpipe %.1f fps, ratio %.2f "
                  "(goal 1.0); %.2f%% of pixels differ; %llu draws, %llu triangles, %.0f pixels, "
                  "%.2f stages a pixel; %.1f%% of draws approximated in OpenGL; %u settles before "
                  "the capture\n",
                  width, height, threads != nullptr ? threads : "default",
                  double(state.iterations()) / pair.ProjectSeconds(),
                  double(state.iterations()) / pair.AnchorSeconds(),
                  pair.AnchorSeconds() / pair.ProjectSeconds(), differing * 100,
                  static_cast<unsigned long long>(work.draws),
                  static_cast<unsigned long long>(work.triangles), work.pixels,
                  work.pixels > 0 ? work.stagePixels / work.pixels : 0,
                  gl.ApproximatedShare() * 100, frame.settlesBefore);
    // The benchmark runs this more than once to size its iterations: the last run's line.
    Summaries()[{width, height}] = line;
    close();
}

BENCHMARK(BM_PlayScreen)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// A draw's kind, for the profile's table: stages (colour and alpha operations, the
// texture's format), alpha test, blend, depth, fog.
std::string DrawKind(const D3d9CapturedFrame& frame, const D3d9CapturedCommand& c) {
    const D3d9CapturedStates& st = frame.states[c.states];
    std::string kind;
    char part[96];
    for (uint32_t s = 0; s < c.stages; ++s) {
        const int32_t texture = st.textures[s];
        const uint32_t format = texture >= 0 ? frame.textures[size_t(texture)].format : 0;
        // Zeroed, so the four letters copied below are followed by a terminator.
        char name[12] = {};
        // Formats above 0xFFFF are four-character codes whose bytes spell the name, such as DXT1;
        // smaller ones are plain numbers and are printed as such. A stage without a texture shows
        // 0.
        if (format > 0xFFFF)
            std::memcpy(name, &format, 4);
        else
            std::snprintf(name, sizeof name, "%u", format);
        std::snprintf(part, sizeof part, "[c%u a%u %s%s]", st.stage[s][D3D9_TSS_COLOROP],
                      st.stage[s][D3D9_TSS_ALPHAOP], name,
                      st.stage[s][D3D9_TSS_TEXTURETRANSFORMFLAGS] != 0 ? " t" : "");
        kind += part;
    }
    const uint32_t* rs = st.render;
    std::snprintf(part, sizeof part, " at%u b%u(%u,%u) z%u/%u/%u fog%u",
                  rs[D3D9_RS_ALPHATESTENABLE], rs[D3D9_RS_ALPHABLENDENABLE], rs[D3D9_RS_SRCBLEND],
                  rs[D3D9_RS_DESTBLEND], rs[D3D9_RS_ZENABLE], rs[D3D9_RS_ZWRITEENABLE],
                  rs[D3D9_RS_ZFUNC], rs[D3D9_RS_FOGENABLE]);
    return kind + part;
}

// Each draw's cost, single-threaded: the frame's first k commands timed for every k (the
// best of a few runs), a command's cost the difference its addition makes; printed summed
// by kind of draw, with the pixels they cover, the costliest first.
void ProfileDraws(const D3d9CapturedFrame& frame, CD3d9Device* device) {
    // best[k] is the time of the first k commands. It starts huge so that the first measurement
    // replaces it, while the empty prefix costs 0.
    std::vector<double> best(frame.commands.size() + 1, 1e30);
    best[0] = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t k = 1; k <= frame.commands.size(); ++k) {
            D3d9CapturedFrame prefix = frame;
            prefix.commands.resize(k);
            CD3d9CapturedReplay replay;
            std::string error;
            if (!replay.Open(device, prefix, &error))
                return;
            // An untimed run first, so the timed one does not carry first-use costs.
            replay.Draw();
            const auto start = std::chrono::steady_clock::now();
            replay.Draw();
            best[k] = std::min(
                best[k],
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    struct Sum {
        double seconds = 0, pixels = 0;
        uint32_t draws = 0;
    };
    std::map<std::string, Sum> kinds;
    for (size_t k = 0; k < frame.commands.size(); ++k) {
        const D3d9CapturedCommand& c = frame.commands[k];
        // A frame of this one command, with the full state list because the command refers to it
        // by index; it serves to count the command's pixels.
        D3d9CapturedFrame one;
        one.states = frame.states;
        one.commands = {c};
        Sum& sum = kinds[c.kind == D3D9_CAPTURED_DRAW ? DrawKind(frame, c) : "clear or copy"];
        // Command k is the last one in prefix k + 1: with best[3] = 1.2 ms and best[4] = 1.5 ms,
        // command 3 cost 0.3 ms. Timing noise can make a cheap command's difference negative.
        sum.seconds += best[k + 1] - best[k];
        sum.pixels += benchplayframe::CountWork(one).pixels;
        ++sum.draws;
    }
    // The map is ordered by text, so the sums are moved to a vector to be ordered by time.
    std::vector<std::pair<std::string, Sum>> sorted(kinds.begin(), kinds.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    std::printf("%8s %6s %10s  kind (total %.2f ms)\n", "ms", "draws", "pixels", best.back() * 1e3);
    for (const auto& [kind, sum] : sorted)
        std::printf("%8.3f %6u %10.0f  %s\n", sum.seconds * 1e3, sum.draws, sum.pixels,
                    kind.c_str());
}

// For profilers (perf, callgrind): HV_PLAYSCREEN_PROFILE=<frames> draws the frame that many
// times on the device alone at HV_PLAYSCREEN_SIZE (width x height, default 1024x768), with
// LP_NUM_THREADS draw threads, and prints the device's frames a second; HV_PLAYSCREEN_DRAWS
// set prints each kind of draw's cost first (with one draw thread).
int ProfileDevice(uint32_t frames) {
    std::string error;
    const D3d9CapturedFrame* recorded = RecordedFrame(&error);
    if (recorded == nullptr) {
        std::fprintf(stderr, "playscreen: %s\n", error.c_str());
        return 1;
    }
    // These stand where the variable is unset or does not parse; "800" alone changes the width and
    // leaves the height at 768.
    uint32_t width = 1024, height = 768;
    if (const char* size = std::getenv("HV_PLAYSCREEN_SIZE"))
        std::sscanf(size, "%ux%u", &width, &height);
    const D3d9CapturedFrame frame = benchplayframe::Fit(*recorded, width, height);
    CD3d9Device* device = nullptr;
    CD3d9* d3d = benchscene::OpenBenchDevice(width, height, true, &device);
    auto replay = std::make_unique<CD3d9CapturedReplay>();
    // Short-circuits on a missing device, and the failure branch below uses the same test to
    // choose its message.
    const bool open = device != nullptr && replay->Open(device, frame, &error);
    if (open && std::getenv("HV_PLAYSCREEN_DRAWS") != nullptr)
        ProfileDraws(frame, device);
    if (open) {
        // Keeps first-use costs out of the average.
        replay->Draw();
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t k = 0; k < frames; ++k)
            replay->Draw();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("playscreen %ux%u, device alone: %u frames, %.2f fps\n", width, height, frames,
                    frames / seconds);
        // HV_PLAYSCREEN_DUMP=<file>: the back buffer's rows after the last frame, to compare.
        if (const char* dump = std::getenv("HV_PLAYSCREEN_DUMP"))
            if (FILE* file = std::fopen(dump, "wb")) {
                CD3d9Surface* target = device->BackBuffer();
                // Written row by row to leave out any padding between rows: 1024 x 768 gives a
                // file of 1024 * 768 * 4 = 3,145,728 bytes, with no header.
                for (uint32_t y = 0; y < height; ++y)
                    std::fwrite(target->Storage() + size_t(y) * target->Pitch(), 4, width, file);
                std::fclose(file);
            }
    } else {
        std::fprintf(stderr, "playscreen: %s\n", device == nullptr ? "no device" : error.c_str());
    }
    // The replay goes before the device it was opened on, and the device before its interface.
    replay.reset();
    if (device != nullptr)
        device->Release();
    d3d->Release();
    return open ? 0 : 1;
}

} // namespace

// Each thread count in a process of its own (llvmpipe reads LP_NUM_THREADS once), unless
// LP_NUM_THREADS names one.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever remains is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Checked before LP_NUM_THREADS, which in this mode sets the thread count and does not start
    // the benchmark.
    if (const char* frames = std::getenv("HV_PLAYSCREEN_PROFILE"))
        return ProfileDevice(static_cast<uint32_t>(std::atoi(frames)));
    std::string error;
    if (std::getenv("LP_NUM_THREADS") != nullptr) {
        RunAndSummarise();
        return 0;
    }
    // The frame is recorded here once, before the processes part.
    std::string path;
    // A failure is reported here but does not end the run: the children look for the frame
    // themselves, and their benchmarks are skipped with an error if it is still missing.
    if (!benchplayframe::FramePath(&path, &error))
        std::fprintf(stderr, "playscreen: %s\n", error.c_str());
    int status = 0;
    for (const char* threads : {"1", "4"}) {
        // fork copies unwritten stdio buffers, so text still pending here would be printed by the
        // child as well.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            // Set before the child makes its first OSMesa context, since llvmpipe will not look at
            // it again.
            setenv("LP_NUM_THREADS", threads, 1);
            RunAndSummarise();
            // Ends the child without the exit handlers and static destructors it inherited from
            // the parent.
            _exit(0);
        }
        // Starts as a failure, so a wait that does not fill it in cannot pass for success.
        int childStatus = 1;
        // Waiting inside the loop runs the thread counts one after the other, so they do not
        // compete for the processor. A failed fork, or a child that crashed or returned non-zero,
        // makes the exit status 1, yet the next count still runs.
        if (child < 0 || waitpid(child, &childStatus, 0) != child || childStatus != 0)
            status = 1;
    }
    return status;
}
