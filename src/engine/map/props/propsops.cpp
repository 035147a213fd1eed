// The production table of model, texture and archive operations, and the table in force.
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "engine/map/props/propsmodel.h"
#include "engine/postproc/postprocapi.h"

namespace {

// The local starts as null, so a model call that writes nothing gives the caller null. A texture
// that does come back is the caller's to close.
HGrTexture GetBlit(HModel model, uint32_t slot) {
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(model, slot, &texture, nullptr);
    return texture;
}

void GetCylinder(HModel model, float* radius, float* top, float* bottom) {
    ModelGetBoundingCylinder(model, 0, radius, top, bottom);
}

bool TestRay(HandleRec* grModel, const float origin[3], const float direction[3], float* distance) {
    return GrModelTestRay(grModel, origin, direction, 0, distance, 0) != 0;
}

void Adjust(HGrTexture texture, const float v[5]) {
    GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
}

HGrTexture FromFile(const char16_t* name) {
    return GrTextureCreateFromFile(name, 0);
}

HGrTexture EnvTexture() {
    return PostProcGetRenderTarget(PROP_ENV_TARGET);
}

// True means only that the file opened. What the read yields is not looked at, so a file that
// appends no points or bounds still counts as a success.
bool ReadCollision(const char16_t* name, std::vector<ModelCollisionRecord>* points,
                   std::vector<ModelCollisionRecord>* bounds) {
    HandleRec* file = ModelFileOpenByName(name, nullptr);
    if (!file)
        return false;
    ModelFileReadInfo(file, nullptr, nullptr, points, bounds);
    HandleClose(file);
    return true;
}

bool ReadSolids(const char16_t* name, std::vector<uint32_t>* flags,
                std::vector<uint32_t>* planeCounts, std::vector<ModelCollisionRecord>* planes) {
    HandleRec* file = ModelFileOpenByName(name, nullptr);
    if (!file)
        return false;
    // The result waits in a local so that the handle is closed whether or not the solids could be
    // read.
    bool ok = ModelReadSolids(file, flags, planeCounts, planes);
    HandleClose(file);
    return ok;
}

bool FileIdMissing(uint32_t fileId) {
    return !FileIdStreamExists(nullptr, fileId, 0);
}

void SetTextureMode(HModel model, uint32_t mode) {
    ModelSetTextureMode(model, mode);
}

const uint32_t* VisLevel(uint32_t visType, uint32_t level) {
    return MapVisGetLevel(visType, level, nullptr);
}

// Entries match the fields of PropsModelOps by position, so a new operation must take the same
// place in both. Neighbours such as setOpacity and setDrawGroup share a signature; swapping them
// would still compile and call the wrong function.
const PropsModelOps s_production = {
    ModelCreate,
    HandleClose,
    HandleDuplicate,
    ModelDraw,
    ModelSetPosition,
    ModelSetScale,
    ModelSetOpacity,
    ModelSetDrawGroup,
    ModelPlaySequenceById,
    ModelSetImpostorDistance,
    GetBlit,
    ModelApplyBlitTexture,
    ModelSetBlitTexture,
    ModelSetOverlay,
    SetTextureMode,
    GetCylinder,
    ModelGetFileFlags,
    ModelTestLayers,
    ModelQueryLayerAltitude,
    TestRay,
    FromFile,
    Adjust,
    EnvTexture,
    MapGetCubeMap,
    ReadCollision,
    ReadSolids,
    FileIdMissing,
    VisLevel,
    ModelQueryGeometryCircle,
};

// Never null, because PropsSetModelOps puts the production table in place of null;
// PropsGetModelOps can therefore dereference it unchecked.
const PropsModelOps* s_ops = &s_production;

} // namespace

const PropsModelOps& PropsProductionOps() {
    return s_production;
}

const PropsModelOps& PropsGetModelOps() {
    return *s_ops;
}

// Only the pointer is kept, so the caller's table must outlive its time in force. A reference
// fetched earlier from PropsGetModelOps goes on naming the previous table.
void PropsSetModelOps(const PropsModelOps* ops) {
    s_ops = ops ? ops : &s_production;
}
