/*
 * Keeps loaded textures in a list ordered by use, with a table from file id to list position for
 * quick lookup. Acquire and Release move a count on the record and do not close its texture; Trim
 * closes records whose count is zero, and the destructor closes the rest. List and table must
 * change together, since every lookup goes through the table. Textures are made, duplicated and
 * closed through the loader, so the cache itself knows nothing of graphics.
 */
#include "hv/ui/game/controls/gmctltexturecache.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grapi.h"

namespace Controls {

namespace {

constexpr uint32_t TEXTURE_FLAGS = 48;

HandleRec* LoadFromArchive(uint32_t fileId, const uint32_t* conversion) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdStreamToPath(fileId, 0, path);
    HandleRec* texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!conversion || !texture)
        return texture;
    // Devices short of texture memory keep every icon in one small compressed form.
    HandleRec* converted =
        GrTextureCreateEmpty(conversion[0], {conversion[1], conversion[2]}, 0, TEXTURE_FLAGS);
    // If the converted texture can't be made, the original serves in its own format.
    if (!converted)
        return texture;
    GrTextureCopy(converted, {0, 0}, texture, 0);
    // The copy has its own storage, so the original's handle is given up here and one handle is
    // returned either way.
    HandleClose(texture);
    return converted;
}

void CloseTexture(HandleRec* texture) {
    HandleCloseIfOpen(texture);
}

HandleRec* DuplicateTexture(HandleRec* texture) {
    return texture ? HandleDuplicate(texture) : nullptr;
}

const TextureCacheLoader GRAPHICS_LOADER = {LoadFromArchive, CloseTexture, DuplicateTexture};

} // namespace

TextureCache::TextureCache(const TextureCacheLoader* loader)
    : m_loader(loader ? loader : &GRAPHICS_LOADER) {
    m_textureTable.reserve(8);
}

TextureCache::~TextureCache() {
    // A count above zero here means that an Acquire has no matching Release.
    for (Record& record : m_useOrder) {
        ASSERTMSG(!record.referenceCount, "!imageRecord->GetReferenceCount()");
        m_loader->close(record.texture);
    }
}

TextureCache::UseList::iterator TextureCache::Find(uint32_t fileId) {
    const auto found = m_textureTable.find(fileId);
    return found == m_textureTable.end() ? m_useOrder.end() : found->second;
}

// Call only after Find has missed, or the list would get a second record for the id. A null
// texture is recorded too, so that file is not tried again while its record stays.
TextureCache::UseList::iterator TextureCache::Load(uint32_t fileId) {
    const uint32_t* conversion = m_conversion[0] ? m_conversion : nullptr;
    m_useOrder.push_back({fileId, m_loader->load(fileId, conversion), 0});
    const auto record = std::prev(m_useOrder.end());
    m_textureTable.emplace(fileId, record);
    return record;
}

void TextureCache::Touch(UseList::iterator record) {
    // Splicing moves the node without copying it, so the iterators held in the table stay valid.
    m_useOrder.splice(m_useOrder.end(), m_useOrder, record);
}

void TextureCache::Acquire(uint32_t fileId, HandleRec** texture) {
    auto record = Find(fileId);
    if (record == m_useOrder.end())
        record = Load(fileId);
    ++record->referenceCount;
    // Each caller gets a handle of its own, apart from the one the record keeps.
    if (texture)
        *texture = m_loader->duplicate(record->texture);
    Touch(record);
}

void TextureCache::Get(uint32_t fileId, HandleRec** texture) {
    const auto record = Find(fileId);
    ASSERTMSG(record != m_useOrder.end(), "textureRecord");
    ASSERTMSG(record->referenceCount, "textureRecord->GetReferenceCount()");
    *texture = m_loader->duplicate(record->texture);
    Touch(record);
}

// The use order stays as it is, so a record's age counts from its last Acquire or Get.
void TextureCache::Release(uint32_t fileId) {
    const auto record = Find(fileId);
    ASSERTMSG(record != m_useOrder.end(), "textureRecord");
    ASSERTMSG(record->referenceCount, "m_referenceCount");
    --record->referenceCount;
}

void TextureCache::FindOrLoad(uint32_t fileId) {
    if (Find(fileId) == m_useOrder.end())
        Load(fileId);
}

void TextureCache::Trim(uint32_t keep) {
    if (m_useOrder.size() <= keep)
        return;
    // Held records count towards the size but can't go, so the cache may stay above keep: with 5
    // records, 4 of them held, a trim to 2 removes one.
    size_t excess = m_useOrder.size() - keep;
    for (auto record = m_useOrder.begin(); record != m_useOrder.end() && excess;) {
        if (record->referenceCount) {
            ++record;
            continue;
        }
        m_loader->close(record->texture);
        // The table entry goes first, while the record can still give its file id.
        m_textureTable.erase(record->fileId);
        record = m_useOrder.erase(record);
        --excess;
    }
}

// Applies to later loads; textures already cached keep their form.
void TextureCache::SetConversion(uint32_t format, uint32_t width, uint32_t height) {
    m_conversion[0] = format;
    m_conversion[1] = width;
    m_conversion[2] = height;
}

uint32_t TextureCache::GetCount() const {
    return uint32_t(m_useOrder.size());
}

uint32_t TextureCache::GetReferences(uint32_t fileId) const {
    const auto found = m_textureTable.find(fileId);
    return found == m_textureTable.end() ? 0 : found->second->referenceCount;
}

bool TextureCache::IsCached(uint32_t fileId) const {
    return m_textureTable.count(fileId) != 0;
}

} // namespace Controls
