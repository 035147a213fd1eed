// Forms: window designs that place a window's controls without code. The form file is a
// profile from the archive and is outside data: every problem is logged and the loader goes
// on with the next section or key. Forms are registered once and never dropped.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"

namespace {

// One form: its design size and its run of entries in the shared spec list, from first up to but
// not including first + count. The run is unbroken because a form's entries are all appended
// before another form starts.
struct FormRecord {
    uint32_t hash;
    uint16_t width;
    uint16_t height;
    uint16_t first;
    uint16_t count;
};

// One control's place in a form. The key is the hash of a name, or a child code when SPEC_BY_CODE
// is set. The form is named by hash because inserting into the sorted form list moves records, so
// a pointer or index would go stale.
struct CtlSpec {
    uint32_t key;
    uint32_t formHash;
    uint32_t flags;
    int16_t x, y;
    uint16_t width, height;
    uint16_t fixedWidth, fixedHeight;
};

// Callers of FrameRegisterForm pass these bits as plain numbers, so the values must stay: 2 | 8
// means left and top.
constexpr uint32_t LETTER_B = 1, LETTER_L = 2, LETTER_R = 4, LETTER_T = 8, LETTER_S = 0x10;
// Shares the flags word with the letters, so it has to stay clear of their bits.
constexpr uint32_t SPEC_BY_CODE = 0x80000000;
constexpr size_t MAX_SPECS = 0xFFFF; // spec indices of a form record are 16 bits

// Between resets specs only grows. Frames hold indices into it, so removing or reordering entries
// would give them another control's place.
struct FormState {
    std::vector<FormRecord> forms; // sorted by hash
    std::vector<CtlSpec> specs;
    // Stays zero until a SCREEN section is loaded.
    FramePoint screenDesign = {0, 0};
};

FormState& TheFormState() {
    static FormState s_state;
    return s_state;
}

// The record with the hash, or null; *index gets the insertion point.
FormRecord* Find(uint32_t hash, size_t* index = nullptr) {
    auto& forms = TheFormState().forms;
    auto it = std::lower_bound(forms.begin(), forms.end(), hash,
                               [](const FormRecord& r, uint32_t h) { return r.hash < h; });
    if (index)
        *index = size_t(it - forms.begin());
    // The pointer goes stale at the next insertion into forms.
    return it != forms.end() && it->hash == hash ? &*it : nullptr;
}

// Case and order do not matter and other characters are skipped: "LR" and "rl" both give 6. Null
// gives 0.
uint32_t Letters(const char16_t* text) {
    uint32_t flags = 0;
    for (; text && *text; ++text) {
        switch (*text) {
        case u'B':
        case u'b':
            flags |= LETTER_B;
            break;
        case u'L':
        case u'l':
            flags |= LETTER_L;
            break;
        case u'R':
        case u'r':
            flags |= LETTER_R;
            break;
        case u'T':
        case u't':
            flags |= LETTER_T;
            break;
        case u'S':
        case u's':
            flags |= LETTER_S;
            break;
        default:
            break;
        }
    }
    return flags;
}

// Clamps rather than wraps: 70000 becomes 65535, where a plain cast would give 4464.
uint16_t U16(uint32_t value) {
    return uint16_t(std::min<uint32_t>(value, 0xFFFF));
}

// Clamps at both ends: 40000 becomes 32767, not -25536.
int16_t I16(int32_t value) {
    return int16_t(std::clamp<int32_t>(value, -32768, 32767));
}

// For log lines only: anything beyond ASCII becomes '?', so the result is no key for a lookup.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? char(*text) : '?';
    return out;
}

