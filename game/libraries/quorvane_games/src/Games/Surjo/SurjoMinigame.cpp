/*
 * Holds what the minigames share: their clock, their inputs, score pop-ups, the instructions card
 * and the search for a cavity under the cursor. Begin stores the time and the result callback, and
 * each Update moves the clock on and handles an answered card. Nothing here calls the result
 * callback or sets a result other than failed, so that is left to the derived minigame. Scores go
 * through the HUD, and input 0 stands for the player who is credited and who answers the card.
 */
#include "Games/Surjo/SurjoMinigame.h"

#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/cFeSurjoInstructions.h"
#include "Frontend/GuiComponents.h"
#include "Games/GameTime.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "presentation/camera_system/CameraManager.h"

// [SECTION] Lifecycle

void SurjoMinigame::DeInit() { HideInstructions(); }

void SurjoMinigame::Reset() {
    m_StartTime = m_LastTime = m_CurrentTime = cTime(0);
    m_Board = nullptr;
    m_HUD = nullptr;
    m_Camera = nullptr;
    // The pointers stay in the table, but GetInput checks the count and so returns null for every
    // index.
    m_InputCount = 0;
    m_Result = MINIGAME_FAILED;
    m_GenerateScore = false;
    m_ShowInstructions = true;
    m_ShowEmergency = false;
    m_InstructionsTitle = m_InstructionsTarget = m_InstructionsPrimary = m_InstructionsSecondary = GUISTRINGID_EMPTY;
}

void SurjoMinigame::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    // Indexed by the value of GetType, so the names must keep the order of SurjoMinigameType; a
    // type past the end prints "?".
    static constexpr const char* kNames[SURJO_MINIGAME_COUNT] = {"cavity selection", "extraction", "pulse", "pump",
                                                                 "anaesthetic",      "swab",       "germ",  "cavity snap"};
    const u32 type = GetType();
    PlatformTrace("Surjo: minigame %s begins, seat %d\n", type < SURJO_MINIGAME_COUNT ? kNames[type] : "?",
                  SurjoMinigameTools::PlayerIndex(GetInput(0)));
    // With the three times equal, a step measured before the first Update is zero seconds long.
    m_StartTime = m_LastTime = m_CurrentTime = now;
    m_Callback = callback;
}

void SurjoMinigame::Update(const cTime& now) {
    // Must come before the new time is stored, so that Seconds(m_LastTime, m_CurrentTime) is the
    // length of this step. After a Begin at 100, an Update at 130 leaves 100 and 130.
    m_LastTime = m_CurrentTime;
    m_CurrentTime = now;
    if (m_InstructionsAnswered) {
        // The flag and the card are cleared before the callback runs, so the callback may open
        // another card. In the other order that new card would be closed at once.
        m_InstructionsAnswered = false;
        HideInstructions();
        m_InstructionsCallback();
    }
}

f32 SurjoMinigame::Seconds(const cTime& from, const cTime& to) { return Games::TicksToSeconds(to - from); }

// [SECTION] Inputs and scoring

void SurjoMinigame::SetInput(SurjoInput* input) {
    // Replaces the whole set: with the count back at 1, inputs added earlier in slots 1 to 3 are
    // out of reach.
    m_InputTable[0] = input;
    m_InputCount = 1;
}

bool SurjoMinigame::AddInput(SurjoInput* input) {
    if (m_InputCount >= kMaxInputs) {
        return false;
    }
    m_InputTable[m_InputCount++] = input;
    return true;
}

bool SurjoMinigame::ScoringInProgress() const {
    for (u32 i = 0; i < m_InputCount; ++i) {
        const SurjoInput* input = m_InputTable[i];
        // Entries without an input or a player are passed over, so one empty seat does not hide
        // another player's running score.
        if (input != nullptr && input->m_Player != nullptr && input->m_Player->ScoringInProgress()) {
            return true;
        }
    }
    return m_HUD != nullptr && m_HUD->IsPlayingMsg();
}

void SurjoMinigame::AddToScore(GUIStringId message, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 a, s32 b, s32 c,
                               const cVector& position) {
    if (m_GenerateScore && m_HUD != nullptr) {
        m_HUD->SetMessage(message, arguments, a, b, true, c, 0, position);
    }
}

