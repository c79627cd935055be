/*
 * Binds a prop to its matrix and hidden writers by giving both sides the same node and element
 * names.
 */
#include "plugins/shared/DynamicMesh.h"

void DynamicMesh::SetResource(const ResourceIdentifier& model, const char* node, s32 attachType) {
    RemoveResource();
    m_pModel = cModelPropManager::Create(model.m_Data, static_cast<eAttachType>(attachType));
    m_Locator.Create(node, DYNAMIC_MESH_LOCATOR_ELEMENT_NAME);
    cModelPropManager::SetLocator(m_pModel, node, DYNAMIC_MESH_LOCATOR_ELEMENT_NAME, VodezWriterTime());
    m_Hidden.Create(node, DYNAMIC_MESH_HIDDEN_ELEMENT_NAME);
    cModelPropManager::SetHidden(m_pModel, node, DYNAMIC_MESH_HIDDEN_ELEMENT_NAME, VodezWriterTime());
}

void DynamicMesh::RemoveResource() {
    cModelPropManager::Destroy(m_pModel);
    // Cleared so that a later call, such as the destructor's, does not destroy the prop twice.
    m_pModel = nullptr;
}
