#pragma once
// The animation plugin's effect module: animation events start and stop particle effects at bones of
// the animated entity, in four slots. An effect that follows its bone is moved every step to the bone's
// world matrix as the render data channel holds it ("bonestack.bones.<bone>" on the entity's node);
// one that does not stays where it started. Effects run on the active timeline's game clock.
//  - A fifth effect at once is refused.
//  - Turning off stops the lowest slot with the same effect and bone; stopping without cleaning lets
//    the particles die out, and the slot is freed once the effect has ended.
//  - The event's scale goes to the effect's scaler before the effect exists, which does nothing: the
//    effect runs at the scale of its definition.
// Main thread only.
#include "Brisa/cBrisaInstance.h"
#include "platform/types.h"

class PluginAnimate;
class cVodezReader;

class PluginAnimateBrisaModule {
public:
    static constexpr s32 kSlots = 4;

    enum EffectStatus : u32 {
        EFFECT_UNUSED = 0,
        EFFECT_IN_USE = 1,
        EFFECT_DYING = 2,
        EFFECT_IN_USE_DONT_CLEAN = 3,  // released only by DeInit
    };

    void Init(PluginAnimate* parent);
    void DeInit();
    // Kind 0 starts the effect at the bone, 1 stops it at once, 2 lets it die out; others do nothing.
    void ReceiveBrisaEvent(const char* effectName, s32 kind, const char* boneName, bool attached, float scale);
    // The slot taken, or -1 when all four are busy.
    s32 CreateBrisaEffect(const char* effectName, const char* boneName, bool attached, float scale, bool inUse);
    void TurnBrisaEffectOn(s32 slot);
    void TurnBrisaEffectOff(const char* effectName, const char* boneName, bool clean);
    void InitialPlacement(s32 slot, const char* boneName);
    void CleanBrisaEffectSlot(s32 slot);
    void Update();

    cBrisaInstance m_BrisaEffects[kSlots];
    EffectStatus m_EffectStatus[kSlots] = {};
    bool m_IsEffectAttached[kSlots] = {true, true, true, true};
    u32 m_EffectNames[kSlots] = {};  // ELF hashes of the whole names
    u32 m_BoneNames[kSlots] = {};
    float m_EffectScales[kSlots] = {};  // the event's scale, handed to a scaler that does not exist yet
    cVodezReader* m_pVodezReaders[kSlots] = {};
    PluginAnimate* m_myParentPlugin = nullptr;

    // What the program's report counts: effects started and events refused for want of a slot.
    static inline u32 ms_EffectsStarted = 0;
    static inline u32 ms_EffectsRefused = 0;
};
