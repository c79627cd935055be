#pragma once
// Badges: up to 31, each got or pending. Once the badge event stream "Events/Badges.str" is loaded, each
// pending badge is shown in badge order on the badge screen for three seconds with a short music cue.
// The module disables itself at Init, so nothing runs its update in this program. Main thread only.
#include "Policy/Policy.h"
#include "ModuleSystem/iModule.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

namespace BadgeId {
enum EBadgeId : s32 {
    BADGE_NONE = -1,
    BADGE_COUNT = 31,
};
}  // namespace BadgeId

enum EBadgeState : s32 {
    EBADGESTATE_INACTIVE = 0,
    EBADGESTATE_PENDING = 1,
    EBADGESTATE_DISPATCH_NEXT = 2,
    EBADGESTATE_AWARDING = 3,
};

struct BadgeInfo {
    bool got = false;
    bool pending = false;
};

// Asks for the badge event stream while any request id holds it.
class BadgesEventPolicy : public SAS::iPolicy {
public:
    enum ERequestID : s32 {
        eRequest_BadgeManager = 0,
    };

    static BadgesEventPolicy& It();

    void Enable(bool on, ERequestID id);
    using SAS::iPolicy::Enable;
    void AllocateSlots(SAS::iPolicyManager* manager) override;

    u32 mRequestIDBits = 0;
};

class cBadgeManager final : public iModule {
public:
    static constexpr float kBadgeScreenSeconds = 3.0f;

    const char* GetpModuleName() const override { return "cBadgeManager"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }
    void SetBadgeType(BadgeId::EBadgeId) {}
    // Tests only: lets go of the entity references and the badges and lets start-up run again, so that
    // the next boot's references wait in that boot's pending lists.
    void ResetForTests();

    // Runs "Presentation.Screens.(De)ActivateScreenNoFocus <badge screen>" when the screen entity exists.
    void ActivateBadgeScreen() { RunScreenCommand("Presentation.Screens.ActivateScreenNoFocus"); }
    void DeactivateBadgeScreen() { RunScreenCommand("Presentation.Screens.DeactivateScreenNoFocus"); }

    HybridRef mBadgeObject;
    HybridRef mBadgeScreen;
    HybridRef mBadgeDetailObject;
    HybridRef mFrontEndBadgeDetailObject;
    GameTimer mBadgeScreenTimer;
    EBadgeState meBadgeState = EBADGESTATE_INACTIVE;
    BadgeInfo mBadgeInfo[BadgeId::BADGE_COUNT];

private:
    void RunScreenCommand(const char* command);
    void DispatchNext();
};

namespace Achievement360 {
enum EAchievement360 : s32 {
    ACHIEVEMENT_NONE = -1,
};
}  // namespace Achievement360

// The console-achievement interface; this platform has none, so every answer is "not got".
class c360AchievementManager final : public iModule {
public:
    const char* GetpModuleName() const override { return "c360AchievementManager"; }
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }
    void AwardAchievement(Achievement360::EAchievement360, s32) {}
    bool HasGotAchievement(Achievement360::EAchievement360, s32) const { return false; }
    bool HasGotDownloadedAchievement(Achievement360::EAchievement360) const { return false; }
};

extern cBadgeManager gBadgeManager;
extern c360AchievementManager g360AchievementManager;
