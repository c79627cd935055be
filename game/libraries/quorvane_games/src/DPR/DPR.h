#pragma once
// The hub room, run as a game that is never launched: the shell initialises and loads it and steps it
// every logic step in every shell state. Its state is the index of the one hub subsystem that is
// active (e_NONE: none); every step each subsystem that says it is active is updated, not only that
// one. Main thread only.
#include "DPR/DprSubSystem.h"
#include "QuorvaneGameBase.h"
#include "hybrid_reference/HybridRef.h"

class DPR : public QuorvaneGameBase {
public:
    enum State : s32 {
        e_GAME_POD = 0,
        e_GAMESHOW_MANAGER = 1,
        e_1PGAMES_MANAGER = 2,
        e_THEME_MANAGER = 3,
        e_TROPHY_MANAGER = 4,
        e_KRP_CUSTOMISE_MANAGER = 5,
        e_NUM_STATES = 6,
        e_NONE = e_NUM_STATES,
    };
    static constexpr s32 kTableTops = 4;
    // Also the data root of the party game's streams.
    static constexpr const char* kName = "DPR";
    // The state's name for traces and the report.
    static const char* StateName(s32 state);

    DPR();
    ~DPR() override;

    QuorvaneGame GetQuorvaneGame() const override { return eDPR; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return kName; }
    // Every subsystem that answers IsActive is updated, in index order. Always true.
    bool SimUpdate(const cTime& time) override;
    QuorvaneAudio::Samples* GetAudioSamples() override;
    s32 GetMaxPlayers() override { return 0; }
    QuorvanePlayer* GetPlayer(s32) override { return nullptr; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateEndScreen() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }

    // Nothing while a game show runs (a show that reloads the hub keeps its state). Otherwise the
    // camera, the hub's sounds, the table tops, then each subsystem with the shared camera.
    virtual void Init();
    virtual void Deinit();
    virtual s32 GetWinnerIndex() { return -1; }

    // Requests the hub stream, then each subsystem's Load.
    void Load();
    // The hub and theme streams and the mascot's character are in.
    bool IsLoaded() const;
    // The chosen game's stream is in and the pod wall has finished leaving (or "game" was given on the
    // command line without a value).
    bool ReadyToPlay() const;
    // The game show or the high-score mode owns the current game.
    bool IsStateGameshow() const { return m_State == e_GAMESHOW_MANAGER || m_State == e_1PGAMES_MANAGER; }
    // Deactivates the active subsystem (also when it is the new one), then activates the new one.
    void ChangeState(State state);
    // Starts the shared rail camera on the hub shot unless it runs.
    void SetupCamera();
    void DisableCamera();
    // Plays the named camera animation; an unknown name leaves the camera disabled.
    void PlayCameraAnimation(const char* name, bool fromCurrentView);
    // The table tops show the end of their animation at once.
    void ForceCloseTableAnim();

    // The hub the shell holds, for the subsystems that change the hub's state themselves; null while
    // there is none.
    static DPR* GetHub() { return ms_pHub; }

    HybridRef m_TableTops[kTableTops];
    State m_State = e_NONE;
    DprSubSystem* m_SubSystem[e_NUM_STATES];
    bool m_returnToKRPCustomise = false;

private:
    static inline DPR* ms_pHub = nullptr;
};
