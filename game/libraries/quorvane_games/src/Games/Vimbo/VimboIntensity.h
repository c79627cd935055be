#pragma once
// What the toy asks for: the intensity controllers count correct actions, raise the level, set the
// music intensity the sequencer moves to and say how each action is called out; the action generators
// produce the component types the device calls in one turn. Main thread only.
#include <deque>
#include <vector>

#include "Games/Vimbo/VimboComponent.h"
#include "platform/types.h"

enum AudioRequestType : s32 {
    eRequestTypeVoice = 0,
    eRequestTypeColour = 1,
    eRequestTypeResponse = 2,
    eRequestTypeCount = 3,
    eRequestTypeMixed = 3,
};

class VimboIntensityController {
public:
    virtual ~VimboIntensityController() = default;
    // Voice on, colour and response off.
    virtual void Reset();
    virtual s32 GetIntensity() const = 0;
    virtual s32 GetLevel() const = 0;
    // The forced type, or in mixed mode one of the types switched on, drawn uniformly (voice when none).
    virtual AudioRequestType GetRequestType();
    virtual void OnSuccess() = 0;
    virtual void OnFail() = 0;
    virtual s32 GetExpectedMusicLevel() const = 0;
    virtual s32 GetSuccessesPerLevel() const = 0;
    virtual s32 GetMaxLevel() const = 0;
    virtual void UpdateRequestMode() = 0;

    bool mVoiceRequests = true;
    bool mColourRequests = false;
    bool mResponseRequests = false;
    AudioRequestType mForceRequestType = eRequestTypeMixed;
};

class VimboStandardIntensityProgression : public VimboIntensityController {
public:
    static constexpr s32 kMaxLevel = 15;

    // Also level, intensity and success count to 0.
    void Reset() override;
    s32 GetIntensity() const override { return mMusicIntensity; }
    s32 GetLevel() const override { return mCurrentLevel; }
    // Counts a correct action; enough of them raise the level (at most 14).
    void OnSuccess() override;
    void OnFail() override {}
    s32 GetExpectedMusicLevel() const override;
    s32 GetSuccessesPerLevel() const override;
    s32 GetMaxLevel() const override { return kMaxLevel; }
    // Colour calls from level 2, response calls from level 5; a call type once on stays on.
    void UpdateRequestMode() override;

    s32 mCurrentLevel = 0;
    s32 mMusicIntensity = 0;
    s32 mSucessesSoFar = 0;
};

// The game-show rounds: three successes a level and their own music intensities.
class VimboGameshowProgression : public VimboStandardIntensityProgression {
public:
    s32 GetExpectedMusicLevel() const override;
    s32 GetSuccessesPerLevel() const override { return 3; }
};

class ActionGenerator {
public:
    using ComponentType = VimboComponent::ComponentType;

    virtual ~ActionGenerator() = default;
    // Empties the list, then appends n (drawn from minActions..maxActions) types drawn from types, or
    // with justLast n copies of its last entry. An empty types list appends nothing.
    virtual void GenerateActionList(const std::vector<ComponentType>& types, s32 minActions, s32 maxActions,
                                    bool justLast);
    // The next type, or eCompTypeCount when none is left.
    virtual ComponentType GetNextAction();
    s32 GetNumActionsRemaining() const { return static_cast<s32>(mActionsToRead.size()); }

    std::deque<ComponentType> mActionsToRead;
    std::deque<ComponentType> mActionsRead;

protected:
    void AppendActions(const std::vector<ComponentType>& types, s32 minActions, s32 maxActions, bool justLast);
};

// Memory chains: each new list replays the chain so far and adds to it.
class ActionGeneratorWatchMatch : public ActionGenerator {
public:
    void GenerateActionList(const std::vector<ComponentType>& types, s32 minActions, s32 maxActions,
                            bool justLast) override;
    ComponentType GetNextAction() override;
    // Puts every action read back at the end of the list, in order.
    void ResetActionsToRead();
};

// Every given type once, in a shuffled order; the counts are not used.
class ActionGeneratorRoundTrip : public ActionGenerator {
public:
    void GenerateActionList(const std::vector<ComponentType>& types, s32 minActions, s32 maxActions,
                            bool justLast) override;
};

// RandomNumberManager::Rand(lo, hi) of the critical stream; lo when no manager exists.
s32 VimboRand(s32 lo, s32 hi);
