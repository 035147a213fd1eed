// Captured frames: the recorded commands written out at a back-buffer read, the file read
// back field by field (little-endian), and the frame's resources made again on a device
// whose commands then draw as Present draws a recorded frame.
#include "platform/d3d9/d3d9capture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Eight characters with no terminating zero, so `sizeof MAGIC` is exactly what the writer puts out
// and the reader compares and skips.
constexpr char MAGIC[8] = {'H', 'V', 'D', '3', 'D', 'F', 'R', '1'};
// Bounds of what a file may hold: far above a playing-screen frame, far below what would
// exhaust memory before the byte count runs out anyway.
constexpr uint32_t MAX_OBJECTS = 1u << 20;
constexpr uint32_t MAX_COMMANDS = 1u << 22;
constexpr uint32_t MAX_PRIMITIVES = 1u << 22; // per command
// Also keeps the casts of width and height to int32_t in RectInside from turning negative, as
// D3d9CaptureCheck turns larger surfaces away before it looks at the commands.
constexpr uint32_t MAX_SIDE = 16384;
// Position 4, two colours of 4, four per texture coordinate set, fog 1. It has to match what
// VertexFloats walks, because ReadCommand multiplies it to tell how many primitives can fit in the
// bytes left.
constexpr uint32_t VERTEX_FLOATS = 4 + 8 + D3D9_MAX_TEXCOORDS * 4 + 1;

