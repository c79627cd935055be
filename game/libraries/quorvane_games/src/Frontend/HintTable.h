#pragma once
// The program's 26 hints, built by three start-up steps that must run in order: the four-board
// connect game's hints (indexes 0 to 3), the hub's how-to-play hint (4), then the reaction-toy and
// block-tower games' hints (5 to 25). The indexes key the saved played counts: a new hint goes after
// the last one. Main thread only.
#include <new>
#include <utility>

#include "Frontend/HintMessage.h"
#include "platform/types.h"

// A global built and destroyed by explicit start-up steps rather than by static construction, so the
// order of construction is fixed by the program and tests can build it again.
template <typename T>
class StartUpObject {
public:
    StartUpObject() = default;
    StartUpObject(const StartUpObject&) = delete;
    StartUpObject& operator=(const StartUpObject&) = delete;

    template <typename... A>
    T& Build(A&&... arguments) {
        Destroy();
        mObject = new (mStorage) T(std::forward<A>(arguments)...);
        return *mObject;
    }
    void Destroy() {
        if (mObject != nullptr) {
            mObject->~T();
            mObject = nullptr;
        }
    }
    bool IsBuilt() const { return mObject != nullptr; }
    T& operator*() const { return *mObject; }
    T* operator->() const { return mObject; }
    T* Get() const { return mObject; }

private:
    alignas(T) unsigned char mStorage[sizeof(T)];
    T* mObject = nullptr;
};

// The action text of the how-to-play hint.
inline constexpr GUIStringId StringId_HintTitleContinue{"$HintTitleContinue"};

inline constexpr PackageIdentifier<cFeHint> kHintPackageFrontEnd{"LargeInteractDisplay.fng"};
inline constexpr PackageIdentifier<cFeHint> kHintPackageOverlay{"SmallHintDisplay.fng"};

// Four-board connect game.
extern StartUpObject<HintMessageFrontEnd> gQuadrelHintDropChip;
extern StartUpObject<HintMessageFrontEnd> gQuadrelHintBlocker;
extern StartUpObject<HintMessageFrontEnd> gQuadrelHintCamera;
extern StartUpObject<HintMessageFrontEnd> gQuadrelHintTeleport;
// Hub game pod.
extern StartUpObject<HintMessageFrontEnd> gHintHowToPlay;
// Reaction-toy game.
extern StartUpObject<HintMessageFrontEnd> gVimboHintMakeGesture;
extern StartUpObject<HintMessageFrontEnd> gVimboHintSpeedAndPrecision;
extern StartUpObject<HintMessageFrontEnd> gVimboHintWatchKrp;
extern StartUpObject<HintMessageFrontEnd> gVimboHintWarmUp;
// Block-tower game.
extern StartUpObject<HintMessageGesture> gTorrelHintMoveCamera;
extern StartUpObject<HintMessageFrontEnd> gTorrelHintDetachBlocks;
extern StartUpObject<HintMessageGesture> gTorrelHintPlaceBlocks;
extern StartUpObject<HintMessageOverlay> gTorrelHintNotPlacedBlocks;
extern StartUpObject<HintMessageOverlay> gTorrelHintOtherNotPlacedBlocks;
extern StartUpObject<HintMessageOverlay> gTorrelHintSteadyHand;
extern StartUpObject<HintMessageOverlay> gTorrelHintTapBlocks;

// Which block-tower hints are asked for and when: the pull hint on a player's first turn and again
// after idle spells, the placing gesture, the badly placed block, the cards, the idle and camera hints,
// and the context hint the help button brings back. Four timers run on the game clock in milliseconds;
// time spent carrying a block is not counted. Without a hint panel (game-show rounds) nothing is asked
// for. Main thread only.
struct TorrelHintsManager {
    // By card type: red, yellow, blue, wild, pass, double, rainbow, bomb, follow the leader, hammer time.
    static constexpr u32 kRemixCardCount = 10;
    static StartUpObject<HintMessageOverlay> m_sRemixCardHints[kRemixCardCount];

    static constexpr u32 kBlockMoveMs = 10000;
    static constexpr u32 kCameraMs = 20000;
    static constexpr u32 kNoHintMs = 30000;
    static constexpr u32 kRandomMs = 60000;
    static constexpr u32 kPlayers = 4;

    void Init(cFeHintDisplay* display, cFeHintDisplayGesture* gesture);
    void Deinit();
    // The hint on screen cancelled and the queue cut back to it.
    void Clear();
    void BeginTurn(u32 player);
    void BlockMoved();
    void BlockPlacing();
    void EndBlockPlacing();
    void BlockNotPlaced();
    void OtherBlockNotPlaced();
    void RemixCard(u32 card);
    void HelpPressed();
    void CameraCountdown();
    void RandomCountdown();
    void Update(u32 nowMs);

    void BlockMoveTimeout();
    void CameraTimeout();
    void RandomTimeout();
    void NoHintTimeout();

    TimedCallback m_Timer;
    TimedCallback m_CameraTimer;
    TimedCallback m_RandomTimer;
    TimedCallback m_NoHintTimer;
    cFeHintDisplay* m_Display = nullptr;
    cFeHintDisplayGesture* m_DisplayGesture = nullptr;
    HintMessageDisplayable* m_Current = nullptr;
    u32 m_Player = 0;
    u32 m_TurnCount[kPlayers] = {};

private:
    // Shown under every hint rule, to the player whose turn it is.
    void Show(HintMessageDisplayable& hint);
    // Appended whenever hints are on: no play limit and no duplicate test; dropped when the queue is full.
    static void Append(HintMessageDisplayable& hint);
    void PauseTimers(bool pause);
};

// The first index each start-up step gives out.
inline constexpr u32 kHowToPlayHint = 4;
inline constexpr u32 kFirstVimboHint = 5;

// The three start-up steps, in this order.
void BuildQuadrelHints();
void BuildHowToPlayHint();
void BuildVimboAndTorrelHints();
// Each undoes its step, putting the index counter back to the step's first index.
void DestroyVimboAndTorrelHints();
void DestroyHowToPlayHint();
void DestroyQuadrelHints();
// Destroys every hint and starts the index counter again at 0.
void DestroyHints();
