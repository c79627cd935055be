#pragma once
// Plugin kind 33: a character's behaviour. The behaviour itself is not built yet; the plugin keeps the
// settings scripts give it and its command state.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginCharacterAI : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_CHARACTER_AI;

    void SetUseMissionSpamSpeech(bool on) { mbUseMissionSpam = on; }
    void SetUseMissionSpamSpeechInAllAIStates(bool on) { mbUseMissionSpamInAllStates = on; }
    void SetCanNagWithoutLineOfSight(bool on) { mbCanNagWithoutLineOfSight = on; }
    // Milliseconds.
    void SetMissionSpamFrequency(s32 minimum, s32 maximum) {
        mMissionSpamMin = minimum;
        mMissionSpamMax = maximum;
    }
    s32 GetCurrentCommand() const { return mCurrentCommand; }
    s32 GetFinishedCommand() const { return mFinishedCommand; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // Set by animation events: a spell was cast; a fire event lit the character (true) or not.
    bool mSpellCastCCTEvent = false;
    bool mFlammableCCTEvent = false;
    bool mbUseMissionSpam = false;
    bool mbUseMissionSpamInAllStates = false;
    bool mbCanNagWithoutLineOfSight = false;
    s32 mMissionSpamMin = 0;
    s32 mMissionSpamMax = 0;
    s32 mCurrentCommand = -1;
    s32 mFinishedCommand = -1;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginCharacterAIInfo;
