/*
 * Decides how actions are called out and which actions make up a turn. OnSuccess raises the level
 * and then derives the music intensity and the allowed call types from it; GetRequestType draws
 * among those types. The generators fill mActionsToRead in GenerateActionList, and GetNextAction
 * takes from its front. The random choices go through VimboRand, whose upper bound the callers
 * treat as exclusive.
 */
#include "Games/Vimbo/VimboIntensity.h"

#include "random_number_manager/RandomNumberManager.h"

s32 VimboRand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without a manager the choices become fixed: the first candidate, the minimum count and the
    // first type.
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

void VimboIntensityController::Reset() {
    mVoiceRequests = true;
    mColourRequests = false;
    mResponseRequests = false;
}

AudioRequestType VimboIntensityController::GetRequestType() {
    if (mForceRequestType != eRequestTypeMixed) {
        return mForceRequestType;
    }
    AudioRequestType candidates[eRequestTypeCount];
    s32 count = 0;
    if (mVoiceRequests) {
        candidates[count++] = eRequestTypeVoice;
    }
    if (mColourRequests) {
        candidates[count++] = eRequestTypeColour;
    }
    if (mResponseRequests) {
        candidates[count++] = eRequestTypeResponse;
    }
    if (count == 0) {
        return eRequestTypeVoice;
    }
    // The enabled types are packed at the front, so count is the exclusive bound. With voice and
    // response on, the array starts {voice, response} and the draw gives 0 or 1.
    return candidates[VimboRand(0, count)];
}

void VimboStandardIntensityProgression::Reset() {
    VimboIntensityController::Reset();
    mCurrentLevel = 0;
    mMusicIntensity = 0;
    mSucessesSoFar = 0;
}

void VimboStandardIntensityProgression::OnSuccess() {
    mSucessesSoFar += 1;
    // The threshold belongs to the level being left. With the standard widths level 5 comes after
    // 30 successes (5 x 6), level 6 after 40 and level 7 after 70.
    if (mSucessesSoFar < GetSuccessesPerLevel()) {
        return;
    }
    mCurrentLevel += 1;
    if (mCurrentLevel > GetMaxLevel() - 1) {
        mCurrentLevel = GetMaxLevel() - 1;
    }
    // Has to follow the level change, as does UpdateRequestMode, since both read mCurrentLevel.
    mMusicIntensity = GetExpectedMusicLevel();
    mSucessesSoFar = 0;
    UpdateRequestMode();
}

s32 VimboStandardIntensityProgression::GetExpectedMusicLevel() const {
    // The intensity is not monotonic: it drops from 3 to 2 at level 5, where response calls begin,
    // and reaches 4 from level 7.
    static constexpr s32 kIntensity[] = {0, 1, 1, 2, 3, 2, 3};
    return mCurrentLevel >= 0 && mCurrentLevel < 7 ? kIntensity[mCurrentLevel] : 4;
}

s32 VimboStandardIntensityProgression::GetSuccessesPerLevel() const {
    if (mCurrentLevel < 5) {
        return 6;
    }
    return mCurrentLevel == 5 ? 10 : 30;
}

void VimboStandardIntensityProgression::UpdateRequestMode() {
    mVoiceRequests = true;
    const bool colour = mCurrentLevel < 0 || mCurrentLevel >= 2;
    const bool response = mCurrentLevel < 0 || mCurrentLevel >= 5;
    mColourRequests = mColourRequests || colour;
    mResponseRequests = mResponseRequests || response;
}

s32 VimboGameshowProgression::GetExpectedMusicLevel() const {
    static constexpr s32 kIntensity[] = {0, 1, 2, 2, 3, 3, 4};
    return mCurrentLevel >= 0 && mCurrentLevel < 7 ? kIntensity[mCurrentLevel] : 4;
}

void ActionGenerator::AppendActions(const std::vector<ComponentType>& types, s32 minActions, s32 maxActions,
                                    bool justLast) {
    if (types.empty()) {
        return;
    }
    // The +1 makes maxActions reachable: 2 and 4 draw from 2, 3 and 4. Each type is then drawn
    // independently, so repeats can occur.
    const s32 n = VimboRand(minActions, maxActions + 1);
    const s32 count = static_cast<s32>(types.size());
    for (s32 i = 0; i < n; ++i) {
        mActionsToRead.push_back(justLast ? types.back() : types[static_cast<size_t>(VimboRand(0, count))]);
    }
}

void ActionGenerator::GenerateActionList(const std::vector<ComponentType>& types, s32 minActions, s32 maxActions,
                                         bool justLast) {
    mActionsToRead.clear();
    AppendActions(types, minActions, maxActions, justLast);
}

ActionGenerator::ComponentType ActionGenerator::GetNextAction() {
    if (mActionsToRead.empty()) {
        return VimboComponent::eCompTypeCount;
    }
    const ComponentType next = mActionsToRead.front();
    mActionsToRead.pop_front();
    return next;
}

void ActionGeneratorWatchMatch::ResetActionsToRead() {
    // Read actions go behind those still waiting. With A and B read and C unread the list becomes
    // C, A, B, so the chain keeps its order only when it was read to the end.
    for (ComponentType type : mActionsRead) {
        mActionsToRead.push_back(type);
    }
    mActionsRead.clear();
}

void ActionGeneratorWatchMatch::GenerateActionList(const std::vector<ComponentType>& types, s32 minActions,
                                                   s32 maxActions, bool justLast) {
    ResetActionsToRead();
    // Appends without clearing: after A and B were read, a call with both counts at 1 gives A, B
    // and one new type. An empty types list still replays the chain.
    AppendActions(types, minActions, maxActions, justLast);
}

ActionGenerator::ComponentType ActionGeneratorWatchMatch::GetNextAction() {
    if (mActionsToRead.empty()) {
        return VimboComponent::eCompTypeCount;
    }
    const ComponentType next = mActionsToRead.front();
    mActionsToRead.pop_front();
    // Recording the type here is what lets the next list replay it.
    mActionsRead.push_back(next);
    return next;
}

void ActionGeneratorRoundTrip::GenerateActionList(const std::vector<ComponentType>& types, s32, s32,
                                                  bool justLast) {
    mActionsToRead.clear();
    const s32 k = static_cast<s32>(types.size());
    std::vector<s32> order(static_cast<size_t>(k));
    for (s32 i = 0; i < k; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    for (s32 i = 1; i < k; ++i) {
        // The bound i + 1 lets an entry swap with itself and so stay in place. Indices are
        // shuffled, so a type listed twice also appears twice.
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(VimboRand(0, i + 1))]);
    }
    for (s32 i = 0; i < k; ++i) {
        mActionsToRead.push_back(justLast ? types.back() : types[static_cast<size_t>(order[static_cast<size_t>(i)])]);
    }
}
