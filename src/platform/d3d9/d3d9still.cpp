// Still frames: the device records a frame's draws, clears and copies instead of drawing
// them at once, and hashes each as it is recorded with what it reads (states, constants,
// vertices, and the version of every surface and texture). At Present a frame whose hash
// equals the last presented frame's is dropped undrawn and the kept picture is shown again.
//
// The rule a reader must know: whatever could see the recorded commands' pixels before
// Present (a lock of a resource they use, a read-back, a resource going away, the tests'
// Bits) draws them first, and such a frame is then drawn in full. A frame whose hash parts
// from the last one's on the way (each command's running hash is kept) cannot be kept, but
// its commands still wait for Present: drawn together, they go over the draw workers in
// few hand-overs (each worker takes its own rows of every draw and clear in order), where
// drawn one by one each small draw would run on one thread.
//
// A surface read before this frame overwrote all of it contributes its version; one the
// frame cleared first holds what the frame's own commands made, so it contributes nothing.
// Every write gives its target a new version, so a frame that reads what it also writes
// (feedback, accumulation) never equals the last one and is always drawn.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/d3d9record.h"

namespace {

constexpr uint64_t HASH_SEED = 0x243F6A8885A308D3ull;
constexpr uint64_t HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;
// A frame recording more primitives than this is drawn as it goes: the primitives' storage
// would outgrow what drawing them at once needs.
constexpr size_t MAX_RECORDED_PRIMITIVES = 1u << 21;

constexpr uint32_t MODE_UNREAD = ~0u;
std::atomic<uint32_t> s_mode{MODE_UNREAD};

D3d9StillMode Mode() {
    uint32_t mode = s_mode;
    if (mode != MODE_UNREAD)
        return static_cast<D3d9StillMode>(mode);
    const char* text = getenv("HV_STILL_FRAMES");
    const std::string_view value = text != nullptr ? text : "";
    mode = value == "off" || value == "0" ? D3D9_STILL_OFF
           : value == "draw"              ? D3D9_STILL_DRAW_ALL
           : value == "check"             ? D3D9_STILL_CHECK
                                          : D3D9_STILL_ON;
    s_mode = mode;
    return static_cast<D3d9StillMode>(mode);
}
std::atomic<uint64_t> s_clock{0};

constexpr uint32_t UNSEEN_UNREAD = ~0u;
std::atomic<uint32_t> s_skipUnseen{UNSEEN_UNREAD};

bool SkipUnseen() {
    uint32_t skip = s_skipUnseen;
    if (skip == UNSEEN_UNREAD) {
        const char* text = getenv("HV_UNSEEN_FRAMES");
        skip = text != nullptr && std::string_view(text) == "skip";
        s_skipUnseen = skip;
    }
    return skip != 0;
}

using Kind = D3d9CommandKind;

uint64_t Mix(uint64_t h, uint64_t value) {
    h = (h ^ value) * HASH_MULTIPLIER;
    return h ^ (h >> 29);
}

uint64_t Word(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

// Four lanes of 8 bytes, so the multiplies of neighbouring words overlap.
uint64_t HashBytes(uint64_t h, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t lane[4] = {h, h ^ 1, h ^ 2, h ^ 3};
    for (; size >= 32; p += 32, size -= 32)
        for (int k = 0; k < 4; ++k)
            lane[k] = Mix(lane[k], Word(p + 8 * k));
    uint8_t tail[32] = {};
    memcpy(tail, p, size);
    for (int k = 0; k < 4; ++k)
        lane[k] = Mix(lane[k], Word(tail + 8 * k));
    return Mix(Mix(Mix(Mix(lane[0], lane[1]), lane[2]), lane[3]), size);
}

uint64_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

uint64_t MixRect(uint64_t h, const D3d9Rect& r) {
    h = Mix(h, static_cast<uint32_t>(r.left) | uint64_t{static_cast<uint32_t>(r.top)} << 32);
    return Mix(h, static_cast<uint32_t>(r.right) | uint64_t{static_cast<uint32_t>(r.bottom)} << 32);
}

bool Whole(const D3d9Rect& r, const CD3d9Surface* surface) {
    return r.left == 0 && r.top == 0 && r.right == static_cast<int32_t>(surface->Desc().width) &&
           r.bottom == static_cast<int32_t>(surface->Desc().height);
}

} // namespace

void ID3d9RecordingFree::operator()(D3d9Recording* recording) const {
    delete recording;
}

uint64_t ID3d9NextStamp() {
    return ++s_clock;
}

void D3d9SetStillMode(D3d9StillMode mode) {
    s_mode = mode;
}

void D3d9SetStillFrames(bool on) {
    s_mode = on ? D3D9_STILL_ON : D3D9_STILL_OFF;
}

void D3d9SetSkipUnseenFrames(bool skip) {
    s_skipUnseen = skip;
}

D3d9StillCounts D3d9GetStillCounts(const CD3d9Device* device) {
    if (device == nullptr || !device->m_recording)
        return D3d9StillCounts{};
    D3d9StillCounts counts = device->m_recording->counts;
    counts.blocks = device->m_recording->blocks.size();
    return counts;
}

// The resources' recording fields, which only this file reads and writes.
struct ID3d9Still {
    static void Use(const D3d9Recording& r, CD3d9Resource* resource) {
        resource->m_recordMark = r.mark;
    }
    static void Use(const D3d9Recording& r, CD3d9Surface* surface) {
        surface->m_recordMark = r.mark;
        if (surface->Container() != nullptr)
            surface->Container()->m_recordMark = r.mark;
    }
    static bool Used(const D3d9Recording& r, const CD3d9Resource* resource) {
        return resource->m_recordMark == r.mark;
    }
    static void Written(CD3d9Surface* surface) {
        surface->m_version = ID3d9NextStamp();
        if (surface->Container() != nullptr)
            surface->Container()->m_version = surface->m_version;
    }
    static void Changed(CD3d9Surface* surface) { // from outside the recorded commands
        ID3d9Still::Written(surface);
        surface->m_clearedFrame = 0;
    }
    static void Overwritten(const D3d9Recording& r, CD3d9Surface* surface) {
        surface->m_clearedFrame = r.frame;
    }
    // What a read of the surface adds: nothing once this frame overwrote all of it.
    static uint64_t ReadStamp(const D3d9Recording& r, const CD3d9Surface* surface) {
        return surface->m_clearedFrame == r.frame ? 0 : surface->m_version;
    }
    // A texture of one level the frame overwrote holds what the frame drew into it.
    static uint64_t ReadStamp(const D3d9Recording& r, const CD3d9Texture* texture) {
        const bool drawn =
            texture->m_surfaces.size() == 1 && texture->m_surfaces[0]->m_clearedFrame == r.frame;
        return drawn ? 0 : texture->m_version;
    }
    static const std::vector<CD3d9Surface*>& Surfaces(const CD3d9Texture* texture) {
        return texture->m_surfaces;
    }
};

bool CD3d9Device::Recording() const {
    return m_recording && m_recording->on && !m_recording->replaying;
}

uint64_t CD3d9Device::InputHash(uint32_t type, uint32_t count, const uint8_t* vertices,
                                uint32_t vertexCount, uint32_t stride, const uint16_t* indices,
                                int32_t baseVertex) {
    D3d9Recording& r = *m_recording;
    uint64_t h = Mix(HASH_SEED, type);
    h = Mix(h, count);
    h = Mix(h, stride);
    h = Mix(h, m_fvf);
    const uint32_t used =
        type == D3D9_PT_LINESTRIP ? count + 1 : count * (type == D3D9_PT_TRIANGLELIST ? 3 : 2);
    int64_t lo = 0, hi = static_cast<int64_t>(std::min(used, vertexCount)) - 1;
    if (indices != nullptr) {
        h = HashBytes(h, indices, size_t{used} * 2);
        h = Mix(h, static_cast<uint32_t>(baseVertex));
        lo = INT64_MAX, hi = -1;
        for (uint32_t n = 0; n < used; ++n) {
            const int64_t index = int64_t{indices[n]} + baseVertex;
            if (index < 0 || index >= int64_t{vertexCount})
                continue;
            lo = std::min(lo, index);
            hi = std::max(hi, index);
        }
    }
    if (hi >= lo) {
        h = Mix(h, static_cast<uint64_t>(lo));
        h = HashBytes(h, vertices + static_cast<size_t>(lo) * stride,
                      static_cast<size_t>(hi - lo + 1) * stride);
    }
    if (m_vertexShader == nullptr)
        return h;
    // The shader runs now, at recording: what it reads beyond the vertices goes in too.
    if (!r.constantsKnown || memcmp(r.constants, m_vsConstants, sizeof r.constants) != 0) {
        memcpy(r.constants, m_vsConstants, sizeof r.constants);
        r.constantsHash = HashBytes(HASH_SEED, r.constants, sizeof r.constants);
        r.constantsKnown = true;
    }
    h = Mix(h, r.constantsHash);
    h = Mix(h, m_vertexShader->Serial());
    h = Mix(h, m_declaration != nullptr ? m_declaration->Serial() : 0);
    h = HashBytes(h, m_clipPlanes, sizeof m_clipPlanes);
    return HashBytes(h, &m_viewport, sizeof m_viewport);
}

CD3d9PrimitiveList& CD3d9Device::DrawList() {
    if (!Recording()) {
        static thread_local CD3d9PrimitiveList s_list;
        s_list.Clear();
        return s_list;
    }
    D3d9Recording& r = *m_recording;
    if (r.listsUsed == r.lists.size())
        r.lists.push_back(std::make_unique<CD3d9PrimitiveList>());
    CD3d9PrimitiveList& list = *r.lists[r.listsUsed++];
    list.Clear();
    return list;
}

namespace {

// After a command's hash: whether the frame may still equal the last one; once it parts,
// it is drawn at Present whatever follows.
void FollowLastFrame(D3d9Recording& r) {
    const size_t at = r.trail.size();
    r.trail.push_back(r.hash);
    if (!r.diverged)
        r.diverged = r.mode == D3D9_STILL_DRAW_ALL || !r.shownValid || at >= r.lastTrail.size() ||
                     r.lastTrail[at] != r.hash;
    if (r.diverged)
        r.settled = true;
}

// The block holding the device's states now: the last one when nothing changed.
D3d9StateBlock& CurrentBlock(D3d9Recording& r, const D3d9DrawState& state) {
    if (r.blocksUsed != 0) {
        D3d9StateBlock& last = *r.blocks[r.blocksUsed - 1];
        if (memcmp(last.renderStates, state.renderStates, sizeof last.renderStates) == 0 &&
            memcmp(last.samplerStates, state.samplerStates, sizeof last.samplerStates) == 0 &&
            memcmp(last.stageStates, state.stageStates, sizeof last.stageStates) == 0 &&
            memcmp(last.textures, state.textures, sizeof last.textures) == 0)
            return last;
    }
    // Only recorded draws read blocks: with none recorded (a frame drawn as it comes) the
    // blocks are taken again from the first, else every state change would add one for good.
    if (r.commands.empty())
        r.blocksUsed = 0;
    if (r.blocksUsed == r.blocks.size())
        r.blocks.push_back(std::make_unique<D3d9StateBlock>());
    D3d9StateBlock& block = *r.blocks[r.blocksUsed++];
    memcpy(block.renderStates, state.renderStates, sizeof block.renderStates);
    memcpy(block.samplerStates, state.samplerStates, sizeof block.samplerStates);
    memcpy(block.stageStates, state.stageStates, sizeof block.stageStates);
    memcpy(block.textures, state.textures, sizeof block.textures);
    uint64_t h = HashBytes(HASH_SEED, block.renderStates, sizeof block.renderStates);
    h = HashBytes(h, block.samplerStates, sizeof block.samplerStates);
    block.hash = HashBytes(h, block.stageStates, sizeof block.stageStates);
    return block;
}

} // namespace

void CD3d9Device::Submit(const D3d9DrawState& state, CD3d9PrimitiveList& list, uint64_t input) {
    if (!Recording()) {
        ID3d9RasterPrimitives(state, list.Items());
        return;
    }
    D3d9Recording& r = *m_recording;
    D3d9StateBlock& block = CurrentBlock(r, state);
    D3d9Command command{};
    command.kind = Kind::DRAW;
    command.state = state;
    command.state.renderStates = block.renderStates;
    command.state.samplerStates = block.samplerStates;
    command.state.stageStates = block.stageStates;
    command.state.textures = block.textures;
    command.list = &list;

    uint64_t h = Mix(r.hash, static_cast<uint64_t>(Kind::DRAW));
    h = Mix(h, block.hash);
    h = Mix(h, input);
    h = MixRect(h, state.scissor);
    for (uint32_t i = 0; i < SAMPLERS; ++i) {
        CD3d9Texture* texture = block.textures[i];
        if (texture == nullptr)
            continue;
        h = Mix(Mix(Mix(h, i), texture->Serial()), ID3d9Still::ReadStamp(r, texture));
        ID3d9Still::Use(r, static_cast<CD3d9Resource*>(texture));
    }
    const uint32_t* rs = state.renderStates;
    CD3d9Surface* depth = state.depth;
    const bool depthReads = depth != nullptr && (rs[D3D9_RS_ZENABLE] || rs[D3D9_RS_STENCILENABLE]);
    const bool depthWrites =
        depth != nullptr &&
        ((rs[D3D9_RS_ZENABLE] && rs[D3D9_RS_ZWRITEENABLE]) || rs[D3D9_RS_STENCILENABLE]);
    h = Mix(Mix(h, state.target->Serial()), ID3d9Still::ReadStamp(r, state.target));
    if (depthReads || depthWrites) {
        h = Mix(Mix(h, depth->Serial()), depthReads ? ID3d9Still::ReadStamp(r, depth) : 0);
        ID3d9Still::Use(r, depth);
    }
    ID3d9Still::Use(r, state.target);
    ID3d9Still::Written(state.target);
    if (depthWrites)
        ID3d9Still::Written(depth);
    r.hash = h;
    FollowLastFrame(r);
    r.commands.push_back(command);
    r.primitives += list.Items().size();
    if (r.primitives > MAX_RECORDED_PRIMITIVES)
        Settle();
}

void CD3d9Device::SubmitClear(CD3d9Surface* surface, const D3d9Rect& rect, uint32_t flags,
                              uint32_t color, float z, uint32_t stencil) {
    if (!Recording()) {
        ClearSurface(surface, rect, flags, color, z, stencil);
        return;
    }
    D3d9Recording& r = *m_recording;
    uint64_t h = Mix(r.hash, static_cast<uint64_t>(Kind::CLEAR));
    h = Mix(Mix(h, surface->Serial()), flags);
    h = MixRect(h, rect);
    h = Mix(Mix(Mix(h, color), FloatBits(z)), stencil);
    r.hash = h;
    ID3d9Still::Use(r, surface);
    ID3d9Still::Written(surface);
    const uint32_t format = surface->Desc().format;
    const bool depth = ID3d9IsDepthFormat(format);
    // A depth clear without the stencil leaves a D24S8 surface's stencil as it was.
    const bool all = !depth || ((flags & D3D9_CLEAR_ZBUFFER) &&
                                (format == D3D9_FMT_D16 || (flags & D3D9_CLEAR_STENCIL)));
    if (all && Whole(rect, surface))
        ID3d9Still::Overwritten(r, surface);
    FollowLastFrame(r);
    D3d9Command command{};
    command.kind = Kind::CLEAR;
    command.surface = surface;
    command.rect = rect;
    command.flags = flags;
    command.color = color;
    command.z = z;
    command.stencil = stencil;
    r.commands.push_back(command);
}

void CD3d9Device::SubmitCopy(CD3d9Surface* source, const D3d9Rect& from, CD3d9Surface* dest,
                             const D3d9Rect& to) {
    if (!Recording()) {
        ID3d9CopyRect(source, from, dest, to);
        return;
    }
    D3d9Recording& r = *m_recording;
    uint64_t h = Mix(r.hash, static_cast<uint64_t>(Kind::COPY));
    h = Mix(Mix(h, source->Serial()), ID3d9Still::ReadStamp(r, source));
    h = MixRect(Mix(h, dest->Serial()), to);
    r.hash = MixRect(h, from);
    ID3d9Still::Use(r, source);
    ID3d9Still::Use(r, dest);
    ID3d9Still::Written(dest);
    if (Whole(to, dest))
        ID3d9Still::Overwritten(r, dest);
    FollowLastFrame(r);
    D3d9Command command{};
    command.kind = Kind::COPY;
    command.source = source;
    command.from = from;
    command.surface = dest;
    command.rect = to;
    r.commands.push_back(command);
}

void CD3d9Device::Replay(const D3d9Command& c) {
    switch (c.kind) {
    case Kind::DRAW:
        ID3d9RasterPrimitives(c.state, c.list->Items());
        break;
    case Kind::CLEAR:
        ClearSurface(c.surface, c.rect, c.flags, c.color, c.z, c.stencil);
        break;
    case Kind::COPY:
        ID3d9CopyRect(c.source, c.from, c.surface, c.rect);
        break;
    case Kind::PRESENT:
        break;
    }
}

void CD3d9Device::ReplayBanded(std::span<const D3d9Command> commands, uint32_t workers) {
    const int32_t rows = static_cast<int32_t>(ID3d9DrawBandRows());
    const int32_t period = rows * static_cast<int32_t>(workers);
    ID3d9RunOnWorkers(workers, [&](uint32_t index) {
        for (const D3d9Command& c : commands) {
            if (c.kind == Kind::DRAW) {
                D3d9DrawState band = c.state;
                band.bandRows = static_cast<uint32_t>(rows);
                band.bandCount = workers;
                band.bandIndex = index;
                ID3d9RasterList(band, c.list->Items());
                continue;
            }
            // A clear: this worker's bands of its rectangle.
            const int32_t first = c.rect.top / period * period + static_cast<int32_t>(index) * rows;
            for (int32_t y = first; y < c.rect.bottom; y += period) {
                D3d9Rect part = c.rect;
                part.top = std::max(part.top, y);
                part.bottom = std::min(part.bottom, y + rows);
                if (part.top < part.bottom)
                    ClearSurface(c.surface, part, c.flags, c.color, c.z, c.stencil);
            }
        }
    });
}

namespace {

bool Holds(const std::vector<const CD3d9Texture*>& set, const CD3d9Texture* texture) {
    return texture != nullptr && std::find(set.begin(), set.end(), texture) != set.end();
}

// The end of the run of draws and clears from `at` that workers may take together, each its
// own rows of every one: it stops before a copy, and before a command that reads a texture
// an earlier one of the run writes or writes a texture an earlier one reads (a worker reads
// other workers' rows of the textures it samples). A command at `at` that does neither
// alone ends at at + 1.
size_t RunEnd(std::span<const D3d9Command> commands, size_t at, double* pixels) {
    thread_local std::vector<const CD3d9Texture*> s_read, s_written;
    s_read.clear();
    s_written.clear();
    *pixels = 0;
    size_t end = at;
    for (; end < commands.size(); ++end) {
        const D3d9Command& c = commands[end];
        if (c.kind != Kind::DRAW && c.kind != Kind::CLEAR)
            break;
        const CD3d9Texture* writes[2] = {
            c.kind == Kind::DRAW ? c.state.target->Container() : c.surface->Container(),
            c.kind == Kind::DRAW && c.state.depth != nullptr ? c.state.depth->Container()
                                                             : nullptr};
        bool meets = Holds(s_read, writes[0]) || Holds(s_read, writes[1]);
        bool feedback = false; // a draw reading what it writes, as drawn alone
        if (c.kind == Kind::DRAW)
            for (uint32_t i = 0; i < CD3d9Device::SAMPLERS; ++i) {
                const CD3d9Texture* texture = c.state.textures[i];
                meets = meets || Holds(s_written, texture);
                feedback = feedback ||
                           (texture != nullptr && (texture == writes[0] || texture == writes[1]));
            }
        if (meets || feedback)
            break;
        for (const CD3d9Texture* texture : writes)
            if (texture != nullptr)
                s_written.push_back(texture);
        if (c.kind == Kind::DRAW) {
            for (uint32_t i = 0; i < CD3d9Device::SAMPLERS; ++i)
                if (c.state.textures[i] != nullptr)
                    s_read.push_back(c.state.textures[i]);
            *pixels += ID3d9DrawPixels(c.state, c.list->Items(), ID3d9DrawBandMinimum());
        } else {
            *pixels += double(c.rect.right - c.rect.left) * double(c.rect.bottom - c.rect.top);
        }
    }
    return std::max(end, at + 1);
}

} // namespace

void CD3d9Device::Settle() {
    if (!m_recording || m_recording->commands.empty() || m_recording->replaying)
        return;
    D3d9Recording& r = *m_recording;
    r.replaying = true;
    ++r.settles;
    const std::span<const D3d9Command> commands(r.commands);
    const uint32_t workers = ID3d9DrawThreads();
    for (size_t at = 0; at < commands.size();) {
        double pixels = 0;
        const size_t end = workers > 1 ? RunEnd(commands, at, &pixels) : at + 1;
        if (end - at > 1 && pixels >= ID3d9DrawBandMinimum()) {
            ReplayBanded(commands.subspan(at, end - at), workers);
        } else {
            for (size_t k = at; k < end; ++k)
                Replay(commands[k]);
        }
        at = end;
    }
    r.replaying = false;
    r.settled = true;
    DropRecorded();
}

void CD3d9Device::SettleIfUsed(const CD3d9Resource* resource) {
    if (m_recording && ID3d9Still::Used(*m_recording, resource))
        Settle();
}

void CD3d9Device::DropRecorded() {
    if (!m_recording)
        return;
    D3d9Recording& r = *m_recording;
    r.commands.clear();
    r.listsUsed = 0;
    r.blocksUsed = 0;
    r.primitives = 0;
    ++r.mark;
}

bool CD3d9Device::SkipsUnseen() const {
    return m_recording && m_recording->on && SkipUnseen();
}

void CD3d9Device::SettleOffscreen() {
    if (!m_recording || m_recording->replaying)
        return;
    D3d9Recording& r = *m_recording;
    const auto onScreen = [this](const CD3d9Surface* s) {
        return s != nullptr && (s == m_backBuffer || s == m_autoDepth);
    };
    thread_local std::vector<D3d9Command> s_offscreen;
    s_offscreen.clear();
    for (const D3d9Command& c : r.commands) {
        if (onScreen(c.kind == Kind::DRAW ? c.state.target : c.surface))
            continue;
        // One that reads what the dropped ones make needs them all.
        const uint32_t* rs = c.kind == Kind::DRAW ? c.state.renderStates : nullptr;
        const bool depthUsed = rs != nullptr && (rs[D3D9_RS_ZENABLE] || rs[D3D9_RS_STENCILENABLE]);
        if ((c.kind == Kind::COPY && onScreen(c.source)) ||
            (depthUsed && onScreen(c.state.depth))) {
            Settle();
            return;
        }
        s_offscreen.push_back(c);
    }
    ++r.counts.unseen;
    r.counts.undrawn += r.commands.size() - s_offscreen.size();
    r.commands.swap(s_offscreen);
    KeepLiveOffscreen();
}

namespace {

// Whether the command leaves nothing of what its target held (a whole clear or copy).
bool OverwritesWhole(const D3d9Command& c) {
    if (c.kind == Kind::COPY)
        return Whole(c.rect, c.surface);
    if (c.kind != Kind::CLEAR || !Whole(c.rect, c.surface))
        return false;
    const uint32_t format = c.surface->Desc().format;
    if (!ID3d9IsDepthFormat(format))
        return (c.flags & D3D9_CLEAR_TARGET) != 0;
    return (c.flags & D3D9_CLEAR_ZBUFFER) &&
           (format == D3D9_FMT_D16 || (c.flags & D3D9_CLEAR_STENCIL));
}

bool DepthReads(const D3d9Command& c) {
    const uint32_t* rs = c.state.renderStates;
    return c.state.depth != nullptr && (rs[D3D9_RS_ZENABLE] || rs[D3D9_RS_STENCILENABLE]);
}

bool DepthWrites(const D3d9Command& c) {
    const uint32_t* rs = c.state.renderStates;
    return c.state.depth != nullptr &&
           ((rs[D3D9_RS_ZENABLE] && rs[D3D9_RS_ZWRITEENABLE]) || rs[D3D9_RS_STENCILENABLE]);
}

// Moves the pool's entries the kept commands use to its front; the count of them.
template <typename T, typename Uses>
size_t KeepUsed(std::vector<std::unique_ptr<T>>& pool, size_t used, Uses uses) {
    size_t front = 0;
    for (size_t k = 0; k < used; ++k) {
        if (uses(*pool[k]))
            std::swap(pool[front++], pool[k]);
    }
    return front;
}

} // namespace

// The offscreen commands of unseen frames wait, recorded, for whatever reads their targets:
// a read settles them as it settles any recorded command. One whose every target a later
// command overwrites before anything reads it can never be seen, and goes undrawn.
void CD3d9Device::KeepLiveOffscreen() {
    D3d9Recording& r = *m_recording;
    thread_local std::vector<const CD3d9Surface*> s_dead; // overwritten later, unread since
    thread_local std::vector<D3d9Command> s_live;
    s_dead.clear();
    s_live.clear();
    const auto dead = [](const CD3d9Surface* s) {
        return std::find(s_dead.begin(), s_dead.end(), s) != s_dead.end();
    };
    const auto read = [](const CD3d9Surface* s) { std::erase(s_dead, s); };
    for (size_t k = r.commands.size(); k-- > 0;) {
        const D3d9Command& c = r.commands[k];
        const bool draw = c.kind == Kind::DRAW;
        const CD3d9Surface* target = draw ? c.state.target : c.surface;
        if (dead(target) && (!draw || !DepthWrites(c) || dead(c.state.depth))) {
            ++r.counts.undrawn;
            continue;
        }
        s_live.push_back(c);
        if (OverwritesWhole(c))
            s_dead.push_back(target);
        if (c.kind == Kind::COPY)
            read(c.source);
        if (!draw)
            continue;
        if (DepthReads(c))
            read(c.state.depth);
        for (uint32_t i = 0; i < SAMPLERS; ++i) {
            const CD3d9Texture* texture = c.state.textures[i];
            if (texture != nullptr)
                std::erase_if(s_dead,
                              [&](const CD3d9Surface* s) { return s->Container() == texture; });
        }
    }
    std::reverse(s_live.begin(), s_live.end());
    r.commands.swap(s_live);
    // The pools keep what the waiting commands point at; marks name only what they use.
    r.listsUsed = KeepUsed(r.lists, r.listsUsed, [&](const CD3d9PrimitiveList& list) {
        return std::any_of(r.commands.begin(), r.commands.end(),
                           [&](const D3d9Command& c) { return c.list == &list; });
    });
    r.blocksUsed = KeepUsed(r.blocks, r.blocksUsed, [&](const D3d9StateBlock& block) {
        return std::any_of(r.commands.begin(), r.commands.end(), [&](const D3d9Command& c) {
            return c.kind == Kind::DRAW && c.state.renderStates == block.renderStates;
        });
    });
    ++r.mark;
    r.primitives = 0;
    for (const D3d9Command& c : r.commands) {
        if (c.kind != Kind::DRAW) {
            ID3d9Still::Use(r, c.surface);
            if (c.source != nullptr)
                ID3d9Still::Use(r, c.source);
            continue;
        }
        r.primitives += c.list->Items().size();
        ID3d9Still::Use(r, c.state.target);
        if (c.state.depth != nullptr)
            ID3d9Still::Use(r, c.state.depth);
        for (uint32_t i = 0; i < SAMPLERS; ++i)
            if (c.state.textures[i] != nullptr)
                ID3d9Still::Use(r, static_cast<CD3d9Resource*>(c.state.textures[i]));
    }
}

// A surface the frames draw into, changed from outside, no longer holds what the last frame
// made: the next frame is drawn even if it equals the last.
void CD3d9Device::WrittenOutside(CD3d9Surface* surface) {
    ID3d9Still::Changed(surface);
    if (m_recording &&
        (surface->Desc().usage & (D3D9_USAGE_RENDERTARGET | D3D9_USAGE_DEPTHSTENCIL)))
        m_recording->shownValid = false;
}

void CD3d9Device::WrittenOutside(CD3d9Texture* texture) {
    for (CD3d9Surface* surface : ID3d9Still::Surfaces(texture))
        WrittenOutside(surface);
}

bool CD3d9Device::KeepsLastFrame(uint32_t window, bool windowHolds) {
    D3d9Recording& r = *m_recording;
    // Present reads the back buffer, and full screen shows it through the ramp.
    uint64_t h = Mix(r.hash, static_cast<uint64_t>(Kind::PRESENT));
    h = Mix(Mix(h, window), m_params.windowed);
    h = Mix(Mix(h, m_backBuffer->Serial()), ID3d9Still::ReadStamp(r, m_backBuffer));
    if (!m_params.windowed)
        h = HashBytes(h, &m_gamma, sizeof m_gamma);
    r.presentHash = h;
    const bool same = r.on && r.shownValid && windowHolds && !r.settled && h == r.shownHash;
    r.checking = same && r.mode == D3D9_STILL_CHECK;
    if (!same || r.mode != D3D9_STILL_ON)
        return false;
    DropRecorded();
    ++r.counts.kept;
    return true;
}

bool CD3d9Device::ChecksThisFrame() const {
    return m_recording && m_recording->checking;
}

void CD3d9Device::CountChecked(bool differed) {
    D3d9Recording& r = *m_recording;
    ++r.counts.checked;
    if (!differed)
        return;
    ++r.counts.differed;
    ID3d9Log("still frames: frame %llu drawn differs from the kept picture",
             static_cast<unsigned long long>(r.frame));
}

void CD3d9Device::StartFrame(bool pictureKept) {
    if (!m_recording)
        m_recording.reset(new D3d9Recording);
    D3d9Recording& r = *m_recording;
    r.shownHash = r.presentHash;
    r.shownValid = pictureKept;
    r.mode = Mode();
    r.on = r.mode != D3D9_STILL_OFF;
    r.checking = false;
    r.hash = HASH_SEED;
    r.settled = false;
    r.lastTrail.swap(r.trail);
    r.trail.clear();
    r.diverged = false;
    r.settles = 0;
    ++r.frame;
}