void LoadSection(HProfile profile, const char16_t* section) {
    FormState& state = TheFormState();
    uint32_t hash = StrHashI(section);
    size_t index;
    // Sections are told apart by a case-insensitive hash, so the same name in a later file also
    // ends here and the form loaded first stays.
    if (Find(hash, &index)) {
        LogMsgA(2, "Frame: Form '%s' hashes to same value as an existing form.",
                Narrow(section).c_str());
        return;
    }
    FormRecord form = {hash, U16(ProfileGetUnsigned(profile, section, u"DefSize", 0, 0)),
                       U16(ProfileGetUnsigned(profile, section, u"DefSize", 0, 1)),
                       U16(uint32_t(state.specs.size())), 0};
    // SCREEN is stored as an ordinary form as well.
    if (StrCmpI(section, u"SCREEN") == 0)
        state.screenDesign = {float(form.width), float(form.height)};
    std::vector<uint32_t> keys;
    HProfKeyEnum keyEnum = ProfileKeyEnumOpen(profile, section);
    while (const char16_t* key = ProfileKeyEnumNext(keyEnum)) {
        if (StrCmpI(key, u"DefSize") == 0)
            continue;
        uint32_t keyHash = StrHashI(key);
        // Children are found by hash, so a second entry with the same hash would claim the same
        // child.
        if (std::find(keys.begin(), keys.end(), keyHash) != keys.end()) {
            LogMsgA(2,
                    "Frame: Control key '%s' in form '%s' hashes to the same value as another key "
                    "in the same section.",
                    Narrow(key).c_str(), Narrow(section).c_str());
            continue;
        }
        // Goes on to the next key instead of stopping, so each dropped key is logged; the form
        // keeps the entries it already has.
        if (state.specs.size() >= MAX_SPECS) {
            LogMsgA(2, "Frame: Control key '%s' in form '%s' is beyond the control limit",
                    Narrow(key).c_str(), Narrow(section).c_str());
            continue;
        }
        keys.push_back(keyHash);
        // The values of a line are x, y, width, height, letters, fixed width, fixed height; a
        // missing number defaults to 0. "10,40,100,20,LR,0,0" gives x 10, y 40, 100 by 20 and
        // flags 6.
        CtlSpec spec = {keyHash,
                        hash,
                        Letters(ProfileGetString(profile, section, key, u"", 4)),
                        I16(ProfileGetInt(profile, section, key, 0, 0)),
                        I16(ProfileGetInt(profile, section, key, 0, 1)),
                        U16(ProfileGetUnsigned(profile, section, key, 0, 2)),
                        U16(ProfileGetUnsigned(profile, section, key, 0, 3)),
                        U16(ProfileGetUnsigned(profile, section, key, 0, 5)),
                        U16(ProfileGetUnsigned(profile, section, key, 0, 6))};
        state.specs.push_back(spec);
        ++form.count;
        if (spec.flags & LETTER_S)
            continue;
        // The design size drops out of the arithmetic only when an axis is held at left or top
        // alone. Otherwise a zero misplaces the control: "10,10,100,20,R" in a parent 500 wide
        // lands at 100 + 10 + 500 - 0 - 100 = 510, outside it. The entry is kept even so.
        bool leftOnly = (spec.flags & LETTER_L) && !(spec.flags & LETTER_R);
        bool topOnly = (spec.flags & LETTER_T) && !(spec.flags & LETTER_B);
        if (!form.width && !leftOnly)
            LogMsgA(2, "Control '%s' in form '%s' requires a non-zero 'DefSize' width value",
                    Narrow(key).c_str(), Narrow(section).c_str());
        if (!form.height && !topOnly)
            LogMsgA(2, "Control '%s' in form '%s' requires a non-zero 'DefSize' height value",
                    Narrow(key).c_str(), Narrow(section).c_str());
    }
    HandleClose(keyEnum);
    // The index from Find is still right because nothing was inserted into forms since.
    TheFormState().forms.insert(TheFormState().forms.begin() + long(index), form);
}

// A ctlSpec of 0xFFFFFFFF marks a frame without a form entry; callers must handle the null.
const CtlSpec* SpecOf(const Frame* frame) {
    if (frame->ctlSpec == 0xFFFFFFFF)
        return nullptr;
    ASSERTMSG(frame->ctlSpec < TheFormState().specs.size(), "m_ctlSpec < s_ctlSpecs.Count()");
    return &TheFormState().specs[frame->ctlSpec];
}

// With S, the whole screen takes the parent's part in the layout arithmetic.
FramePoint Reference(const CtlSpec& spec, FramePoint parentSize) {
    if (!(spec.flags & LETTER_S))
        return parentSize;
    FramePoint screen = FrameGetScreenSize();
    return {std::round(screen.x), std::round(screen.y)};
}

FramePoint Design(const CtlSpec& spec) {
    const FormRecord* form = Find(spec.formHash);
    return form ? FramePoint{float(form->width), float(form->height)} : FramePoint{0, 0};
}

} // namespace

// True means the file was read, even if some sections or keys in it were dropped.
bool FrameLoadForms(const char16_t* filename) {
    ASSERTMSG(filename, "filename");
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, filename)) {
        LogMsgA(2, "Frame: Failed to load form file %s", Narrow(filename).c_str());
        HandleClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        LoadSection(profile, section);
    HandleClose(sections);
    HandleClose(profile);
    return true;
}

// Links the frame to the form and its children to their entries, then queues the children for
// placement; the rectangles come from IFrameFormPosition and IFrameFormSize. An unknown form name
// changes nothing.
void FrameApplyForm(uint32_t frameId, const char16_t* formName) {
    ASSERTMSG(formName, "formName");
    const FormRecord* form = Find(StrHashI(formName));
    if (!form)
        return;
    Frame* frame = frameId ? FrameLookup(frameId) : FrameGetRoot();
    frame->formHash = form->hash;
    uint32_t first = form->first;
    uint32_t count = form->count;
    for (uint32_t index = first; index < first + count; ++index) {
        const CtlSpec& spec = TheFormState().specs[index];
        Frame* child = (spec.flags & SPEC_BY_CODE) ? IFrameFindChildByCode(frame, spec.key)
                                                   : IFrameFindChildByName(frame, spec.key);
        // A child that does not exist yet gets nothing from this pass.
        if (!child)
            continue;
        // An index survives the growth of specs, where a pointer would not.
        child->ctlSpec = index;
        IFrameQueuePlace(child, true);
    }
}

