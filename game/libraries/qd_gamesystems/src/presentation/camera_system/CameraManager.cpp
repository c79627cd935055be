#include "presentation/camera_system/CameraManager.h"

#include "character_hiding_manager/CharacterHidingManager.h"

void CameraManager::UpdateRendererCamera(const cVector& position) {
    m_CameraPosition = position;
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(position, false);
}
