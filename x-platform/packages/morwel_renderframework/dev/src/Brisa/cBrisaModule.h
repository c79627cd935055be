#pragma once
// The effects module ("BrisaModule"). Until the effects runtime runs, PreInit brings up what exists of
// it: the small allocator (whose main page also serves the render data channel), the member-token and
// enumeration tables, the particle records' editing allocator and the geometry and post-processing
// plugins; PostDeInit takes all but the allocator down (the data channel shares it). The module keeps
// the particle collision query it is given; the movie player disables it while a full-screen movie plays.
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"

class cBrisaModule : public iModule {
public:
    // (user data, segment start, segment end, hit point out, hit normal out) -> hit.
    using CollisionCallBack = bool (*)(void*, const cVector&, const cVector&, cVector&, cVector&);

    const char* GetpModuleName() const override { return "BrisaModule"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    // Tests: forgets the runtime's pages and allocator, which live in heaps about to be rebuilt.
    void ResetForTests();

    // The small allocator's page sizes (bytes, header included).
    static constexpr u32 kSmallAllocMainSize = 0x10000;
    static constexpr u32 kSmallAllocGrowthSize = 0x1000;
    // An 8-bit filter tag: b in the high four bits, a in the low four.
    static constexpr u32 ConstructFilterTag(u8 a, u8 b) { return static_cast<u32>((b << 4) | (a & 15)) & 0xFF; }
    void RegisterCollisionCallBack(void* userData, CollisionCallBack callback) {
        mpCollisionUserData = userData;
        mpCollisionCallBack = callback;
    }

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    void* mpCollisionUserData = nullptr;
    CollisionCallBack mpCollisionCallBack = nullptr;

    static cBrisaModule mSingleton;
};
