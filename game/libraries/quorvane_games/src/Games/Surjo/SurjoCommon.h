#pragma once
// Helpers every part of the tweezers game uses on entities: showing, placing and fading models,
// switching and placing effects, choosing variants, and the game-show crowd's reactions. Each does
// nothing for a null entity or an entity without the plug-in it works on. Main thread only.
#include "Maths/cMatrix.h"
#include "platform/types.h"

class Hybrid;

enum SjCrowdReaction : u32 {
    CROWD_BIG_FAIL = 0,
    CROWD_BIG_SUCCESS = 1,
    CROWD_MINOR_FAIL = 2,
    CROWD_MINOR_SUCCESS = 3,
};

// Emotion codes the states pass on success and failure; they have no effect.
using SjAvatarEmotion = u32;

class SurjoCommon {
public:
    // The render and skinned-render plug-ins' hidden flags.
    static void SetModelVisible(Hybrid* entity, bool visible);
    static void SetModelPosition(Hybrid* entity, const cMatrix& transform);
    static bool EffectIsOn(Hybrid* entity);
    static void SetEffectOn(Hybrid* entity, bool on);
    // The effect's locator follows at once, so a moving effect keeps up with its emitter this frame.
    static void SetEffectPosition(Hybrid* entity, const cMatrix& transform);
    static void SetModelFadeState(Hybrid* entity, bool visible, bool immediate);
    static bool ModelIsFading(Hybrid* entity);
    // The entity's variant (groper value).
    static void SetGroperValue(Hybrid* entity, u32 value);
    static void PlayAllAvatarsEmotions(u32, SjAvatarEmotion, SjAvatarEmotion) {}
    // One of the reaction's two crowd sounds, drawn at random; heard only in a game-show round.
    static void PlayCrowdReaction(SjCrowdReaction reaction);
    // The minor reaction with probability `chance` (0 never, 1 always).
    static void PlayCrowdReactionMinorResult(bool success, f32 chance);
};
