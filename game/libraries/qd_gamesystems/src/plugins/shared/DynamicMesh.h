#pragma once
// The handle of a static model: one prop of the prop manager and the two render-data writers from
// which the prop reads its world matrix ("position") and its hidden word ("hidden") under its owner's
// node. Every call without a prop does nothing and answers a neutral value.
#include "Models/cModelPropManager.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "plugins/shared/VodezWriters.h"

inline constexpr const char* DYNAMIC_MESH_LOCATOR_ELEMENT_NAME = "position";
inline constexpr const char* DYNAMIC_MESH_HIDDEN_ELEMENT_NAME = "hidden";

class DynamicMesh {
public:
    DynamicMesh() = default;
    ~DynamicMesh() { RemoveResource(); }
    DynamicMesh(const DynamicMesh&) = delete;
    DynamicMesh& operator=(const DynamicMesh&) = delete;

    // A new prop of the model, reading its matrix and hidden word from node's two variables.
    void SetResource(const ResourceIdentifier& model, const char* node, s32 attachType);
    void RemoveResource();

    void SetWorldFrame(const cMatrix& matrix) { m_Locator.Update(matrix); }
    void SetHidden(bool hidden) { m_Hidden.Update(hidden ? 1u : 0u); }
    void SetTimeline(Morwel::Clocks::Timeline timeline) { cModelPropManager::SetTimeline(m_pModel, timeline); }
    void SetLightingType(s32 type) { cModelPropManager::SetLightingType(m_pModel, static_cast<eLightingType>(type)); }
    void SetLightSet(u32 set) { cModelPropManager::SetLightSet(m_pModel, set); }
    u32 GetLightSet() const { return cModelPropManager::GetLightSet(m_pModel); }
    void SetWorldIndex(u32 index) { cModelPropManager::SetWorldIndex(m_pModel, index); }
    void SetZCompare(bool enable, u32 method) { cModelPropManager::SetZCompare(m_pModel, enable, method); }
    void SetBaseLayer(const char* layer, s32 offset) { cModelPropManager::SetBaseLayer(m_pModel, layer, offset); }
    bool IsValid() const { return m_pModel != nullptr; }

    cModelProp* m_pModel = nullptr;
    VodezWriterMatrix m_Locator;
    VodezWriterU32NonInterpolate m_Hidden;
};