void SurjoMinigame::AwardPoints(s32 points, const cVector& position) {
    const S32String number{points, 0, 1};
    // The argument holds the address of the local number, so it is good only until this function
    // returns.
    const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, &number);
    const SurjoInput* input = GetInput(0);
    // Without an input the points go to player 0. The same index is then passed twice, as a and as
    // b.
    const s32 player = input != nullptr ? static_cast<s32>(input->m_PlayerIndex) : 0;
    AddToScore("+%1", ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), player, player, points, position);
}

// [SECTION] Instructions

void SurjoMinigame::ShowInstructions(const Callback0<>& callback) {
    m_InstructionsCallback = callback;
    m_InstructionsAnswered = false;
    const SurjoInput* input = GetInput(0);
    const s32 controller = input != nullptr && input->m_Player != nullptr ? input->m_Player->GetControllerIndex() : -1;
    // One bit for each controller: controller 2 gives mask 4, so the card is tied to that player's
    // remote. With no controller, or an index too large to shift by, the mask of the active
    // controls is used.
    const u32 mask = controller >= 0 && controller < 32 ? 1u << controller : GetGUIActiveControlMask();
    m_InstructionsScreen.Clear();
    auto* screen = m_InstructionsScreen.SetPackage(PackageIdentifier<cFeSurjoInstructions>(cFeSurjoInstructions::kPackageName),
                                                   mask, false);
    if (screen == nullptr) {
        return;
    }
    // The texts and the callback are set before the open message is sent, so the card has them
    // when it opens.
    screen->m_TitleText.SetText(m_InstructionsTitle);
    screen->m_TargetText.mText.SetStringId(m_InstructionsTarget);
    screen->m_PrimaryText.mText.SetStringId(m_InstructionsPrimary);
    screen->m_SecondaryText.mText.SetStringId(m_InstructionsSecondary);
    // The card keeps a bare pointer to this minigame, so it must be closed before the minigame
    // goes away; DeInit does that.
    screen->m_Callback = MakeCallback(&SurjoMinigame::ShowInstructionsComplete, this);
    screen->SendMessageTo(cFeSurjoInstructions::kOpen, FETargetCode(FETARGET_Package));
}

void SurjoMinigame::HideInstructions() { m_InstructionsScreen.Clear(); }

void SurjoMinigame::ShowInstructionsComplete(SurjoMinigame* minigame) { minigame->m_InstructionsAnswered = true; }

void SurjoMinigame::SetWorldVisibility(bool visible) {
    for (const char* name : {"Theme", "Globe", "GlobeSpinner", "GameAdvert2"}) {
        HybridRef entity;
        entity.Register(name);
        if (Hybrid* hybrid = entity.GetpHybrid()) {
            // SetOff takes the opposite sense, so visible passes 0. A name that finds no entity is
            // skipped.
            hybrid->SetOff(visible ? 0u : 1u);
        }
    }
}

// [SECTION] Board cavities

u32 SurjoMinigameTable::FindClosestCavity(f32 x, f32 y, cVector* out) const {
    f32 bestDistance = 0.0f;
    u32 best = kNoCavity;
    cVector bestPoint(0.0f, 0.0f, 0.0f, 0.0f);
    CameraManager* cameras = CameraManager::GetInstance();
    // Keeps the loop inside the arrays should the count exceed 20. A missing board or camera
    // manager stops the loop at once, giving kNoCavity.
    const u32 count = m_NumCavities < kMaxCavities ? m_NumCavities : kMaxCavities;
    for (u32 i = 0; i < count && m_Board != nullptr && cameras != nullptr; ++i) {
        if (!m_Board->PartSelectionModelIsVisible(m_CavityTypes[i])) {
            continue;
        }
        cVector screen;
        if (!cameras->CalculateScreenCoordinates(m_CavityPositions[i], screen, false)) {
            continue;
        }
        // The squared distance is enough for comparing. A cavity at (0.5, 0.5, 0) with the cursor
        // at (0.2, 0.1) gives 0.09 + 0.16 = 0.25. The cursor must be in the same screen units as
        // the camera manager's result.
        const f32 d = (screen.x - x) * (screen.x - x) + (screen.y - y) * (screen.y - y) + screen.z * screen.z;
        // The best distance starts at 0, which no candidate could beat, so the first one is taken
        // by the kNoCavity test.
        if (best == kNoCavity || d < bestDistance) {
            // The result is the cavity's type, not its slot i in the table, so it cannot be used
            // to index m_CavityPositions.
            best = m_CavityTypes[i];
            bestDistance = d;
            bestPoint = screen;
        }
    }
    if (out != nullptr) {
        *out = bestPoint;
    }
    return best;
}