// Gathers the whole file in memory, field by field, so that neither struct padding nor the host's
// byte order reaches it.
class Writer {
public:
    // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
    void U32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Goes through the bit pattern, so that values such as negative zero come back exactly as they
    // were.
    void F32(float f) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Rect(const D3d9Rect& r) { I32(r.left), I32(r.top), I32(r.right), I32(r.bottom); }
    void Bytes(const uint8_t* p, size_t n) { m_bytes.insert(m_bytes.end(), p, p + n); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads fields from bytes it owns. A read that does not fit clears `m_ok` for good, returns zero
// or nothing, and leaves `m_at` where it was, so callers may read on and test Ok once at the end.
// `m_at` never passes the end of the bytes, which keeps the subtraction in Left from wrapping.
class Reader {
public:
    explicit Reader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_bytes.size() - m_at; }
    uint32_t U32() {
        if (Left() < 4) {
            m_ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= uint32_t{m_bytes[m_at + k]} << (8 * k);
        m_at += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    D3d9Rect Rect() {
        D3d9Rect r;
        r.left = I32(), r.top = I32(), r.right = I32(), r.bottom = I32();
        return r;
    }
    // A count no larger than `limit` whose items, each at least `itemBytes`, fit what is left.
    uint32_t Count(uint32_t limit, size_t itemBytes) {
        // Returns 0 after any failure, also an earlier one, so a resize by the result allocates
        // nothing. The product is taken in size_t so that it does not wrap at 32 bits. Ten
        // textures of 28 bytes with 200 bytes left need 280 and fail here, before memory is set
        // aside for them.
        const uint32_t n = U32();
        if (n > limit || size_t{n} * itemBytes > Left())
            m_ok = false;
        return m_ok ? n : 0;
    }
    bool Bytes(std::vector<uint8_t>* out, size_t n) {
        // Compares against what is left instead of adding `n` to `m_at`, so a huge length cannot
        // wrap past the test. On failure `*out` keeps its contents.
        if (n > Left()) {
            m_ok = false;
            return false;
        }
        out->assign(m_bytes.begin() + static_cast<ptrdiff_t>(m_at),
                    m_bytes.begin() + static_cast<ptrdiff_t>(m_at + n));
        m_at += n;
        return true;
    }
    // Has to be the first read, as it compares from byte 0 and sets the position instead of
    // advancing it. The length test comes first because an empty vector has no element 0 to take
    // the address of.
    bool Magic() {
        if (Left() < sizeof MAGIC || memcmp(&m_bytes[0], MAGIC, sizeof MAGIC) != 0)
            return m_ok = false;
        m_at = sizeof MAGIC;
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

// Every float of a vertex and every word of a state block, in the file's order: the one walk
// the writer and the reader share.
template <class Vertex, class F> void VertexFloats(Vertex& v, F each) {
    // This order is the file format: moving a line changes what existing files mean. The vertex
    // type is deduced, so the writer can pass const vertices while the reader's lambda takes each
    // float by reference and fills it in.
    each(v.x), each(v.y), each(v.z), each(v.rhw);
    for (auto& c : v.color)
        for (auto& f : c)
            each(f);
    for (auto& t : v.tex)
        for (auto& f : t)
            each(f);
    each(v.fog);
}

// Leaves out the block's textures, which are signed indices; the writer and the reader each handle
// them right after this walk.
template <class States, class F> void StateWords(States& s, F each) {
    for (auto& v : s.render)
        each(v);
    for (auto& sampler : s.sampler)
        for (auto& v : sampler)
            each(v);
    for (auto& stage : s.stage)
        for (auto& v : stage)
            each(v);
}

// Returns 0 for a format without a layout and then leaves `*pitch` as it was; D3d9CaptureCheck
// treats 0 as a failure.
uint64_t StorageBytes(uint32_t format, uint32_t width, uint32_t height, int32_t* pitch) {
    D3d9FormatLayout layout{};
    if (!ID3d9FormatLayout(format, &layout))
        return 0;
    return ID3d9SurfaceBytes(layout, width, height, pitch);
}

} // namespace

// The device's recorded frame to data: indices for the surfaces, textures and state blocks
// the commands use, each surface's texels as they stand.
struct ID3d9Capture {
    // Keyed by address, so an object that many commands use is stored once and later uses get the
    // same index. An index is the object's place in the frame's matching vector, which holds just
    // as long as entries are appended and not reordered.
    std::map<const CD3d9Texture*, int32_t> textures;
    std::map<const CD3d9Surface*, int32_t> surfaces;
    std::map<const uint32_t*, uint32_t> blocks; // by the block's render states
    // Borrowed for the length of one Record call; neither is owned here.
    D3d9CapturedFrame* frame;
    CD3d9Device* device;

    // Returns the texture's index, or -1 for null. At first sight it adds the texture together
    // with its whole set of faces and levels, whichever of them the commands use: a cube texture
    // of 3 levels brings 18 surfaces.
    int32_t Texture(CD3d9Texture* texture) {
        if (texture == nullptr)
            return -1;
        auto found = textures.find(texture);
        if (found != textures.end())
            return found->second;
        const int32_t index = static_cast<int32_t>(frame->textures.size());
        // Entered under the index that the push_back below fills; nothing may be appended to the
        // frame's textures between the two.
        textures[texture] = index;
        const D3d9SurfaceDesc& top = texture->Level(0, 0)->Desc();
        frame->textures.push_back({texture->Format(), top.width, top.height,
                                   texture->GetLevelCount(), texture->IsCube() ? 6u : 1u,
                                   texture->Usage(), texture->Pool()});
        // Passing `index` tells Surface that the level's texture is already entered, which stops
        // it from calling back into Texture.
        for (uint32_t face = 0; face < (texture->IsCube() ? 6u : 1u); ++face)
            for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
                Surface(texture->Level(face, level), index, face, level);
        return index;
    }

    // Returns the surface's index, or -1 for null. Command calls it with the surface alone,
    // Texture with the place of the level in its texture.
    int32_t Surface(CD3d9Surface* surface, int32_t texture = -1, uint32_t face = 0,
                    uint32_t level = 0) {
        if (surface == nullptr)
            return -1;
        // A level named directly, such as a texture's level used as a render target, first brings
        // in its whole texture. That adds each of its levels, this one among them, so the lookup
        // that follows finds it.
        if (surface->Container() != nullptr && texture < 0) {
            Texture(surface->Container());
            return surfaces.at(surface);
        }
        auto found = surfaces.find(surface);
        if (found != surfaces.end())
            return found->second;
        const int32_t index = static_cast<int32_t>(frame->surfaces.size());
        surfaces[surface] = index;
        const D3d9SurfaceDesc& d = surface->Desc();
        D3d9CapturedSurface s{d.format,
                              d.width,
                              d.height,
                              d.usage,
                              d.pool,
                              texture,
                              face,
                              level,
                              D3D9_CAPTURED_OTHER,
                              surface->Pitch(),
                              {}};
        // The role tells a replay to use the surface its device already has instead of making a
        // new one.
        if (surface == device->m_backBuffer)
            s.role = D3D9_CAPTURED_BACK_BUFFER;
        else if (surface == device->m_autoDepth)
            s.role = D3D9_CAPTURED_AUTO_DEPTH;
        // The texels are copied without running the recorded commands first: a replay puts these
        // bytes back and then draws the commands over them. A format without a layout yields 0
        // bytes and an empty copy.
        const uint64_t bytes = StorageBytes(d.format, d.width, d.height, nullptr);
        s.bits.assign(surface->Storage(), surface->Storage() + bytes);
        frame->surfaces.push_back(std::move(s));
        return index;
    }

    // Draws that share a render state pointer share one block, so the sampler, stage and texture
    // arrays are taken from the first such draw and must be the same for the rest. Equal states at
    // another address become a second block.
    uint32_t States(const D3d9DrawState& state) {
        auto found = blocks.find(state.renderStates);
        if (found != blocks.end())
            return found->second;
        D3d9CapturedStates s;
        // The captured arrays set the sizes, so the arrays of the draw state must be at least as
        // long.
        memcpy(s.render, state.renderStates, sizeof s.render);
        memcpy(s.sampler, state.samplerStates, sizeof s.sampler);
        memcpy(s.stage, state.stageStates, sizeof s.stage);
        for (uint32_t i = 0; i < CD3d9Device::SAMPLERS; ++i)
            s.textures[i] = Texture(state.textures[i]);
        const uint32_t index = static_cast<uint32_t>(frame->states.size());
        frame->states.push_back(s);
        blocks[state.renderStates] = index;
        return index;
    }

    void Command(const D3d9Command& c) {
        D3d9CapturedCommand out{};
        // -1 stands for no surface. The zero left by the initialiser would name surface 0, which
        // is a real one.
        out.target = out.depth = out.surface = out.source = -1;
        switch (c.kind) {
        case D3d9CommandKind::DRAW: {
            out.kind = D3D9_CAPTURED_DRAW;
            out.states = States(c.state);
            out.target = Surface(c.state.target);
            out.depth = Surface(c.state.depth);
            out.rect = c.state.scissor;
            out.stages = c.state.stages;
            // Copied out, since the list belongs to the recording and the frame has to stand on
            // its own.
            const auto items = c.list->Items();
            out.primitives.assign(items.begin(), items.end());
            break;
        }
        case D3d9CommandKind::CLEAR:
            out.kind = D3D9_CAPTURED_CLEAR;
            out.surface = Surface(c.surface);
            out.rect = c.rect;
            out.flags = c.flags, out.color = c.color, out.stencil = c.stencil, out.z = c.z;
            break;
        case D3d9CommandKind::COPY:
            out.kind = D3D9_CAPTURED_COPY;
            out.surface = Surface(c.surface);
            out.source = Surface(c.source);
            out.rect = c.rect;
            out.from = c.from;
            break;
        // Leaves before the push_back, so a present adds no command to the frame; CommandSound
        // knows draws, clears and copies and no other kind.
        case D3d9CommandKind::PRESENT:
            return;
        }
        frame->commands.push_back(std::move(out));
    }

    // Returns false, with `*frame` emptied, if the device has no recording or one without
    // commands.
    static bool Record(CD3d9Device* device, D3d9CapturedFrame* frame) {
        *frame = D3d9CapturedFrame();
        if (!device->m_recording || device->m_recording->commands.empty())
            return false;
        const D3d9Recording& r = *device->m_recording;
        frame->width = device->m_backBuffer->Desc().width;
        frame->height = device->m_backBuffer->Desc().height;
        frame->settlesBefore = r.settles;
        ID3d9Capture capture{{}, {}, {}, frame, device};
        // Taken even if no command names it, so the frame holds the back buffer's starting texels
        // in any case. Coming before the commands, it is also the first surface entered.
        capture.Surface(device->m_backBuffer);
        for (const D3d9Command& c : r.commands)
            capture.Command(c);
        return true;
    }

    // Draws the commands as Present draws a recorded frame.
    static void Settle(CD3d9Device* device, std::span<const D3d9Command> commands) {
        // Needs a device that has a recording, as the pointer is followed without a test. The
        // commands hold pointers to state arrays, lists and surfaces, which must stay alive until
        // Settle returns.
        D3d9Recording& r = *device->m_recording;
        // Replaces whatever was recorded. The commands are copied in, so the caller's own list
        // stays whole and can be drawn again.
        r.commands.assign(commands.begin(), commands.end());
        device->Settle();
    }
};

// Writes at most one capture per process, and only if the variable holds a path. The exchange
// stands last in the condition, so reads without a path do not use up the one chance, while the
// first read with a path does, even if nothing was recorded. Being atomic, it lets just one of
// several threads through.
void ID3d9CaptureOnRead(CD3d9Device* device) {
    static std::atomic<bool> s_done{false};
    const char* path = getenv("HV_D3D9_CAPTURE");
    if (path == nullptr || path[0] == 0 || s_done.exchange(true))
        return;
    D3d9CapturedFrame frame;
    if (!D3d9CaptureRecorded(device, &frame))
        ID3d9Log("capture: nothing recorded to write to %s", path);
    else if (D3d9CaptureWrite(frame, path))
        ID3d9Log("capture: %zu commands written to %s", frame.commands.size(), path);
    else
        ID3d9Log("capture: %s could not be written", path);
}

bool D3d9CaptureRecorded(CD3d9Device* device, D3d9CapturedFrame* frame) {
    return ID3d9Capture::Record(device, frame);
}

// Lays out sizes, textures, surfaces, state blocks and commands, each group behind its count.
// D3d9CaptureRead takes the fields in the same order, and nothing but the leading magic identifies
// the layout, so the two have to change together.
bool D3d9CaptureWrite(const D3d9CapturedFrame& frame, const char* path) {
    Writer w;
    w.Bytes(reinterpret_cast<const uint8_t*>(MAGIC), sizeof MAGIC);
    w.U32(frame.width), w.U32(frame.height), w.U32(frame.settlesBefore);
    w.U32(static_cast<uint32_t>(frame.textures.size()));
    for (const D3d9CapturedTexture& t : frame.textures)
        for (uint32_t v : {t.format, t.width, t.height, t.levels, t.faces, t.usage, t.pool})
            w.U32(v);
    w.U32(static_cast<uint32_t>(frame.surfaces.size()));
    // Eleven words per surface, counting the length of the texels, and then the texels themselves;
    // the reader's minimum of 11 * 4 bytes is this figure.
    for (const D3d9CapturedSurface& s : frame.surfaces) {
        for (uint32_t v : {s.format, s.width, s.height, s.usage, s.pool})
            w.U32(v);
        w.I32(s.texture), w.U32(s.face), w.U32(s.level), w.U32(s.role), w.I32(s.pitch);
        w.U32(static_cast<uint32_t>(s.bits.size()));
        w.Bytes(s.bits.data(), s.bits.size());
    }
    w.U32(static_cast<uint32_t>(frame.states.size()));
    for (const D3d9CapturedStates& s : frame.states) {
        StateWords(s, [&w](uint32_t v) { w.U32(v); });
        for (int32_t t : s.textures)
            w.I32(t);
    }
    w.U32(static_cast<uint32_t>(frame.commands.size()));
    for (const D3d9CapturedCommand& c : frame.commands) {
        w.U32(c.kind), w.U32(c.states);
        w.I32(c.target), w.I32(c.depth), w.I32(c.surface), w.I32(c.source);
        w.Rect(c.rect), w.Rect(c.from);
        w.U32(c.stages), w.U32(c.flags), w.U32(c.color), w.U32(c.stencil), w.F32(c.z);
        w.U32(static_cast<uint32_t>(c.primitives.size()));
        // The full vertex array is written whatever `corners` says, so a line with 2 corners takes
        // as many bytes as a triangle and primitives have one fixed size in the file.
        for (const D3d9Primitive& p : c.primitives) {
            w.U32(p.corners);
            for (const D3d9ScreenVertex& v : p.v)
                VertexFloats(v, [&w](float f) { w.F32(f); });
        }
    }
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(w.Data().data(), 1, w.Data().size(), file) == w.Data().size();
    // Closing comes first so that it also happens after a short write. Its result counts because
    // buffered bytes may reach the disk only then, and a full disk can show up here.
    return fclose(file) == 0 && written;
}

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[1 << 16];
    // Appends up to 65536 bytes a turn, so the size need not be known beforehand. An empty file
    // succeeds with no bytes and is turned away later by Magic.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 both at the end of the file and on an error; this tells the two apart.
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

void ReadCommand(Reader& r, D3d9CapturedCommand* c) {
    c->kind = r.U32(), c->states = r.U32();
    c->target = r.I32(), c->depth = r.I32(), c->surface = r.I32(), c->source = r.I32();
    c->rect = r.Rect(), c->from = r.Rect();
    c->stages = r.U32(), c->flags = r.U32(), c->color = r.U32(), c->stencil = r.U32();
    c->z = r.F32();
    // The smallest step is one primitive: its corner word and three vertices of VERTEX_FLOATS
    // floats. That ties the resize below to the bytes the file really has.
    const uint32_t count = r.Count(MAX_PRIMITIVES, 4 + 3 * VERTEX_FLOATS * 4);
    c->primitives.resize(count);
    for (D3d9Primitive& p : c->primitives) {
        p.corners = r.U32();
        for (D3d9ScreenVertex& v : p.v)
            VertexFloats(v, [&r](float& f) { f = r.F32(); });
    }
}

} // namespace

// Goes in three steps: the bytes and their magic, the fields, then the meaning of the values. If
// the first step fails, `*frame` is untouched; after a later failure it may be partly filled and
// must not be used. `*error` is set whenever the result is false.
bool D3d9CaptureRead(const char* path, D3d9CapturedFrame* frame, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes)) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    Reader r(std::move(bytes));
    if (!r.Magic()) {
        *error = std::string(path) + " is not a captured frame";
        return false;
    }
    *frame = D3d9CapturedFrame();
    frame->width = r.U32(), frame->height = r.U32(), frame->settlesBefore = r.U32();
    // The braced list below is evaluated from left to right, which is what keeps its seven reads
    // in file order. Ordinary function arguments would give no such order.
    frame->textures.resize(r.Count(MAX_OBJECTS, 7 * 4));
    for (D3d9CapturedTexture& t : frame->textures)
        t = {r.U32(), r.U32(), r.U32(), r.U32(), r.U32(), r.U32(), r.U32()};
    frame->surfaces.resize(r.Count(MAX_OBJECTS, 11 * 4));
    for (D3d9CapturedSurface& s : frame->surfaces) {
        s.format = r.U32(), s.width = r.U32(), s.height = r.U32(), s.usage = r.U32();
        s.pool = r.U32(), s.texture = r.I32(), s.face = r.U32(), s.level = r.U32();
        s.role = r.U32(), s.pitch = r.I32();
        // The length is read as the argument, before Bytes runs. A length beyond the bytes left
        // fails there without allocating.
        r.Bytes(&s.bits, r.U32());
    }
    frame->states.resize(r.Count(MAX_OBJECTS, sizeof(D3d9CapturedStates)));
    for (D3d9CapturedStates& s : frame->states) {
        StateWords(s, [&r](uint32_t& v) { v = r.U32(); });
        for (int32_t& t : s.textures)
            t = r.I32();
    }
    frame->commands.resize(r.Count(MAX_COMMANDS, 22 * 4));
    for (D3d9CapturedCommand& c : frame->commands)
        ReadCommand(r, &c);
    // One test is enough for the reads above, since a failure is never cleared and the values read
    // after it are simply thrown away.
    if (!r.Ok()) {
        *error = std::string(path) + " is cut short or holds counts out of bounds";
        return false;
    }
    return D3d9CaptureCheck(*frame, error);
}

namespace {

// Accepts -1 only where the surface may be absent, as a draw's depth may. The sign is tested
// before the cast, which would turn a negative index into a huge one.
bool SurfaceIndex(const D3d9CapturedFrame& f, int32_t index, bool optional) {
    return (optional && index == -1) ||
           (index >= 0 && static_cast<size_t>(index) < f.surfaces.size());
}

// Right and bottom are exclusive: on a surface 640 wide, right = 640 passes and 641 does not.
// Empty rectangles, with left equal to right, pass as well.
bool RectInside(const D3d9Rect& r, const D3d9CapturedSurface& s) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
           r.right <= static_cast<int32_t>(s.width) && r.bottom <= static_cast<int32_t>(s.height);
}

bool CommandSound(const D3d9CapturedFrame& f, const D3d9CapturedCommand& c) {
    switch (c.kind) {
    case D3D9_CAPTURED_DRAW:
        // The order of the terms matters: the target's index has to be tested before RectInside
        // uses it to pick the surface. The clear and copy cases follow the same rule.
        return c.states < f.states.size() && SurfaceIndex(f, c.target, false) &&
               SurfaceIndex(f, c.depth, true) && c.stages <= D3D9_MAX_STAGES &&
               RectInside(c.rect, f.surfaces[static_cast<size_t>(c.target)]) &&
               std::all_of(c.primitives.begin(), c.primitives.end(),
                           [](const D3d9Primitive& p) { return p.corners == 2 || p.corners == 3; });
    case D3D9_CAPTURED_CLEAR:
        return SurfaceIndex(f, c.surface, false) &&
               RectInside(c.rect, f.surfaces[static_cast<size_t>(c.surface)]);
    case D3D9_CAPTURED_COPY:
        return SurfaceIndex(f, c.surface, false) && SurfaceIndex(f, c.source, false) &&
               RectInside(c.rect, f.surfaces[static_cast<size_t>(c.surface)]) &&
               RectInside(c.from, f.surfaces[static_cast<size_t>(c.source)]);
    default:
        return false;
    }
}

} // namespace

