// Cursors: six system cursors and an optional image per frame; the hovered frame's image is
// shown, else the current system cursor. Also the drag frame, the one popup that follows
// the mouse during a drag.
#include "engine/frame/frint.h"

#include <map>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h" // the capability bits

// One cursor image: a texture plus the hot spot in its texels. The entries in CursorState::system
// last as long as the state, while a frame's entry is allocated on first use and freed by
// FreeEntry. Activate picks one of them and Show makes it current, either by putting it on the
// software model or by marking it for IFrameCursorStep to send.
struct FrameCursorArt {
    FramePoint hotSpot = {0, 0};
    HandleRec* texture = nullptr; // the cache or the arrow holds it, unless owned
    // Set when the device has yet to receive this art; IFrameCursorStep sends it and clears the
    // flag. The software path does not read it.
    bool changed = true;
    bool owned = false; // a blended copy of the entry's own
};

namespace {

struct CursorState {
    FrameCursorArt system[FRAME_CURSORS];
    HandleRec* arrow = nullptr;
    std::map<std::u16string, HandleRec*> cache; // by upper-cased name
    // Points into system or at a frame's own entry and owns neither, so it has to be moved or
    // cleared when that entry is deleted.
    const FrameCursorArt* active = nullptr;
    // Null when no frame is hovered. It can be set while active is system[0], which is what a
    // frame without an entry shows.
    Frame* activeFrame = nullptr;
    uint32_t kind = 0;
    int32_t shown = 0; // visible while 0 or more
    // A fraction of the screen, not pixels: x 0.5 on a screen 800 wide is 400.
    FramePoint mouse = {0, 0};
    // An id rather than a pointer, so a popup destroyed elsewhere is noticed by lookup; 0 means
    // none.
    uint32_t dragFrame = 0;
    FramePoint dragOffset = {0, 0};
    // Frames alive: the first one sets up the shared resources and the last one releases them.
    uint32_t count = 0;
    HandleRec* swModel = nullptr;               // null while the device shows the cursor itself
    std::map<HandleRec*, HandleRec*> materials; // by texture
};

constexpr uint32_t CURSOR_TEXOP = 7;
constexpr uint32_t CURSOR_SORT = 11;
constexpr float CURSOR_TEXELS = 32;

CursorState& TheCursorState() {
    static CursorState s_state;
    return s_state;
}

// Only a to z are folded, so "Hand.tga" and "HAND.TGA" share one texture. A failed load is stored
// as null too, and the file is not tried again until the cache is emptied.
HandleRec* CachedTexture(const char16_t* fileName) {
    std::u16string key;
    for (const char16_t* c = fileName; *c; ++c)
        key += (*c >= u'a' && *c <= u'z') ? char16_t(*c - 32) : *c;
    auto it = TheCursorState().cache.find(key);
    if (it != TheCursorState().cache.end())
        return it->second;
    HandleRec* texture = FrameDrawGetOps()->loadTexture(fileName);
    TheCursorState().cache[key] = texture;
    return texture;
}

HandleRec* MaterialOf(const FrameCursorArt* art) {
    // A reference into the map, so the assignment below stores the new material; a null one is
    // asked for again on the next call.
    HandleRec*& material = TheCursorState().materials[art->texture];
    if (!material)
        material = FrameDrawGetOps()->material(art->texture, CURSOR_TEXOP, 0, CURSOR_SORT);
    return material;
}

// The software cursor is 32 screen pixels square.
float SwSize() {
    return CURSOR_TEXELS * FrameGetPixelSize();
}

// The art on the model, moved so that its hot spot (at the texel centre) is the model origin.
void PutArt(const FrameCursorArt* art) {
    CursorState& state = TheCursorState();
    const float size = SwSize();
    FrameDrawGetOps()->setMaterial(state.swModel, MaterialOf(art));
    const FramePoint hot = art->hotSpot;
    // The texture's y runs down and the model's runs up, hence the 1 minus. 1/64 is half a texel
    // of 32. With hot spot (8, 4) and size 32 the move is -(0.25 + 0.015625) * 32 = -8.5 in x and
    // -(1 - 0.125 - 0.015625) * 32 = -27.5 in y.
    FrameDrawGetOps()->setTranslation(state.swModel,
                                      {-(hot.x / CURSOR_TEXELS + 1 / 64.0f) * size,
                                       -(1 - hot.y / CURSOR_TEXELS - 1 / 64.0f) * size});
}

void PlaceSw() {
    CursorState& state = TheCursorState();
    const FramePoint screen = FrameGetScreenSize();
    FrameDrawGetOps()->bind(state.swModel, {0, 0, screen.x, screen.y},
                            {state.mouse.x * screen.x, state.mouse.y * screen.y});
}

void CreateSw() {
    CursorState& state = TheCursorState();
    const float size = SwSize();
    FrameVertex vertices[4];
    FrameQuadVertices({0, 0, size, size}, {0, 0}, {1, 1}, vertices);
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    state.swModel = FrameDrawGetOps()->mesh(4, vertices, 6, indices, MaterialOf(&state.system[0]));
    if (!state.swModel)
        return;
    PutArt(state.active ? state.active : &state.system[0]);
    PlaceSw();
}

void Show(const FrameCursorArt* art) {
    CursorState& state = TheCursorState();
    // Compares pointers, not contents: an entry edited in place while active has to be refreshed
    // some other way, as FrameSetCursorArt does by clearing active first.
    if (art == state.active)
        return;
    state.active = art;
    if (state.swModel)
        PutArt(art);
    else
        const_cast<FrameCursorArt*>(art)->changed = true;
}

void Activate(Frame* frame) {
    CursorState& state = TheCursorState();
    // A hovered frame without its own entry shows system[0]; the kind chosen by
    // IFrameCursorSetSystem applies only when no frame is hovered.
    const FrameCursorArt* art =
        frame ? (frame->cursor ? frame->cursor : &state.system[0]) : &state.system[state.kind];
    Show(art);
    state.activeFrame = frame;
}

// Drops an entry's own texture and the material made of it.
void ReleaseOwned(FrameCursorArt* art) {
    if (!art || !art->owned)
        return;
    CursorState& state = TheCursorState();
    auto it = state.materials.find(art->texture);
    if (it != state.materials.end()) {
        FrameDrawGetOps()->releaseTexture(it->second);
        // The map is keyed by texture address, so a stale entry could hand a released material to
        // a later texture at the same address.
        state.materials.erase(it);
    }
    FrameDrawGetOps()->releaseTexture(art->texture);
    art->texture = nullptr;
    art->owned = false;
}

void FreeEntry(Frame* frame) {
    ReleaseOwned(frame->cursor);
    delete frame->cursor;
    frame->cursor = nullptr;
}

} // namespace

