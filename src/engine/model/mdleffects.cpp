/*
 * Loads effect tables from a file and answers lookups straight from the file's bytes. Loading
 * checks the offsets, rewrites blend operations and state flags in place, checks again and then
 * creates the textures. Offsets in the file count from the field that holds them; the lookups hand
 * out positions from the start of the buffer, which hold only until the table is cleared or loaded
 * again. The lookups do no bounds checks of their own and rely on the checks made at load and on
 * indexes taken from the same table.
 */
#include "engine/model/mdleffects.h"

#include <cstdlib>
#include <set>

#include "base/file/fileapi.h"
#include "base/os/win32/path.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlconv.h"

namespace {

constexpr unsigned EFFECTS_OPEN_FLAGS = FILE_OPEN_READ | FILE_OPEN_SHARED_READ; // 9
// Indexed by the file's blend operation, giving the one the engine uses: 1 becomes 3 and 12
// becomes 6. The result is not a valid input again, since a second pass would turn that 3 into 5.
constexpr uint32_t BLEND_OPS[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
constexpr int32_t LOWEST_SELECTOR = -3;
constexpr unsigned EFFECTS_MAX_PATH_CHARS = 260;
constexpr uint32_t TABLES = 2;

// The first table is filled from a file id and the second from a path; callers number them 1 and
// 2.
ModelEffectTable s_tables[TABLES];
// Stays set once the message is out, so a table with many textures, or a later reload, does not
// repeat it.
bool s_artRootMissingLogged = false;

// Reads of a file whose every offset is outside input: each answers false past the end.
class CEffectsReader {
public:
    // Only the pointer is kept, so the buffer must outlive the reader and must not be resized
    // meanwhile.
    CEffectsReader(const uint8_t* data, uint32_t bytes) : m_data(data), m_bytes(bytes) {}
    // The position is 64 bits wide so that adding 4 cannot wrap round to a small number and pass.
    // On failure the value is left as it was, which is why callers that ignore the answer start
    // from 0.
    bool Word(uint64_t pos, uint32_t* value) const {
        if (pos + 4 > m_bytes)
            return false;
        *value = LoadU32(m_data + pos);
        return true;
    }
    // The self-relative offset at pos leads to `bytes` bytes inside the file.
    bool Target(uint64_t pos, uint64_t bytes, uint32_t* at) const {
        uint32_t offset;
        if (!Word(pos, &offset))
            return false;
        // The offset is signed and counts from its own field: a field at 100 holding 0xFFFFFFEC,
        // which is -20, leads to 80. An empty array may start exactly at the end of the file,
        // since 0 bytes are wanted there.
        const int64_t target = int64_t(pos) + int32_t(offset);
        if (target < 0 || uint64_t(target) + bytes > m_bytes)
            return false;
        *at = uint32_t(target);
        return true;
    }
    bool TerminatedWide(uint32_t at) const {
        // Steps by whole characters from the start of the string, so a zero counts only when both
        // bytes of one character are zero, and a lone last byte is not read.
        for (uint64_t p = at; p + 2 <= m_bytes; p += 2)
            if (!LoadU16(m_data + p))
                return true;
        return false;
    }
    bool TerminatedBytes(uint32_t at) const {
        for (uint64_t p = at; p < m_bytes; ++p)
            if (!m_data[p])
                return true;
        return false;
    }
    // A table of `count` self-relative offsets to zero-terminated wide strings.
    bool WideNames(uint32_t table, uint32_t count) const {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at;
            // Two bytes are asked for because even an empty name needs its terminator. The 64-bit
            // product keeps the position from wrapping for a large count.
            if (!Target(table + 4ull * i, 2, &at) || !TerminatedWide(at))
                return false;
        }
        return true;
    }

private:
    const uint8_t* m_data;
    uint32_t m_bytes;
};

bool ValidRecord(const CEffectsReader& r, uint32_t record) {
    uint32_t layers, at;
    if (!r.Word(record + 4, &layers))
        return false;
    // A record holds its flags, the layer count and then one offset for each array, and each array
    // needs one word per layer. The same layer count therefore bounds every later read by layer.
    for (uint32_t a = 0; a < MDL_EFFECT_ARRAYS; ++a)
        if (!r.Target(record + 8 + 4 * a, 4ull * layers, &at))
            return false;
    // A negative texture array selector names one of three special sources.
    uint32_t selectors = 0;
    // The answer can be ignored: the loop above has already followed this same offset with this
    // same length.
    r.Target(record + 8 + 4 * uint32_t(MdlEffectArray::Selector), 4ull * layers, &selectors);
    for (uint32_t i = 0; i < layers; ++i) {
        uint32_t value = 0;
        r.Word(selectors + 4ull * i, &value);
        // Compared as signed, so 0xFFFFFFFD (-3) passes and 0xFFFFFFFC (-4) rejects the file.
        if (int32_t(value) < LOWEST_SELECTOR)
            return false;
    }
    return true;
}

// A named constant's name and value must be in the header's two lists.
bool ValidNamedConstant(const CEffectsReader& r, uint32_t nameIndex, uint32_t valueIndex) {
    uint32_t names = 0, name = 0, values = 0;
    // The lists are checked just as far as the index reaches. The 1 is added in 64 bits, because
    // index 0xFFFFFFFF would otherwise wrap to a length of 0 and pass.
    return r.Target(MDL_EFFECTS_CONSTANT_NAMES, 4ull * (uint64_t(nameIndex) + 1), &names) &&
           r.Target(names + 4ull * nameIndex, 1, &name) && r.TerminatedBytes(name) &&
           r.Target(MDL_EFFECTS_CONSTANT_VALUES,
                    uint64_t(MDL_EFFECT_CONSTANT_VALUE_BYTES) * (uint64_t(valueIndex) + 1),
                    &values);
}

// A binary entry: its name (or file id), and for a named one every array it leads to.
bool ValidBinaryEntry(const CEffectsReader& r, uint32_t entry, bool fileIds) {
    uint32_t word = 0, name = 0, textures = 0, constants = 0, at = 0;
    if (fileIds) {
        r.Word(entry, &word);
        // Id 0 means the effect has no binary for this key. The rest of the entry is then left
        // unchecked, which is allowed because ModelEffectBinaryGet stops at the same test.
        if (!word)
            return true;
    } else {
        if (!r.Target(entry, 1, &name) || !r.TerminatedBytes(name))
            return false;
        r.Word(name, &word);
        if (!(word & 0xFF))
            return true;
    }
    // These reads cannot run past the end, as ValidEffects has already found room for the whole
    // row of entries.
    r.Word(entry + 4, &textures);
    r.Word(entry + 16, &constants);
    if (!r.Target(entry + 8, 4ull * textures, &at) || !r.Target(entry + 12, 4ull * textures, &at))
        return false;
    uint32_t names = 0, kinds = 0, values = 0;
    if (!r.Target(entry + 20, 4ull * constants, &names) ||
        !r.Target(entry + 24, 4ull * constants, &kinds) ||
        !r.Target(entry + 28, 4ull * constants, &values))
        return false;
    for (uint32_t c = 0; c < constants; ++c) {
        uint32_t kind = 0, nameIndex = 0, value = 0;
        r.Word(kinds + 4ull * c, &kind);
        r.Word(names + 4ull * c, &nameIndex);
        r.Word(values + 4ull * c, &value);
        // Only a named constant uses its two words as indexes into the header's lists; for other
        // kinds nothing is followed, so nothing more is checked.
        if (kind == MDL_EFFECT_CONSTANT_NAMED && !ValidNamedConstant(r, nameIndex, value))
            return false;
    }
    return true;
}

// Ids, records and binary rows are parallel arrays: one effect index serves all three. Each binary
// row holds one entry for each key, so an entry is found by effect first and key second.
bool ValidEffects(const CEffectsReader& r, uint32_t effects, uint32_t keys, bool fileIds) {
    uint32_t ids, records, binary;
    if (!r.Target(MDL_EFFECTS_IDS, 4ull * effects, &ids) ||
        !r.Target(MDL_EFFECTS_RECORDS, 4ull * effects, &records) ||
        !r.Target(MDL_EFFECTS_BINARY, 4ull * effects, &binary))
        return false;
    for (uint32_t e = 0; e < effects; ++e) {
        uint32_t record, entries;
        // The order of the tests matters: the record's position must be known before ValidRecord
        // can read from it.
        if (!r.Target(records + 4ull * e, MDL_EFFECT_RECORD_BYTES, &record) ||
            !ValidRecord(r, record) ||
            !r.Target(binary + 4ull * e, uint64_t(MDL_EFFECT_BINARY_ENTRY_BYTES) * keys, &entries))
            return false;
        for (uint32_t k = 0; k < keys; ++k)
            if (!ValidBinaryEntry(r, entries + MDL_EFFECT_BINARY_ENTRY_BYTES * k, fileIds))
                return false;
    }
    return true;
}

// Answers null, after logging, when the name or id cannot be used. The caller stores the null as
// well, so texture numbers keep their meaning.
HandleRec* EffectTexture(const uint8_t* data, uint32_t table, uint32_t i, bool fileIds) {
    const uint32_t entry = table + 4 * i;
    if (fileIds) {
        // Here the table word is the id itself and not an offset, so it must not be followed.
        const uint32_t id = LoadU32(data + entry);
        if (!id || id > FILE_ID_MAX) {
            LogMsgA(2, "Model effects: texture %u names file id %u", i, id);
            return nullptr;
        }
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(id, path);
        return GrTextureCreateFromFile(path, 0);
    }
    // Read bytewise: the path may lie at any address.
    const uint32_t at = uint32_t(int64_t(entry) + int32_t(LoadU32(data + entry)));
    std::u16string name;
    // This loop has no bound of its own; it ends because WideNames found a terminator at the same
    // two-byte steps when the file was checked.
    for (uint32_t p = at; LoadU16(data + p); p += 2)
        name += char16_t(LoadU16(data + p));
    const char* root = std::getenv("ArtRoot");
    if (!root || !*root) {
        if (!s_artRootMissingLogged)
            LogMsgA(2, "Model effects: no ArtRoot set; art-relative textures are not loaded");
        s_artRootMissingLogged = true;
        return nullptr;
    }
    // The name comes from the file, so it is tested before it is joined to the root; a refused
    // name costs only this one texture and not the table.
    if (!ModelNameIsSafeRelative(name)) {
        LogMsgA(2, "Model effects: texture path '%S' refused", name.c_str());
        return nullptr;
    }
    char16_t rootPath[EFFECTS_MAX_PATH_CHARS], path[EFFECTS_MAX_PATH_CHARS];
    StrFromUtf8(rootPath, root, EFFECTS_MAX_PATH_CHARS);
    PathJoin(path, rootPath, name.c_str(), EFFECTS_MAX_PATH_CHARS);
    return GrTextureCreateFromFile(path, 0);
}

} // namespace

