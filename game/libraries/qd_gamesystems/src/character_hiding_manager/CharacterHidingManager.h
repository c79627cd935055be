#pragma once
// Keeps the camera from showing the inside of a character: each renderer-camera update hides the
// characters whose body holds the camera (at most three at once) and shows them again once the camera
// has left. Script hiding goes through SetCharacterHidden, which takes the character off this manager's
// list so that the manager never shows what script hid. Main thread only.
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"

struct CharacterHidingBoneAndRadius {
    u32 mBoneCacheIndex;
    float mRadiusSquared;
    float mHeightOffset;
};

class CharacterHidingManager {
public:
    static constexpr u32 kSlots = 3;
    static constexpr float kQueryRadius = 7.0f;
    static constexpr float kBoxGrowth = 0.2f;
    static constexpr float kNeckSegmentRadiusSquared = 0.11f;

    // Script's hide and show. True when the state changed, or (unless changeOnly) when the character
    // already was in that state, which this manager then leaves to script.
    bool SetCharacterHidden(Hybrid* character, bool hide, bool changeOnly);
    void UpdateCharacterIntersectionsWithCameraHiding(const cVector& cameraPosition, bool releaseAll);
    void RemoveHybridFromIntersectionList(const Hybrid* character);
    bool IsCameraInCharacter(const cVector& cameraPosition, Hybrid* character) const;

    // Tests only: every slot emptied.
    void ResetForTests();

    HybridRef m_IntersectList[kSlots];
};

extern const CharacterHidingBoneAndRadius kCharacterHidingBoneAndRadius[3];
extern CharacterHidingManager gCharacterHidingManager;
