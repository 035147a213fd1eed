// State the device keeps for drawing: render, sampler and stage states (any value is kept,
// as the original keeps it; the draw decides what it can draw), bindings, planes, material.
// Bindings hold no reference: a resource that goes unbinds itself, so the device never
// draws from freed memory and never keeps a resource (or itself) alive.
#include <cstring>

#include "platform/d3d9/d3d9int.h"

uint32_t CD3d9Device::SetRenderState(uint32_t state, uint32_t value) {
    ID3d9Trace("SetRenderState(%u, 0x%x)", state, value);
    if (state >= RENDER_STATES)
        return D3D9_ERR_INVALIDCALL;
    m_renderStates[state] = value;
    return D3D9_OK;
}

uint32_t CD3d9Device::GetRenderState(uint32_t state, uint32_t* value) {
    if (state >= RENDER_STATES || value == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *value = m_renderStates[state];
    return D3D9_OK;
}

uint32_t CD3d9Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    ID3d9Trace("SetSamplerState(%u, %u, 0x%x)", sampler, type, value);
    if (sampler >= SAMPLERS || type >= SAMPLER_STATES)
        return D3D9_ERR_INVALIDCALL;
    m_samplerStates[sampler][type] = value;
    return D3D9_OK;
}

uint32_t CD3d9Device::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) {
    if (sampler >= SAMPLERS || type >= SAMPLER_STATES || value == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *value = m_samplerStates[sampler][type];
    return D3D9_OK;
}

uint32_t CD3d9Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    ID3d9Trace("SetTextureStageState(%u, %u, 0x%x)", stage, type, value);
    if (stage >= D3D9_MAX_STAGES || type >= STAGE_STATES)
        return D3D9_ERR_INVALIDCALL;
    m_stageStates[stage][type] = value;
    return D3D9_OK;
}

uint32_t CD3d9Device::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
    if (stage >= D3D9_MAX_STAGES || type >= STAGE_STATES || value == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *value = m_stageStates[stage][type];
    return D3D9_OK;
}

uint32_t CD3d9Device::SetTexture(uint32_t sampler, CD3d9Texture* texture) {
    ID3d9Trace("SetTexture(%u, %p)", sampler, static_cast<void*>(texture));
    if (sampler >= SAMPLERS || (texture != nullptr && texture->Device() != this))
        return D3D9_ERR_INVALIDCALL;
    m_textures[sampler] = texture;
    return D3D9_OK;
}

uint32_t CD3d9Device::SetStreamSource(uint32_t stream, CD3d9Buffer* buffer, uint32_t offset,
                                      uint32_t stride) {
    ID3d9Trace("SetStreamSource(%u, %p, %u, %u)", stream, static_cast<void*>(buffer), offset,
               stride);
    if (stream != 0 || (buffer != nullptr && (buffer->Device() != this || buffer->IsIndex())))
        return D3D9_ERR_INVALIDCALL;
    m_stream = buffer;
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D9_OK;
}

uint32_t CD3d9Device::SetIndices(CD3d9Buffer* buffer) {
    ID3d9Trace("SetIndices(%p)", static_cast<void*>(buffer));
    if (buffer != nullptr && (buffer->Device() != this || !buffer->IsIndex()))
        return D3D9_ERR_INVALIDCALL;
    m_indices = buffer;
    return D3D9_OK;
}

uint32_t CD3d9Device::SetFVF(uint32_t fvf) {
    ID3d9Trace("SetFVF(0x%x)", fvf);
    m_fvf = fvf;
    return D3D9_OK;
}

uint32_t CD3d9Device::SetMaterial(const float material[17]) {
    if (material == nullptr)
        return D3D9_ERR_INVALIDCALL;
    memcpy(m_material, material, sizeof m_material);
    return D3D9_OK;
}

uint32_t CD3d9Device::SetClipPlane(uint32_t index, const float plane[4]) {
    if (index >= 6 || plane == nullptr)
        return D3D9_ERR_INVALIDCALL;
    memcpy(m_clipPlanes[index], plane, sizeof m_clipPlanes[index]);
    return D3D9_OK;
}
