/*
 * Keeps the level's camera triggers and drag resets in two intrusive doubly linked lists, and
 * passes on cut requests and the saved invert options. The links live in the entities themselves,
 * so an entity must be unregistered before it is destroyed, or the list keeps a dangling pointer.
 * The same small templates do the list work for both entity types.
 */
#include "presentation/game_camera_manager/GameCameraManager.h"

#include "hybrids/presentation/HybridGameCamera.h"
#include "hybrids/scripts/HybridScriptBase.h"

namespace {

// One doubly linked list through the entities' own links.
template <typename T>
void ClearList(T*& head) {
    // The head moves on before the links are cleared, since the entity's own m_pNext is the only
    // way to the rest of the list.
    while (T* entity = head) {
        head = entity->m_pNext;
        entity->m_pNext = nullptr;
        entity->m_pPrev = nullptr;
    }
}

template <typename T>
bool IsLinked(const T* head, const T* entity) {
    for (const T* at = head; at != nullptr; at = at->m_pNext) {
        if (at == entity) {
            return true;
        }
    }
    return false;
}

template <typename T>
void PushFront(T*& head, T* entity) {
    // Pushing a linked entity again would corrupt the list: with A at the head, A's m_pNext would
    // become A and every walk would loop for ever.
    if (entity == nullptr || IsLinked(head, entity)) {
        return;
    }
    entity->m_pPrev = nullptr;
    entity->m_pNext = head;
    if (head != nullptr) {
        head->m_pPrev = entity;
    }
    head = entity;
}

template <typename T>
void Unlink(T*& head, T* entity) {
    if (entity == nullptr) {
        return;
    }
    // An entity outside the list only has its links reset: its neighbours are not this list's.
    if (IsLinked(head, entity)) {
        // The head has no predecessor to patch, so the list pointer itself has to move to the next
        // entity.
        if (head == entity) {
            head = entity->m_pNext;
        }
        if (entity->m_pPrev != nullptr) {
            entity->m_pPrev->m_pNext = entity->m_pNext;
        }
        if (entity->m_pNext != nullptr) {
            entity->m_pNext->m_pPrev = entity->m_pPrev;
        }
    }
    entity->m_pNext = nullptr;
    entity->m_pPrev = nullptr;
}

}  // namespace

void GameCameraManager::Initialise() {
    ClearList(m_GameCameraTriggerList);
    ClearList(m_CameraDragResetList);
    m_DisableNextOtherCamInterpolate = false;
}

void GameCameraManager::RegisterGameCameraTrigger(cHybridGameCameraTrigger* trigger) { PushFront(m_GameCameraTriggerList, trigger); }

void GameCameraManager::RegisterCameraDragReset(cHybridCameraDragReset* reset) { PushFront(m_CameraDragResetList, reset); }

void GameCameraManager::UnregisterGameCameraTrigger(cHybridGameCameraTrigger* trigger) { Unlink(m_GameCameraTriggerList, trigger); }

void GameCameraManager::UnregisterCameraDragReset(cHybridCameraDragReset* reset) { Unlink(m_CameraDragResetList, reset); }

void GameCameraManager::RequestInstantCut() {
    if (m_pGameCamera != nullptr) {
        m_pGameCamera->ForceInstantCut();
    }
}

bool GameCameraManager::GetInvertX() {
    return cHybridScriptBase::GetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_CAMERA_CONTROLS_X_INVERTED, 0);
}

bool GameCameraManager::GetInvertY() {
    return cHybridScriptBase::GetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_CAMERA_CONTROLS_Y_INVERTED, 0);
}
