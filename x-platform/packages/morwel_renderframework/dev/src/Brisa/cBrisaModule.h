#pragma once
// The effects module ("BrisaModule"). The effects runtime is not running yet: the module keeps the
// particle collision query it is given and takes no broadcast; the movie player disables it while a
// full-screen movie plays.
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"

class cBrisaModule : public iModule {
public:
    // (user data, segment start, segment end, hit point out, hit normal out) -> hit.
    using CollisionCallBack = bool (*)(void*, const cVector&, const cVector&, cVector&, cVector&);

    const char* GetpModuleName() const override { return "BrisaModule"; }
    // An 8-bit filter tag: b in the high four bits, a in the low four.
    static constexpr u32 ConstructFilterTag(u8 a, u8 b) { return static_cast<u32>((b << 4) | (a & 15)) & 0xFF; }
    void RegisterCollisionCallBack(void* userData, CollisionCallBack callback) {
        mpCollisionUserData = userData;
        mpCollisionCallBack = callback;
    }

    void* mpCollisionUserData = nullptr;
    CollisionCallBack mpCollisionCallBack = nullptr;

    static cBrisaModule mSingleton;
};