// Runs twice for each load, once on the bytes as read and once after conversion. The counts come
// from the file, so every product of a count and a size is made in 64 bits.
bool ModelEffectsValidate(const uint8_t* data, uint32_t bytes) {
    const CEffectsReader r(data, bytes);
    uint32_t signature, version, limit, flags, effects, keys, textures, colours, at;
    // The whole header must be there, not only its first 12 bytes.
    if (bytes < MDL_EFFECTS_HEADER_BYTES || !r.Word(0, &signature) || !r.Word(4, &version) ||
        !r.Word(8, &limit) || signature != MDL_EFFECTS_SIGNATURE ||
        version != MDL_EFFECTS_VERSION || limit >= bytes)
        return false;
    // The header's length is known to be there by now, so these reads need no test.
    r.Word(MDL_EFFECTS_FLAGS, &flags);
    r.Word(MDL_EFFECTS_COUNT, &effects);
    r.Word(MDL_EFFECTS_KEY_COUNT, &keys);
    r.Word(MDL_EFFECTS_TEXTURE_COUNT, &textures);
    r.Word(MDL_EFFECTS_COLOUR_COUNT, &colours);
    const bool fileIds = flags & MDL_EFFECTS_FLAG_FILE_IDS;
    uint32_t keyTable, textureTable;
    // With file ids the key table holds plain numbers, so only its room is checked; otherwise each
    // word must lead to a terminated name. The texture table below follows the same rule.
    if (!r.Target(MDL_EFFECTS_KEYS, 4ull * keys, &keyTable) ||
        (!fileIds && !r.WideNames(keyTable, keys)))
        return false;
    if (!r.Target(MDL_EFFECTS_TEXTURES, 4ull * textures, &textureTable) ||
        (!fileIds && !r.WideNames(textureTable, textures)))
        return false;
    // Colours are plain words and lead nowhere, so room for them is enough.
    if (!r.Target(MDL_EFFECTS_COLOURS, 4ull * colours, &at))
        return false;
    return ValidEffects(r, effects, keys, fileIds);
}