void IFrameCursorConstruct(Frame*) {
    CursorState& state = TheCursorState();
    // Only the first frame goes on; it fills every system entry with the arrow, replacing whatever
    // was there.
    if (state.count++)
        return;
    state.arrow = FrameDrawGetOps()->arrowTexture();
    for (FrameCursorArt& art : state.system)
        art = {{0, 0}, state.arrow, true};
    state.active = &state.system[state.kind];
    if (!(FrameDrawGetOps()->deviceCaps() & GR_CAPS_HARDWARE))
        CreateSw();
}

void IFrameCursorDraw() {
    CursorState& state = TheCursorState();
    if (state.swModel && state.shown >= 0)
        FrameDrawGetOps()->renderModels(1, &state.swModel);
}

// The quad's size is fixed from the pixel size when the mesh is built, so a new pixel size needs a
// new mesh. The active art and mouse position are put back by CreateSw.
void IFrameCursorRecreate() {
    CursorState& state = TheCursorState();
    if (!state.swModel)
        return;
    FrameDrawGetOps()->release(state.swModel);
    state.swModel = nullptr;
    CreateSw();
}

void IFrameCursorDestruct(Frame* frame) {
    CursorState& state = TheCursorState();
    ASSERTMSG(state.count, "s_cursorCount");
    // Has to come before FreeEntry, since active may point at the entry about to be deleted.
    if (state.activeFrame == frame)
        Activate(nullptr);
    FreeEntry(frame);
    if (--state.count)
        return;
    const FrameDrawOps* ops = FrameDrawGetOps();
    ops->release(state.swModel);
    for (auto& [texture, material] : state.materials)
        ops->releaseTexture(material);
    for (auto& [name, texture] : state.cache)
        ops->releaseTexture(texture);
    ops->releaseTexture(state.arrow);
    uint32_t kind = state.kind;
    // Returns everything to its defaults, including the show counter and the mouse position; only
    // the chosen kind is carried over to the next first frame.
    state = CursorState();
    state.kind = kind;
}

