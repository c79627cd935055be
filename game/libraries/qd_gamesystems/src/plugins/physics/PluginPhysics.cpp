#include "plugins/physics/PluginPhysics.h"

constinit HybridPluginInfo gPluginPhysicsInfo("PluginPhysics", &PluginPhysics::mBaseID, PluginPhysics::kKind,
                                              sizeof(PluginPhysics), sizeof(HybridPluginSeed), nullptr, nullptr);

void PluginPhysics::GetObjectWorldAABB(cVector& min, cVector& max) const {
    const cVector origin = mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f);
    min = origin + mBodyMin;
    max = origin + mBodyMax;
}

void PluginPhysics::GetObjectSize(cVector& size, cVector& centre) const {
    const cVector origin = mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f);
    size = mBodyMax - mBodyMin;
    centre = origin + (mBodyMin + mBodyMax) * 0.5f;
    centre.w = 1.0f;
}

void PluginPhysics::TeleportWithInterpolation(const cMatrix& matrix, TeleportType, bool, bool) {
    if (mpHybrid != nullptr) {
        mpHybrid->mPosition = matrix;
    }
    ++mTeleportCount;
}

void PluginPhysics::TeleportWithCut(const cMatrix& matrix, TeleportType, bool) {
    if (mpHybrid != nullptr) {
        mpHybrid->mPosition = matrix;
    }
    ++mCutCount;
}