// Leaves a copy of the file in the buffer, even when the check fails; the caller has to drop it
// then.
bool ModelEffectsFileLoad(const char16_t* path, std::vector<uint8_t>* buffer) {
    buffer->clear();
    HFile file = FileOpen(path, EFFECTS_OPEN_FLAGS, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    // If the lock fails the buffer stays empty, and the length test in ModelEffectsValidate turns
    // that into a failure. The copy is made before the unlock because the data is not used after
    // it.
    if (const uint8_t* data = FileLock(file, &bytes)) {
        buffer->assign(data, data + bytes);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return ModelEffectsValidate(buffer->data(), uint32_t(buffer->size()));
}

// Needs bytes that have passed ModelEffectsValidate, since it follows offsets unchecked, and must
// run once per load because converted values would be converted again. When it answers false the
// bytes have already been changed and are of no further use.
bool ModelEffectsConvert(std::vector<uint8_t>* bytes) {
    uint8_t* data = bytes->data();
    // Arrays may lie anywhere, even over the offsets that lead to them: every word to convert
    // is found before any is written, each once, and the result is checked again.
    std::set<uint32_t> ops, states;
    const uint32_t effects = LoadU32(data + MDL_EFFECTS_COUNT);
    const uint32_t records =
        uint32_t(MDL_EFFECTS_RECORDS + int32_t(LoadU32(data + MDL_EFFECTS_RECORDS)));
    for (uint32_t e = 0; e < effects; ++e) {
        const uint32_t field = records + 4 * e;
        const uint32_t record = uint32_t(int64_t(field) + int32_t(LoadU32(data + field)));
        const uint32_t layers = LoadU32(data + record + 4);
        auto array = [&](MdlEffectArray a) {
            const uint32_t f = record + 8 + 4 * uint32_t(a);
            return uint32_t(int64_t(f) + int32_t(LoadU32(data + f)));
        };
        for (uint32_t i = 0; i < layers; ++i) {
            // Two effects may share an array. The set keeps each position once, so a shared
            // operation 1 becomes 3 and is not then taken for a 3 and made 5.
            ops.insert(array(MdlEffectArray::BlendOp) + 4 * i);
            states.insert(array(MdlEffectArray::StateFlags) + 4 * i);
        }
    }
    for (uint32_t at : ops) {
        const uint32_t op = LoadU32(data + at);
        // Operations past the end of the list become 0 and do not reject the file.
        StoreU32(data + at, op < std::size(BLEND_OPS) ? BLEND_OPS[op] : 0);
    }
    for (uint32_t at : states)
        StoreU32(data + at, ModelConvertTextureFlags(LoadU32(data + at)));
    return ModelEffectsValidate(data, uint32_t(bytes->size()));
}

// A binary search that needs the ids in ascending order. With ids 10, 20, 30, a search for 20 ends
// at index 1; one for 25 ends at index 2, where 30 does not match, so the answer is false. The
// output is not touched when nothing is found.
bool ModelEffectFind(const ModelEffectTable& table, uint32_t effectId, ModelEffectLayers* out) {
    if (!table.loaded)
        return false;
    const uint8_t* data = table.bytes.data();
    const uint32_t effects = LoadU32(data + MDL_EFFECTS_COUNT);
    const uint32_t ids = uint32_t(MDL_EFFECTS_IDS + int32_t(LoadU32(data + MDL_EFFECTS_IDS)));
    uint32_t lo = 0, hi = effects;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (LoadU32(data + ids + 4 * mid) < effectId)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == effects || LoadU32(data + ids + 4 * lo) != effectId)
        return false;
    // The same index selects the effect's row in ModelEffectBinaryGet.
    out->index = lo;
    const uint32_t records =
        uint32_t(MDL_EFFECTS_RECORDS + int32_t(LoadU32(data + MDL_EFFECTS_RECORDS)));
    const uint32_t field = records + 4 * lo;
    const uint32_t record = uint32_t(int64_t(field) + int32_t(LoadU32(data + field)));
    out->flags = LoadU32(data + record);
    out->layerCount = LoadU32(data + record + 4);
    for (uint32_t a = 0; a < MDL_EFFECT_ARRAYS; ++a) {
        const uint32_t f = record + 8 + 4 * a;
        // Stored as positions from the start of the buffer, so ModelEffectLayerValue only has to
        // add the layer.
        out->array[a] = uint32_t(int64_t(f) + int32_t(LoadU32(data + f)));
    }
    return true;
}

// The effect must come from this same table and the layer must be below its layerCount; neither is
// checked here.
uint32_t ModelEffectLayerValue(const ModelEffectTable& table, const ModelEffectLayers& effect,
                               MdlEffectArray array, uint32_t layer) {
    return LoadU32(table.bytes.data() + effect.array[uint32_t(array)] + 4 * layer);
}

// Whatever the table held is released first, so a failed load leaves it empty and not with its
// former contents. A texture that cannot be loaded does not make the call fail.
bool ModelEffectsInitialize(ModelEffectTable* table, const char16_t* path) {
    ModelEffectsClear(table);
    if (!ModelEffectsFileLoad(path, &table->bytes)) {
        LogMsgA(2, "ModelEffectsInitialize() failed on file '%S'", ModelNameForLog(path).c_str());
        table->bytes.clear();
        return false;
    }
    if (!ModelEffectsConvert(&table->bytes)) {
        LogMsgA(2, "ModelEffectsInitialize() failed on file '%S'", ModelNameForLog(path).c_str());
        table->bytes.clear();
        return false;
    }
    // Set only after both checks have passed, because the lookups take this flag as proof that
    // offsets can be followed.
    table->loaded = true;
    const uint8_t* data = table->bytes.data();
    const bool fileIds = LoadU32(data + MDL_EFFECTS_FLAGS) & MDL_EFFECTS_FLAG_FILE_IDS;
    const uint32_t textures = LoadU32(data + MDL_EFFECTS_TEXTURE_COUNT);
    const uint32_t textureTable =
        uint32_t(MDL_EFFECTS_TEXTURES + int32_t(LoadU32(data + MDL_EFFECTS_TEXTURES)));
    for (uint32_t i = 0; i < textures; ++i)
        table->textures.push_back(EffectTexture(data, textureTable, i, fileIds));
    const uint32_t colours = LoadU32(data + MDL_EFFECTS_COLOUR_COUNT);
    const uint32_t colourTable =
        uint32_t(MDL_EFFECTS_COLOURS + int32_t(LoadU32(data + MDL_EFFECTS_COLOURS)));
    for (uint32_t i = 0; i < colours; ++i)
        table->colourTextures.push_back(GrTextureCreateColor(LoadU32(data + colourTable + 4 * i)));
    return true;
}

// Handles are closed before the lists are emptied, as the lists are where the table keeps them. A
// table that is already empty passes through unchanged, so this can be called at any time.
void ModelEffectsClear(ModelEffectTable* table) {
    for (HandleRec* texture : table->textures)
        HandleCloseIfOpen(texture);
    for (HandleRec* texture : table->colourTextures)
        HandleCloseIfOpen(texture);
    table->textures.clear();
    table->colourTextures.clear();
    table->bytes.clear();
    table->loaded = false;
}

namespace {

// The unchecked partner of the reader's Target: use it only on fields that validation has
// followed.
uint32_t Follow(const uint8_t* data, uint32_t field) {
    return uint32_t(int64_t(field) + int32_t(LoadU32(data + field)));
}

// Folds A to Z alone; accented and other letters must match exactly.
char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The key table's order: without case first, then exactly.
int CompareKey(const uint8_t* data, uint32_t at, const std::u16string& key) {
    // Remembers the first difference in case, which counts only if the strings are otherwise
    // equal. "Model" sorts before "model" because M has the lower code, but "model" still sorts
    // before "Modem" because l comes before m.
    int exact = 0;
    for (size_t i = 0;; ++i, at += 2) {
        // The key reads as 0 past its end, so the shorter of two names with a common start sorts
        // first, and equal names reach their end in the same round.
        const char16_t a = char16_t(LoadU16(data + at)), b = i < key.size() ? key[i] : 0;
        if (Fold(a) != Fold(b))
            return Fold(a) < Fold(b) ? -1 : 1;
        if (!exact && a != b)
            exact = a < b ? -1 : 1;
        if (!a)
            return exact;
    }
}

// The comparer gets the position of the table's field, not the key itself, so it can follow the
// field as an offset or read it as an id. It answers negative when the table's key sorts before
// the wanted one, and the table must be sorted in that same order.
template <typename Compare> int32_t FindKey(const ModelEffectTable& table, Compare compare) {
    if (!table.loaded)
        return -1;
    const uint8_t* data = table.bytes.data();
    const uint32_t keys = LoadU32(data + MDL_EFFECTS_KEY_COUNT);
    const uint32_t keyTable = Follow(data, MDL_EFFECTS_KEYS);
    uint32_t lo = 0, hi = keys;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const int c = compare(data, keyTable + 4 * mid);
        if (!c)
            return int32_t(mid);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

} // namespace

// An unloaded table answers false here, so callers go on to FindKey, which has its own test and
// answers -1.
bool ModelEffectsFileIds(const ModelEffectTable& table) {
    return table.loaded &&
           (LoadU32(table.bytes.data() + MDL_EFFECTS_FLAGS) & MDL_EFFECTS_FLAG_FILE_IDS);
}

int32_t ModelEffectBinaryKeyFind(const ModelEffectTable& table, const std::u16string& path) {
    // In a table of file ids the words are not offsets, and following them as names would read
    // from arbitrary positions.
    if (ModelEffectsFileIds(table))
        return -1;
    return FindKey(table, [&](const uint8_t* data, uint32_t field) {
        return CompareKey(data, Follow(data, field), path);
    });
}

int32_t ModelEffectBinaryKeyFindId(const ModelEffectTable& table, uint32_t fileId) {
    if (!ModelEffectsFileIds(table))
        return -1;
    return FindKey(table, [&](const uint8_t* data, uint32_t field) {
        const uint32_t id = LoadU32(data + field);
        // Compared and not subtracted, because the difference of two unsigned ids can lose its
        // sign: 0xFFFFFFFF less 1 would look negative.
        return id == fileId ? 0 : id < fileId ? -1 : 1;
    });
}

// Needs a loaded table, an index from ModelEffectFind and a key that one of the key lookups found;
// a key of -1 must be caught before. False means the effect has no binary under this key.
bool ModelEffectBinaryGet(const ModelEffectTable& table, uint32_t effectIndex, uint32_t key,
                          ModelEffectBinary* out) {
    const uint8_t* data = table.bytes.data();
    // One offset leads to the list of rows and a second to this effect's row, in which the entries
    // lie one after another, so key 2 starts two entry sizes in.
    const uint32_t entry = Follow(data, Follow(data, MDL_EFFECTS_BINARY) + 4 * effectIndex) +
                           MDL_EFFECT_BINARY_ENTRY_BYTES * key;
    *out = {};
    if (ModelEffectsFileIds(table)) {
        out->fileId = LoadU32(data + entry);
        if (!out->fileId)
            return false;
    } else {
        for (uint32_t at = Follow(data, entry); data[at]; ++at)
            out->name += char(data[at]);
        if (out->name.empty())
            return false;
    }
    out->textureCount = LoadU32(data + entry + 4);
    // The kinds and values of the textures run in parallel and share textureCount, as the three
    // constant arrays below share constantCount. All are positions to be read through
    // ModelEffectArrayValue.
    out->textureKinds = Follow(data, entry + 8);
    out->textureValues = Follow(data, entry + 12);
    out->constantCount = LoadU32(data + entry + 16);
    out->constantNames = Follow(data, entry + 20);
    out->constantKinds = Follow(data, entry + 24);
    out->constantValues = Follow(data, entry + 28);
    return true;
}

// The array is a position taken from ModelEffectBinary, and i must be below the count stored
// beside it.
uint32_t ModelEffectArrayValue(const ModelEffectTable& table, uint32_t array, uint32_t i) {
    return LoadU32(table.bytes.data() + array + 4 * i);
}

// The index must come from the names array of a constant whose kind is MDL_EFFECT_CONSTANT_NAMED,
// as only those indexes were checked at load.
std::string ModelEffectConstantName(const ModelEffectTable& table, uint32_t index) {
    const uint8_t* data = table.bytes.data();
    std::string name;
    for (uint32_t at = Follow(data, Follow(data, MDL_EFFECTS_CONSTANT_NAMES) + 4 * index); data[at];
         ++at)
        name += char(data[at]);
    return name;
}

void ModelEffectConstantValue(const ModelEffectTable& table, uint32_t index, float out[4]) {
    const uint8_t* data = table.bytes.data();
    // For a named constant the word in the values array is this index and not the value itself.
    // Only the first four floats of the entry are read, whatever its size.
    const uint32_t at =
        Follow(data, MDL_EFFECTS_CONSTANT_VALUES) + MDL_EFFECT_CONSTANT_VALUE_BYTES * index;
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = LoadF32(data + at + 4 * i);
}

// Takes 1 for the table loaded by file id and 2 for the one loaded by path; 0 is not a valid
// number. The reference stays good across loads, but positions and handles read through it do not.
const ModelEffectTable& ModelEffectsTable(uint32_t index) {
    return s_tables[index - 1];
}

// Both tables are emptied even when neither source can be used. An id of 0 or above the maximum,
// or a null path, just leaves its table empty.
bool ModelEffectsLoad(uint32_t fileId, const char16_t* path) {
    ModelEffectsClearAll();
    bool loaded = false;
    if (fileId && fileId <= FILE_ID_MAX) {
        char16_t idPath[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, idPath);
        loaded |= ModelEffectsInitialize(&s_tables[0], idPath);
    }
    // The second load runs whether or not the first worked, and the answer is true if either table
    // was filled.
    if (path)
        loaded |= ModelEffectsInitialize(&s_tables[1], path);
    return loaded;
}

void ModelEffectsClearAll() {
    for (ModelEffectTable& table : s_tables)
        ModelEffectsClear(&table);
}