void IFrameCursorActivate(Frame* frame) {
    Activate(frame);
}

void IFrameCursorSetSystem(uint32_t kind) {
    ASSERTMSG(kind < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    CursorState& state = TheCursorState();
    state.kind = kind;
    // While a frame is hovered the kind is just remembered, and Activate(nullptr) picks it up
    // later.
    if (!state.activeFrame)
        Show(&state.system[kind]);
}

void IFrameCursorOnMouseMove(float x, float y) {
    CursorState& state = TheCursorState();
    // Stored even without a model or a drag, because CreateSw and FrameCreateDragFrame place
    // things from it.
    state.mouse = {x, y};
    if (state.swModel)
        PlaceSw();
    if (!state.dragFrame || !FrameIsValid(state.dragFrame))
        return;
    FramePoint screen = FrameGetScreenSize();
    FrameSetPos(state.dragFrame,
                {x * screen.x - state.dragOffset.x, y * screen.y - state.dragOffset.y});
}

void IFrameCursorStep() {
    CursorState& state = TheCursorState();
    FrameCursorArt* art = const_cast<FrameCursorArt*>(state.active);
    // When hidden, the flag stays set, so the art is sent once the counter is back at 0.
    if (state.swModel || !art || state.shown < 0 || !art->changed)
        return;
    FrameDrawGetOps()->setCursor(art->texture, art->hotSpot);
    art->changed = false;
}

void FrameSetSystemCursorArt(uint32_t cursor, const char16_t* filename, FramePoint hotSpot) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERTMSG(filename, "filename");
    FrameCursorArt& art = TheCursorState().system[cursor];
    art.texture = CachedTexture(filename);
    art.hotSpot = hotSpot;
    art.changed = true;
}

void FrameSetCursor(uint32_t frameId, uint32_t cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    Frame* frame = FrameLookupId(frameId);
    bool had = frame->cursor;
    if (!frame->cursor)
        frame->cursor = new FrameCursorArt;
    // The copy below overwrites the texture pointer, so an owned blend must be released first.
    ReleaseOwned(frame->cursor);
    *frame->cursor = TheCursorState().system[cursor];
    frame->cursor->changed = true;
    // Without an entry the hovered frame was showing system[0], so active has to move to the new
    // one.
    if (TheCursorState().activeFrame == frame && !had)
        Activate(frame);
}

void FrameSetCursorArt(uint32_t frameId, const char16_t* filename, FramePoint hotSpot) {
    ASSERTMSG(filename, "filename");
    Frame* frame = FrameLookupId(frameId);
    if (!frame->cursor)
        frame->cursor = new FrameCursorArt;
    ReleaseOwned(frame->cursor);
    frame->cursor->texture = CachedTexture(filename);
    frame->cursor->hotSpot = hotSpot;
    frame->cursor->changed = true;
    if (TheCursorState().activeFrame == frame) {
        // The entry's address may be unchanged, and Show would then return early and leave the old
        // image on the software model.
        TheCursorState().active = nullptr;
        Activate(frame);
    }
}

void FrameResetCursor(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    // Taken before the entry is freed. The second test keeps a null active and a null entry from
    // counting as a match.
    bool wasActive = TheCursorState().active == frame->cursor && frame->cursor;
    FreeEntry(frame);
    if (wasActive) {
        // The old pointer now refers to freed memory; Activate then falls back to system[0].
        TheCursorState().active = nullptr;
        Activate(frame);
    }
}

