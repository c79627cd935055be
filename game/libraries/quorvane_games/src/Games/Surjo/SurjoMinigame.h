#pragma once
// The base of every minigame of the tweezers game. The game prepares a minigame (board, HUD, ambience,
// camera, the players' inputs, whether to show its instructions and to score), begins it with the time
// and a result callback, updates it once a logic step, and hears its one result through the callback.
// The instructions card opens in the frame it is asked for; the player's "CONTINUE" closes it at the
// minigame's next update, then the minigame hears of it. Main thread only.
#include <cstddef>

#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Games/Surjo/SurjoMinigameType.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"

class SurjoBoard;
class SurjoHUD;
class SurjoAmbienceManager;
class SurjoInput;
class QuorvaneRailCamera;

class SurjoMinigame {
public:
    static constexpr u32 kMaxInputs = 4;

    SurjoMinigame() = default;
    virtual ~SurjoMinigame() = default;
    SurjoMinigame(const SurjoMinigame&) = delete;
    SurjoMinigame& operator=(const SurjoMinigame&) = delete;

    virtual SurjoMinigameType GetType() const = 0;
    virtual void Init() {}
    virtual void DeInit();
    // Everything but the ambience manager and the result callback back to its start.
    virtual void Reset();
    virtual void Begin(const cTime& now, const Callback1<MinigameResult>& callback);
    virtual void Update(const cTime& now);
    virtual void End() {}
    virtual bool IsSafeToExit() { return true; }
    virtual void Abort() {}

    void ClearInputTable() { m_InputCount = 0; }
    void SetInput(SurjoInput* input);
    // False, adding nothing, once the table holds four.
    bool AddInput(SurjoInput* input);
    // Null for an index past the inputs held.
    SurjoInput* GetInput(u32 index) const { return index < m_InputCount && index < kMaxInputs ? m_InputTable[index] : nullptr; }
    // A player's score is still counting up, or the HUD still shows a pop-up.
    bool ScoringInProgress() const;
    // A pop-up at the screen point that flies to player a's panel and credits c there; nothing unless
    // the minigame scores.
    void AddToScore(GUIStringId message, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 a, s32 b, s32 c,
                    const cVector& position);
    // "+<points>" from the screen point, credited to input 0's player.
    void AwardPoints(s32 points, const cVector& position);
    // Replaces any card already up.
    void ShowInstructions(const Callback0<>& callback);
    void HideInstructions();
    static void ShowInstructionsComplete(SurjoMinigame* minigame);
    // The room's "Theme", "Globe", "GlobeSpinner" and "GameAdvert2" on or off.
    static void SetWorldVisibility(bool visible);
    // Seconds between two logic times.
    static f32 Seconds(const cTime& from, const cTime& to);

    cTime m_StartTime{0};
    cTime m_LastTime{0};
    cTime m_CurrentTime{0};
    SurjoBoard* m_Board = nullptr;
    SurjoHUD* m_HUD = nullptr;
    SurjoAmbienceManager* m_AmbienceManager = nullptr;
    u32 m_InputCount = 0;
    SurjoInput* m_InputTable[kMaxInputs] = {};
    QuorvaneRailCamera* m_Camera = nullptr;
    Callback1<MinigameResult> m_Callback;
    MinigameResult m_Result = MINIGAME_FAILED;
    bool m_GenerateScore = false;
    bool m_ShowInstructions = true;
    GUIStringId m_InstructionsTitle;
    GUIStringId m_InstructionsTarget;
    GUIStringId m_InstructionsPrimary;
    GUIStringId m_InstructionsSecondary;
    GUIScreen m_InstructionsScreen{2};
    Callback0<> m_InstructionsCallback;
    bool m_ShowEmergency = false;

private:
    // The player answered the card; it goes at the next update, not inside its own message.
    bool m_InstructionsAnswered = false;
};

// Minigames played on the board's cavities.
class SurjoMinigameTable : public SurjoMinigame {
public:
    static constexpr u32 kMaxCavities = 20;
    static constexpr u32 kNoCavity = 0xFFFF;

    // The visible cavity nearest the cursor's screen point (x, y), the first of equal ones; kNoCavity
    // (and a zero point) when none is visible. `out` gets the cavity's screen point.
    u32 FindClosestCavity(f32 x, f32 y, cVector* out) const;

    u32 m_NumCavities = 0;
    cVector m_CavityPositions[kMaxCavities];
    u32 m_CavityTypes[kMaxCavities] = {};
    f32 m_SweepPosition = 0.0f;
    u32 m_TargetCavity = kNoCavity;
};

// Minigames that extract a part.
class SurjoMinigameExtraction : public SurjoMinigame {
public:
    u32 m_PartType = 0;  // the board's part index
};

// The game's minigames by round: pre-operation, extraction and emergency rounds of four, and the
// elimination rounds of eight with their titles. An adder past its pool's room adds nothing.
class SurjoMinigamePools {
public:
    static constexpr u32 kRoundGames = 4;
    static constexpr u32 kEliminationGames = 8;

    bool AddPreSjGame(SurjoMinigame* game) { return Add(m_PreSjGames, m_PreSjGameCount, game); }
    bool AddExtractionGame(SurjoMinigameExtraction* game) { return Add(m_ExtractionGames, m_ExtractionGameCount, game); }
    bool AddEmergencyGame(SurjoMinigame* game) { return Add(m_EmergencyGames, m_EmergencyGameCount, game); }
    bool AddEliminationGame(SurjoMinigame* game, GUIStringId title) {
        if (m_EliminationGameCount >= kEliminationGames) {
            return false;
        }
        m_EliminationTitles[m_EliminationGameCount] = title;
        m_EliminationGames[m_EliminationGameCount++] = game;
        return true;
    }

    SurjoMinigame* m_PreSjGames[kRoundGames] = {};
    u32 m_PreSjGameCount = 0;
    SurjoMinigameExtraction* m_ExtractionGames[kRoundGames] = {};
    u32 m_ExtractionGameCount = 0;
    SurjoMinigame* m_EmergencyGames[kRoundGames] = {};
    u32 m_EmergencyGameCount = 0;
    SurjoMinigame* m_EliminationGames[kEliminationGames] = {};
    GUIStringId m_EliminationTitles[kEliminationGames];
    u32 m_EliminationGameCount = 0;

private:
    template <typename T, std::size_t N>
    static bool Add(T* (&pool)[N], u32& count, T* game) {
        if (count >= N) {
            return false;
        }
        pool[count++] = game;
        return true;
    }
};