// Adds a form from a table in code and applies it. If the name is already registered, the new
// table is ignored and the existing form is applied, so repeated calls are harmless to the lists.
void FrameRegisterForm(uint32_t frameId, const char16_t* formName, FrameFormDesign design,
                       uint32_t count, const FrameFormCtlDesc* controls) {
    ASSERTMSG(formName, "formName");
    ASSERTMSG(count, "formControlCount");
    ASSERTMSG(controls, "formControls");
    uint32_t hash = StrHashI(formName);
    size_t index;
    FormState& state = TheFormState();
    // The limit is checked for the whole table, so a form goes in complete or not at all. When it
    // does not fit, FrameApplyForm finds no form and returns.
    if (!Find(hash, &index) && state.specs.size() + count <= MAX_SPECS) {
        FormRecord form = {hash, U16(design.width), U16(design.height),
                           U16(uint32_t(state.specs.size())), U16(count)};
        for (uint32_t i = 0; i < count; ++i) {
            const FrameFormCtlDesc& c = controls[i];
            state.specs.push_back({c.childCode, hash, c.flags | SPEC_BY_CODE, I16(c.x), I16(c.y),
                                   U16(c.width), U16(c.height), U16(c.fixedWidth),
                                   U16(c.fixedHeight)});
        }
        state.forms.insert(state.forms.begin() + long(index), form);
    }
    FrameApplyForm(frameId, formName);
}

// Zero for a frame no form was applied to. The assertion holds because FrameApplyForm stores only
// hashes it has found.
FramePoint IFrameFormDesignSize(const Frame* frame) {
    if (frame->formHash == 0xFFFFFFFF)
        return {0, 0};
    const FormRecord* form = Find(frame->formHash);
    ASSERTMSG(form, "dlgSpec");
    return {float(form->width), float(form->height)};
}

FramePoint FrameGetFormDesignSize(uint32_t frameId) {
    return IFrameFormDesignSize(frameId ? FrameLookup(frameId) : FrameGetRoot());
}

FramePoint IFrameFormFixedSize(const Frame* frame) {
    const CtlSpec* spec = SpecOf(frame);
    return spec ? FramePoint{float(spec->fixedWidth), float(spec->fixedHeight)} : FramePoint{0, 0};
}

// Tells a missing entry from one whose values are all zero, which the size and position calls
// cannot.
bool IFrameFormHasEntry(const Frame* frame) {
    return SpecOf(frame) != nullptr;
}

// The design size d is what the entry was laid out for, p the actual reference size. Held right, a
// control keeps its right edge whatever its own size: 100 + 10 + 500 - 400 - 100 = 110, and 120
// wide it starts at 90, both ending at 210. With neither letter, its centre keeps its offset from
// the parent's centre.
FramePoint IFrameFormPosition(const Frame* frame, FramePoint origin, FramePoint parentSize,
                              FramePoint ownSize) {
    const CtlSpec* spec = SpecOf(frame);
    if (!spec)
        return {0, 0};
    FramePoint p = Reference(*spec, parentSize);
    FramePoint d = Design(*spec);
    // Each halving is an integer division of its own term.
    auto half = [](float v) { return float(int32_t(v) / 2); };
    uint32_t f = spec->flags;
    float x, y;
    // L wins over R, so an LR control stays at x and IFrameFormSize does the stretching.
    if (f & LETTER_L)
        x = spec->x;
    else if (f & LETTER_R)
        x = spec->width + spec->x + p.x - d.x - ownSize.x;
    else
        x = half(spec->width) + half(p.x) + spec->x - half(d.x) - half(ownSize.x);
    if (f & LETTER_T)
        y = spec->y;
    else if (f & LETTER_B)
        y = spec->height + spec->y + p.y - d.y - ownSize.y;
    else
        y = half(spec->height) + half(p.y) + spec->y - half(d.y) - half(ownSize.y);
    // The result so far is in screen terms; taking off origin makes it relative to that point.
    if (f & LETTER_S) {
        x -= origin.x;
        y -= origin.y;
    }
    return {x, y};
}

FramePoint IFrameFormSize(const Frame* frame, FramePoint parentSize) {
    const CtlSpec* spec = SpecOf(frame);
    if (!spec)
        return {0, 0};
    FramePoint p = Reference(*spec, parentSize);
    FramePoint d = Design(*spec);
    float width = spec->width;
    float height = spec->height;
    // Stretches by the difference between actual and design size, but never below 1. A width of 0
    // is left at 0 and is not stretched.
    if (width != 0 && (spec->flags & LETTER_L) && (spec->flags & LETTER_R))
        width = std::max(width + p.x - d.x, 1.0f);
    if (height != 0 && (spec->flags & LETTER_T) && (spec->flags & LETTER_B))
        height = std::max(height + p.y - d.y, 1.0f);
    return {width, height};
}

FramePoint FrameFormGetScreenDesign() {
    return TheFormState().screenDesign;
}

// Empties the lists that frames index into, so a frame still holding a ctlSpec or formHash must
// not be laid out by form afterwards.
void IFrameFormReset() {
    TheFormState() = FormState();
}
