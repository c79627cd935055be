#pragma once
// The entity script layer's static operations on entities named by references, as far as the pointer
// module and the script references ask them. Operations that act through plugins not built yet (render,
// effects, physics, state manager, character AI) change nothing; each records its value on the
// reference the way the script layer does when the entity is not loaded.
#include "Maths/cTime.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class cHybridScriptBase {
public:
    // No scripted cutscene is ever queued in this system.
    static bool IsCutsceneQueueEmpty() { return true; }

    // Switches the entity on or off when it exists; records the value always.
    static void SetOn(HybridRef& ref, bool on);
    static void SetDontSleep(HybridRef& ref, bool dontSleep);
    static void SetClimbable(HybridRef& ref, bool climbable);

    static void SetStatic(HybridRef& ref, bool value) { Record(ref, HybridRef::ePF_Static, value); }
    static void SetTargetableForSpells(HybridRef& ref, bool value) { Record(ref, HybridRef::ePF_Targetable, value); }
    static void SetBrisaEffectOn(HybridRef& ref, bool value) { Record(ref, HybridRef::ePF_EffectOn, value); }
    static void SetHidden(HybridRef& ref, bool value) { Record(ref, HybridRef::ePF_Hidden, value); }
    static void SetUseMissionSpamSpeech(HybridRef& ref, bool value) { Record(ref, HybridRef::ePF_UsesMissionSpam, value); }
    static void SetUseMissionSpamSpeechInAllAIStates(HybridRef& ref, bool value) {
        Record(ref, HybridRef::ePF_UsesMissionSpamInAllAIStates, value);
    }
    static void SetCanNagWithoutLineOfSight(HybridRef& ref, bool value) {
        Record(ref, HybridRef::ePF_CanNagWithoutLineOfSight, value);
    }
    static void SetGroperState(HybridRef& ref, s32 value) { ref.SetGroperState(value); }
    static void SetLoftaHeight(HybridRef& ref, f32 height) { ref.SetLoftaHeight(height); }
    static void ResetIntoState(HybridRef& ref, s32 state, const cTime&) { ref.SetState(state); }
    static void ResetAsBroken(HybridRef& ref) { ref.SetState(1); }
    static void SetMissionSpamFrequency(HybridRef& ref, f32 low, f32 high) { ref.SetMissionSpamFrequency(low, high); }

    // These do nothing in the script layer; the script references still call them when re-applying.
    static bool Enlist(HybridRef&) { return false; }
    static bool Delist(HybridRef&) { return false; }
    static void SetInteractable(HybridRef&, bool, bool) {}
    static void ResetAsFixed(HybridRef&) {}
    static void SetLineIdOverride(HybridRef&, s32, const char*) {}
    static void UnsetLineIdOverride(HybridRef&, s32) {}
    static void SetPortraitAnims(HybridRef&, const char*) {}
    static void SetGivesMissionId(HybridRef&, s32) {}
    static void SetGivesMission(HybridRef&, bool) {}
    static void SetCompletesMissionId(HybridRef&, s32) {}

    // Bit `flag + offset` of the global save flags (kept here until the global script exists).
    static bool GetSaveFlag(u32 flag, s32 offset);
    static void SetSaveFlag(u32 flag, bool value, s32 offset);
    // Tests only.
    static void ClearSaveFlagsForTests();

private:
    static void Record(HybridRef& ref, HybridRef::PropertyFlags flag, bool value) { ref.SetFlag(flag, value); }
};