void FrameSetCursorOverlay(uint32_t frameId, HandleRec* texture) {
    ASSERTMSG(texture, "texture");
    Frame* frame = FrameLookupId(frameId);
    CursorState& state = TheCursorState();
    const bool had = frame->cursor;
    if (!frame->cursor)
        frame->cursor = new FrameCursorArt(state.system[0]);
    FrameCursorArt* art = frame->cursor;
    HandleRec* blended = FrameDrawGetOps()->blendTextures(art->texture, texture);
    if (!blended)
        return;
    // Only after blending, because the texture released here may be the blend's own source.
    // Overlays therefore add up: a second one is blended onto the result of the first.
    ReleaseOwned(art);
    art->texture = blended;
    art->owned = true;
    art->changed = true;
    // A new entry has to become active. One already active keeps its address, so the model is
    // updated directly, and the device path relies on the changed flag.
    if (state.activeFrame == frame && !had)
        Activate(frame);
    else if (state.active == art && state.swModel)
        PutArt(art);
}

void FrameSetCursorOverlayFile(uint32_t frameId, const char16_t* filename) {
    ASSERTMSG(filename, "filename");
    // Art is content: a file that gives no texture leaves the cursor as it is.
    if (HandleRec* texture = CachedTexture(filename))
        FrameSetCursorOverlay(frameId, texture);
}

// Calls nest: two hides from 0 give -2, the first show gives -1 and still hides, and the second
// gives 0. The device is touched only on crossing between 0 and -1; showing again goes through the
// changed flag and IFrameCursorStep.
void FrameCursorShow(uint32_t show) {
    CursorState& state = TheCursorState();
    int32_t before = state.shown;
    state.shown += show ? 1 : -1;
    if (state.swModel)
        return; // drawing follows the counter
    if (before == -1 && state.shown == 0 && state.active)
        const_cast<FrameCursorArt*>(state.active)->changed = true;
    if (before == 0 && state.shown == -1)
        FrameDrawGetOps()->setCursor(nullptr, {0, 0});
}

void FrameShowCursor(uint32_t show) {
    FrameCursorShow(show);
}

// The offset is how far the mouse sits from the popup's position: mouse x 0.5 on a screen 800 wide
// with offset 10 puts it at 390. Only one may exist at a time, though an id whose frame is gone
// does not count. Returns 0 if the frame cannot be created.
uint32_t FrameCreateDragFrame(uint32_t styles, FrameProc proc, uintptr_t createParam,
                              FramePoint size, FramePoint offset) {
    CursorState& state = TheCursorState();
    ASSERTMSG(proc && !FrameIsValid(state.dragFrame), "frameProc && !s_dragFrame");
    state.dragOffset = offset;
    Frame* frame = FrameCreateRecord(FrameGetRoot(), styles | FRAME_STYLE_POPUP, 0xFFFFFFFE, proc,
                                     createParam, nullptr);
    if (!frame)
        return 0;
    state.dragFrame = frame->id;
    frame->mouseFlags = 0;
    FramePoint screen = FrameGetScreenSize();
    FrameSetRect(frame->id,
                 {state.mouse.x * screen.x - offset.x, state.mouse.y * screen.y - offset.y}, size);
    return frame->id;
}

void FrameDestroyDragFrame() {
    CursorState& state = TheCursorState();
    uint32_t id = state.dragFrame;
    // Cleared first, so that code run while closing no longer sees this as the drag frame.
    state.dragFrame = 0;
    if (Frame* frame = FrameFind(id))
        FrameCloseRecord(frame);
    // Looked up again by id, so the earlier pointer is not reused if closing has already ended the
    // frame.
    if (Frame* frame = FrameFind(id))
        FrameDestroyRecord(frame);
}

Frame* IFrameDragFrame() {
    return FrameFind(TheCursorState().dragFrame);
}

bool FrameIsDragFrame(const Frame* frame) {
    return frame && frame->id == TheCursorState().dragFrame;
}

// Unlike the last IFrameCursorDestruct, this releases no handles and drops the chosen kind as
// well.
void IFrameCursorReset() {
    TheCursorState() = CursorState();
}
