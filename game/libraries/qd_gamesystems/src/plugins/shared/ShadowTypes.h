#pragma once
// The shadow types of render seeds (0 to 5) and the model managers' shadow types they select. The
// managers number their enumerations differently, so the choice goes by enumerator name.
#include "platform/types.h"

enum : u32 {
    kSeedShadowNone = 0,
    kSeedShadowBlob = 1,
    kSeedShadowProjected = 2,
    kSeedShadowQuickBlob = 3,   // placed by a ray cast to the ground
    kSeedShadowSquare = 4,
    kSeedShadowQuickSquare = 5,  // placed by a ray cast to the ground (static models only)
};

// ShadowEnum is a manager's shadow enumeration; any value not listed selects no shadow.
template <typename ShadowEnum>
constexpr ShadowEnum GetModelManagerShadowType(u32 seedType) {
    switch (seedType) {
        case kSeedShadowBlob: return ShadowEnum::eBLOB;
        case kSeedShadowProjected: return ShadowEnum::ePROJECTED;
        case kSeedShadowQuickBlob: return ShadowEnum::eQBLOB;
        case kSeedShadowSquare: return ShadowEnum::eSQUARE;
        case kSeedShadowQuickSquare: return ShadowEnum::eQSQUARE;
        default: return ShadowEnum::eNOSHADOW;
    }
}
