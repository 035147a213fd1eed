// The icon texture cache the skill images share: one texture per archive file id, counted by
// its holders and kept in use order. Released icons stay cached (a window reopened, a map
// changed, the same icons come back at once); only a trim evicts them, least recently used
// first, and never one still held. It never owns a holder's duplicated handle.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "base/rtl/handle.h"

namespace Controls {

// How the cache makes and drops textures: the graphics core's by default, a counting one in
// the tests.
struct TextureCacheLoader {
    HandleRec* (*load)(uint32_t fileId,
                       const uint32_t* conversion); // {format, width, height} or null
    void (*close)(HandleRec* texture);
    HandleRec* (*duplicate)(HandleRec* texture);
};

class TextureCache {
public:
    explicit TextureCache(const TextureCacheLoader* loader = nullptr); // null: the graphics core
    ~TextureCache();                                                   // nothing may be held
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // clang-format off
    void     Acquire(uint32_t fileId, HandleRec** texture);   // loads when absent; texture may be null
    void     Get(uint32_t fileId, HandleRec** texture);       // the file must be held
    void     Release(uint32_t fileId);                        // it stays cached
    void     FindOrLoad(uint32_t fileId);                     // cached, not held
    void     Trim(uint32_t keep);                             // unheld records, oldest first
    void     SetConversion(uint32_t format, uint32_t width, uint32_t height); // format 0: none
    uint32_t GetCount() const;
    uint32_t GetReferences(uint32_t fileId) const;            // 0 also when not cached
    bool     IsCached(uint32_t fileId) const;
    // clang-format on

private:
    struct Record {
        uint32_t fileId;
        HandleRec* texture;
        uint32_t referenceCount;
    };
    using UseList = std::list<Record>;

    UseList::iterator Find(uint32_t fileId);
    UseList::iterator Load(uint32_t fileId);
    void Touch(UseList::iterator record);

    const TextureCacheLoader* m_loader;
    UseList m_useOrder; // least recently used first
    std::unordered_map<uint32_t, UseList::iterator> m_textureTable;
    uint32_t m_conversion[3] = {};
};

} // namespace Controls
