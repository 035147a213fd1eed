// Preloading and cluster information. A preload opens a model file's expanded stream early
// and, once the stream holds data, makes a hidden instance so the file's records stay cached
// until the model is shown. At most 32 records are kept, least recently asked dropped first;
// a record still waiting for its data is never dropped. Cluster information hands the world
// map one shared geoset and one texture per small model file; it keeps nothing between calls.
#include <algorithm>
#include <list>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/path.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlpreload.h"

namespace {

constexpr uint32_t PRELOAD_RECORDS_MAX = 32;
constexpr uint32_t CLUSTER_TEXTURE_FLAGS = 2;
constexpr uint32_t CLUSTER_TEXTURE_FLAGS_ALLOWED = 0x40000;
constexpr uint32_t CLUSTER_COORD_SOURCE = 7;
constexpr uint32_t CLUSTER_FLAG_FILE_1000 = 0x1;
constexpr uint32_t CLUSTER_FLAG_FORMAT = 0x2;
constexpr uint32_t CLUSTER_FORMAT_BITS = 0x300; // vertex format bits 8 and 9
constexpr uint32_t MATERIAL_DISABLE_CULLING = 0x80;

struct PreloadRec {
    uint32_t fileId = 0;
    HFile file = nullptr;
    HModel model = nullptr;
    bool pending = true;
};

std::list<PreloadRec> s_recent; // head: least recently asked

std::list<PreloadRec>::iterator Find(uint32_t id) {
    return std::find_if(s_recent.begin(), s_recent.end(),
                        [id](const PreloadRec& r) { return r.fileId == id; });
}

void Check(PreloadRec* rec) {
    if (!FileGetSize(rec->file))
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(rec->fileId, path);
    const float origin[3] = {0, 0, 0};
    rec->model = ModelCreateFromFile(path, origin);
    rec->pending = false;
    HandleClose(rec->file);
    rec->file = nullptr;
}

void Destroy(std::list<PreloadRec>::iterator it) {
    if (it->file)
        HandleClose(it->file);
    if (it->model)
        ModelClose(it->model);
    s_recent.erase(it);
}

} // namespace