// Tests a frame's values against each other, stopping at the first mismatch with its reason in
// `*error`. Surfaces come before commands because the rectangle tests rely on surface sizes
// already being in bounds.
bool D3d9CaptureCheck(const D3d9CapturedFrame& f, std::string* error) {
    const auto fail = [error](const char* what) {
        *error = what;
        return false;
    };
    if (f.width == 0 || f.height == 0 || f.width > MAX_SIDE || f.height > MAX_SIDE)
        return fail("the frame's size is out of bounds");
    for (const D3d9CapturedTexture& t : f.textures)
        if (t.width == 0 || t.height == 0 || t.width > D3D9_MAX_TEXTURE_SIDE ||
            t.height > D3D9_MAX_TEXTURE_SIDE || t.levels == 0 || t.levels > D3D9_FAST_LEVELS ||
            (t.faces != 1 && t.faces != 6) || !ID3d9IsTextureFormat(t.format))
            return fail("a texture is out of bounds");
    for (const D3d9CapturedSurface& s : f.surfaces) {
        int32_t pitch = 0;
        // An oversized surface is given 0 bytes without asking for its storage size, so it fails
        // the test below just as an unknown format does.
        const uint64_t bytes = s.width > MAX_SIDE || s.height > MAX_SIDE
                                   ? 0
                                   : StorageBytes(s.format, s.width, s.height, &pitch);
        // The exact match matters because Restore copies `bits.size()` bytes straight into a
        // surface's storage.
        if (bytes == 0 || bytes != s.bits.size() || pitch != s.pitch)
            return fail("a surface's texels do not fit its size and format");
        // A negative texture index means a surface that stands alone. Otherwise face and level
        // must exist: with 6 faces, face 5 is the last that passes.
        if (s.texture >= 0 && (static_cast<size_t>(s.texture) >= f.textures.size() ||
                               s.face >= f.textures[static_cast<size_t>(s.texture)].faces ||
                               s.level >= f.textures[static_cast<size_t>(s.texture)].levels))
            return fail("a surface names no level of a texture");
    }
    // -1 is a sampler with nothing bound; anything lower is refused, as is an index past the last
    // texture.
    for (const D3d9CapturedStates& s : f.states)
        for (int32_t t : s.textures)
            if (t < -1 || (t >= 0 && static_cast<size_t>(t) >= f.textures.size()))
                return fail("a state block names no texture");
    for (const D3d9CapturedCommand& c : f.commands)
        if (!CommandSound(f, c))
            return fail("a command names what the frame does not hold");
    return true;
}

