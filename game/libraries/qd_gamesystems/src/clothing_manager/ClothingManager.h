#pragma once
// Puts uniforms on generic characters: holds the generic-clothing source and switches a character's
// base mesh, torso, sleeves and trimmings to a uniform chosen by the source. A character's skinned
// render plugin wears the base; its skinned subordinates 2, 3 and 4 the torso, sleeves and trimmings.
// Main thread only.
#include "ModuleSystem/iModule.h"
#include "clothing_manager/HybridGenericClothing.h"

class ClothingManager final : public iModule {
public:
    static constexpr u32 kBaseShadowMode = 2;
    static constexpr u32 kTorsoSubordinate = 2;
    static constexpr u32 kArmsSubordinate = 3;
    static constexpr u32 kTrimmingsSubordinate = 4;

    static ClothingManager* GetMe();

    const char* GetpModuleName() const override { return "ClothingManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int PostDeInit() override { return MODULE_DONE; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    int LoadUpdate(const cTime&) override { return MODULE_DONE; }

    void SetGenericClothingSource(cHybridGenericClothing* source) { m_pGenericClothingSource = source; }
    // With a source, a character and keepCurrent false: a new uniform, put on. Returns whether it was.
    bool UpdateUniform(Hybrid* character, bool keepCurrent, TimeOfDay::ETimeOfDay time, Gender::EGender gender,
                       const GenericUniformAttributes& force);
    // Puts the uniform on the character's render plugins; false without a source or a character.
    bool SwitchUniform(Hybrid* character, const GenericUniformResultSet& uniform);

    cHybridGenericClothing* m_pGenericClothingSource = nullptr;
    // For the run report, since Init: uniform requests for a character, and uniforms put on.
    u32 m_UniformRequests = 0;
    u32 m_UniformsGiven = 0;
};

extern ClothingManager gClothingManager;