bool ModelPreload(const char16_t* fileName) {
    const uint32_t id = ExtractArchiveFileId(fileName);
    if (!id)
        return true;
    auto it = Find(id);
    if (it != s_recent.end()) {
        if (!it->model)
            Check(&*it);
        s_recent.splice(s_recent.end(), s_recent, it);
        return it->model != nullptr;
    }
    if (ModelFileIsCached(MODEL_RECORD_GEOMETRY, fileName) ||
        !FileIdStreamExists(nullptr, id, MDL_STREAM_EXPANDED))
        return true;
    HFile file = FileOpenIdStream(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    if (!file)
        return true; // the model expands its file when it is made
    PreloadRec rec;
    rec.fileId = id;
    rec.file = file;
    s_recent.push_back(rec);
    Check(&s_recent.back());
    return s_recent.back().model != nullptr;
}

void ModelPreloadPoll() {
    for (PreloadRec& rec : s_recent)
        if (rec.pending)
            Check(&rec);
    for (auto it = s_recent.begin(); s_recent.size() > PRELOAD_RECORDS_MAX && it != s_recent.end();)
        if (it->pending)
            ++it;
        else
            Destroy(it++);
}

void ModelPreloadShutdown() {
    while (!s_recent.empty())
        Destroy(s_recent.begin());
}

uint32_t ModelPreloadCount() {
    return uint32_t(s_recent.size());
}

bool ModelPreloadIsHeld(uint32_t fileId) {
    return Find(fileId) != s_recent.end();
}

namespace {

// The texture a cluster file draws with, split into folder and file name.
struct ClusterTexture {
    std::u16string dir, name;
};

bool SameText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && StrCmpI(a.c_str(), b.c_str()) == 0;
}

// The first texture name, its folder the model's when it is relative; false when it has none
// or leaves the model's folder.
bool TextureOf(const ModelGeometryFile* geo, ClusterTexture* out) {
    if (geo->m_texNames.empty() || geo->m_texNames[0].empty())
        return false;
    const std::u16string& texture = geo->m_texNames[0];
    const std::u16string path = ModelContentPath(geo->m_name.c_str(), texture);
    if (path.empty())
        return false;
    const size_t cut = path.find_last_of(u"\\/");
    out->dir = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
    out->name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    return true;
}

// The rules a cluster file keeps: one geoset, one material, no blend bytes; a layered
// material with no flag but culling off, its first texture plain and placed by source 7.
bool ClusterRulesHold(const ModelGeometry& g) {
    if (g.m_geoHdrs.size() != 1 || g.m_materials.size() + g.m_binaryMaterials.size() != 1 ||
        g.m_blendFlag)
        return false;
    if (g.m_materials.empty())
        return true;
    const ModelMaterialRec& m = g.m_materials[0];
    if ((m.flags & ~MATERIAL_DISABLE_CULLING) || !m.textureCount)
        return false;
    const ModelTextureRec& t = g.m_textures[m.firstTexture];
    return !(t.flags & ~CLUSTER_TEXTURE_FLAGS_ALLOWED) && t.coordSource == CLUSTER_COORD_SOURCE;
}

ModelGeometryFile* LoadGeometry(const char16_t* name) {
    HFile file = ModelFileOpen(name, FILE_OPEN_READ);
    if (!file)
        return nullptr;
    HandleClose(file);
    ModelGeometryFile* geo = nullptr;
    ModelFileLoad(name, &geo, nullptr, nullptr);
    if (!geo)
        return nullptr;
    ModelRecordAddRef(geo);
    if (!ModelComponentCount(geo->m_geo)) {
        ModelRecordRelease(geo, true);
        return nullptr;
    }
    return geo;
}

void ClusterFile(ModelGeometryFile* geo, const char16_t* name, HGrGeoset* geoset,
                 std::vector<ClusterTexture>* table, uint32_t* textureIndex, HGrTexture* textures,
                 uint32_t* flags) {
    *textureIndex = 0;
    const ModelGeometry& g = geo->m_geo;
    if (!ClusterRulesHold(g) || !ModelMakeGeosetLevels(geo)) {
        LogMsgA(2, "Model: GetClusterInfo failed on '%S' %s", ModelNameForLog(name).c_str(),
                "(undefined)");
        return;
    }
    if (!g.m_materials.empty() && !(g.m_materials[0].flags & MATERIAL_DISABLE_CULLING))
        LogMsgA(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING",
                ModelNameForLog(name).c_str());
    *geoset = HandleDuplicate(geo->m_geosets[0]);
    ClusterTexture texture;
    if (TextureOf(geo, &texture)) {
        auto same = [&](const ClusterTexture& t) {
            return SameText(t.name, texture.name) && SameText(t.dir, texture.dir);
        };
        auto found = std::find_if(table->begin(), table->end(), same);
        *textureIndex = uint32_t(found - table->begin());
        if (found == table->end()) {
            table->push_back(texture);
            textures[*textureIndex] = GrTextureCreateFromFile((texture.dir + texture.name).c_str(),
                                                              CLUSTER_TEXTURE_FLAGS);
        }
    }
    if (g.m_flags & MODEL_GEOMETRY_FLAG_FILE_1000)
        *flags |= CLUSTER_FLAG_FILE_1000;
    if (g.m_geoHdrs[0].format & CLUSTER_FORMAT_BITS)
        *flags |= CLUSTER_FLAG_FORMAT;
}

} // namespace

void ModelGetClusterInfo(uint32_t count, const char16_t* const* names, HGrGeoset* geosets,
                         uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags) {
    ASSERT(names && geosets && textureCount && textureIndices && textures && clusterFlags);
    std::vector<ModelGeometryFile*> loaded(count);
    for (uint32_t i = 0; i < count; ++i)
        loaded[i] = LoadGeometry(names[i]);
    std::vector<ClusterTexture> table;
    for (uint32_t i = 0; i < count; ++i) {
        if (!loaded[i]) {
            geosets[i] = nullptr;
            textureIndices[i] = 0;
            continue;
        }
        ClusterFile(loaded[i], names[i], &geosets[i], &table, &textureIndices[i], textures,
                    &clusterFlags[i]);
    }
    *textureCount = uint32_t(table.size());
    for (uint32_t i = *textureCount; i < count; ++i)
        textures[i] = nullptr;
    for (ModelGeometryFile* geo : loaded)
        if (geo)
            ModelRecordRelease(geo, true);
}