CD3d9CapturedReplay::~CD3d9CapturedReplay() {
    // The commands name the surfaces and textures, so they go before the objects are released.
    m_commands.clear();
    for (CD3d9Unknown* object : m_owned)
        object->Release();
}

// Makes the frame's resources on the device and turns its commands into ones the device can draw.
// The frame must have passed D3d9CaptureCheck and must outlive this object unchanged, as it is
// kept by pointer. After a failure, what `m_owned` already holds is released by the destructor. A
// second Open would append to the lists of the first.
bool CD3d9CapturedReplay::Open(CD3d9Device* device, const D3d9CapturedFrame& frame,
                               std::string* error) {
    m_device = device;
    m_frame = &frame;
    if (device->BackBuffer()->Desc().width != frame.width ||
        device->BackBuffer()->Desc().height != frame.height) {
        *error = "the device's back buffer is not the frame's size";
        return false;
    }
    for (const D3d9CapturedTexture& t : frame.textures) {
        CD3d9Texture* texture = nullptr;
        const uint32_t result =
            t.faces == 6
                ? device->CreateCubeTexture(t.width, t.levels, t.usage, t.format, t.pool, &texture)
                : device->CreateTexture(t.width, t.height, t.levels, t.usage, t.format, t.pool,
                                        &texture);
        if (result != D3D9_OK || texture->GetLevelCount() != t.levels) {
            *error = "the device refused a texture of the frame";
            return false;
        }
        // `m_owned` holds what the destructor releases, while `m_textures` keeps the file's order,
        // so that a texture index in the frame is also an index here.
        m_owned.push_back(texture);
        m_textures.push_back(texture);
    }
    for (const D3d9CapturedSurface& s : frame.surfaces) {
        CD3d9Surface* surface = nullptr;
        uint32_t result = D3D9_OK;
        // The order of these cases decides: a texture's level comes from the texture made above
        // and gets no entry of its own in `m_owned`, then the device's own surfaces go by role,
        // and only what remains is created by usage.
        if (s.texture >= 0) {
            surface = m_textures[static_cast<size_t>(s.texture)]->Level(s.face, s.level);
        } else if (s.role == D3D9_CAPTURED_BACK_BUFFER) {
            surface = device->BackBuffer();
        } else if (s.role == D3D9_CAPTURED_AUTO_DEPTH) {
            // Getting the depth surface adds a reference, as Direct3D getters do, so it joins
            // `m_owned` to be released, unlike the back buffer above.
            result = device->GetDepthStencilSurface(&surface);
            if (result == D3D9_OK)
                m_owned.push_back(surface);
        } else if (s.usage & D3D9_USAGE_DEPTHSTENCIL) {
            result =
                device->CreateDepthStencilSurface(s.width, s.height, s.format, 0, 0, 0, &surface);
            if (result == D3D9_OK)
                m_owned.push_back(surface);
        } else if (s.usage & D3D9_USAGE_RENDERTARGET) {
            result = device->CreateRenderTarget(s.width, s.height, s.format, 0, 0, 1, &surface);
            if (result == D3D9_OK)
                m_owned.push_back(surface);
        } else {
            result =
                device->CreateOffscreenPlainSurface(s.width, s.height, s.format, s.pool, &surface);
            if (result == D3D9_OK)
                m_owned.push_back(surface);
        }
        // The pitch has to match along with size and format, because Restore copies the texels as
        // one block; with other row lengths the rows would land in the wrong places.
        if (result != D3D9_OK || surface == nullptr || surface->Desc().format != s.format ||
            surface->Desc().width != s.width || surface->Desc().height != s.height ||
            surface->Pitch() != s.pitch) {
            *error = "the device refused a surface of the frame";
            return false;
        }
        m_surfaces.push_back(surface);
    }
    for (const D3d9CapturedStates& s : frame.states) {
        // One array of texture pointers per state block, as the draw state wants pointers where
        // the frame has indices. Unbound samplers stay null. The arrays must live as long as the
        // commands that point at them, hence `m_bound`.
        std::vector<CD3d9Texture*> bound(CD3d9Device::SAMPLERS, nullptr);
        for (uint32_t i = 0; i < CD3d9Device::SAMPLERS; ++i)
            if (s.textures[i] >= 0)
                bound[i] = m_textures[static_cast<size_t>(s.textures[i])];
        m_bound.push_back(std::move(bound));
    }
    for (const D3d9CapturedCommand& c : frame.commands) {
        D3d9Command command{};
        if (c.kind == D3D9_CAPTURED_DRAW) {
            const D3d9CapturedStates& s = frame.states[c.states];
            command.kind = D3d9CommandKind::DRAW;
            // These point into the frame instead of at copies, so draws with the same block index
            // share the same pointers, as they did when the frame was recorded.
            command.state.renderStates = s.render;
            command.state.samplerStates = s.sampler;
            command.state.stageStates = s.stage;
            command.state.textures = m_bound[c.states].data();
            command.state.target = m_surfaces[static_cast<size_t>(c.target)];
            command.state.depth = c.depth >= 0 ? m_surfaces[static_cast<size_t>(c.depth)] : nullptr;
            command.state.scissor = c.rect;
            command.state.stages = c.stages;
            // Held by unique_ptr, so a list keeps its address when `m_lists` grows and the pointer
            // in the command stays good.
            m_lists.push_back(std::make_unique<CD3d9PrimitiveList>());
            for (const D3d9Primitive& p : c.primitives)
                m_lists.back()->Add() = p;
            command.list = m_lists.back().get();
        } else {
            command.kind =
                c.kind == D3D9_CAPTURED_CLEAR ? D3d9CommandKind::CLEAR : D3d9CommandKind::COPY;
            command.surface = m_surfaces[static_cast<size_t>(c.surface)];
            command.source = c.source >= 0 ? m_surfaces[static_cast<size_t>(c.source)] : nullptr;
            command.rect = c.rect;
            command.from = c.from;
            command.flags = c.flags, command.color = c.color, command.stencil = c.stencil;
            command.z = c.z;
        }
        m_commands.push_back(command);
    }
    // Loads the captured texels last, once every surface has been matched, so the first Draw can
    // follow directly.
    Restore();
    return true;
}

// Puts every surface back to its captured texels. Drawing writes over them, so call this before
// each further Draw that should start from the same state.
void CD3d9CapturedReplay::Restore() {
    for (size_t k = 0; k < m_surfaces.size(); ++k) {
        const std::vector<uint8_t>& bits = m_frame->surfaces[k].bits;
        // Surface k here was made from surface k of the frame, and Open has already compared
        // format, size and pitch, so the block fits the storage.
        memcpy(m_surfaces[k]->Storage(), bits.data(), bits.size());
    }
}

// Leaves `m_commands` as it is, so Restore followed by Draw repeats the frame as often as wanted.
// Open must have succeeded first.
void CD3d9CapturedReplay::Draw() {
    ID3d9Capture::Settle(m_device, m_commands);
}
