#pragma once
// The one driver of the tweezers game's heads-up display on "SurjoHUDMain.fng": player panels and the
// active player, the dealt and specialist cards, messages, the emergency overlay, the minigame clock,
// the turn's clock, the penalty bar, the winner, the snap card, gestures and flying score pop-ups. Every
// call is safe without a package: a show call with a completion callback then calls it at once, and
// everything else does nothing. A pop-up that lands credits its points to the seat's player. The live
// driver (between Init and DeInit) is the one players show their totals on. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/HintMessage.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePopupMsgManager.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/cFeSurjoHudScreens.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"

enum SurjoHUDType : u32 {
    SURJO_HUD_NONE = 0,
    SURJO_HUD_MAIN = 1,
};

// The gesture hints' forms.
struct HintGestureArgsWiimote {
    HintWiimoteAnimation wiimote;
    GUIStringId text;
};
struct HintGestureArgsButton {
    HintButtonType type;
    HintButtonAnimation button;
    GUIStringId text;
};
struct HintGestureArgsButtonButton {
    HintButtonType type;
    HintButtonAnimation button;
    HintButtonType otherType;
    HintButtonAnimation otherButton;
    GUIStringId text;
};

// The main package's screen: finds every child screen once by instance name.
class cFeSurjoHud_Base : public cFeBase, public IScoreCallback {
public:
    static constexpr const char* kPackageName = "SurjoHUDMain.fng";
    static constexpr u32 kPanels = 4;

    explicit cFeSurjoHud_Base(FEPackage* package);
    ~cFeSurjoHud_Base() override;
    // "point_word_arrive" for kind 0, "combo_popup" for 1; the points go to the seat's player, counted up.
    void AddToScore(u32 player, s32 score, u32 kind) override;

    GUIPackageGeneric<cFeSurjoPlayerPanel> m_PlayerPanels[kPanels];
    GUIPackageGeneric<cFeSurjoPlayerTurn> m_PlayerTurn;
    GUIPackageGeneric<cFeSurjoCard> m_SurjoCard;
    GUIPackageGeneric<cFeSpecialistCard> m_SpecialistCard;
    GUIPackageGeneric<cFeSurjoPartCursor> m_PartCursor;
    GUIPackageGeneric<cFeSurjoMessage> m_SuccessMessage;
    GUIPackageGeneric<cFeSurjoMessage> m_FailureMessage;
    GUIPackageGeneric<cFeSurjoPenaltyBar> m_PenaltyBar;
    GUIPackageGeneric<cFePromptSmall> m_FloatingPrompt;
    GUIPackageGeneric<cFeWinner> m_Winner;
    GUIPackageGeneric<cFeSurjoEmergency> m_Emergency;
    GUIPackageGeneric<cFeSnapCard> m_SnapCard;
    GUIPackageGeneric<cFeSurjoMessage> m_MiniGameScore;
    GUIPackageGeneric<cFeSurjoMessage> m_GeneralMessage;
    GUIPackageGeneric<cFeSurjoMessage> m_TargetScore;
    GUIPackageGeneric<cFeSurjoClock> m_MinigameClock;
    cFePopupMsgManager m_PopupMsgManager;
    GUIPackageGeneric<cFeHintGesture> m_Gesture;
    GUIPackageGeneric<cFeSurjoDigitalClock> m_TargetClock;
    GUIPackageGeneric<cFeSurjoMessage> m_PartDescription;
};

class SurjoHUD {
public:
    static constexpr u32 kNoPlayer = 0xFFFF;
    static constexpr u32 kSeats = 4;

    SurjoHUD() = default;
    ~SurjoHUD() { DeInit(); }
    SurjoHUD(const SurjoHUD&) = delete;
    SurjoHUD& operator=(const SurjoHUD&) = delete;

    // [SECTION] Lifecycle
    void Init();
    void DeInit();
    void Reset(SurjoHUDType type);
    void Discard();
    void Update(const cTime& time);
    // Hides everything, keeping the package.
    void Dismiss();
    // The live driver, or null.
    static SurjoHUD* Get() { return ms_pActive; }
    // The seat's total on its panel of the live driver's package, if any.
    static void ShowPlayerScore(s32 seat, s32 score);

    // [SECTION] Players and panels
    void AddPlayers(u32 count, const u32* ids);
    void SetActivePlayer(u32 id);
    void ShowPlayerPanels();
    void HidePlayerPanels();
    void SetPlayerPanelCardImages(const char* image);
    void HidePlayerPanelCardImages();
    void ShowActivePlayersCardImage();
    static void SetScoreDigits(s32 digits) { cFeSurjoPlayerPanel::m_ScoreDigits = digits; }

    // [SECTION] Cards and messages
    void ShowSurjoCard(const char* image, s32 points, const Callback0<>& callback);
    void HideSurjoCard();
    void ShowSpecialistCard(u32 player, const Callback0<>& callback);
    void HideSpecialistCard();
    void ShowSurjoSuccess(GUIStringId text, const Callback0<>& callback);
    void ShowSurjoFailure(GUIStringId text, const Callback0<>& callback);
    void ShowPartDescription(GUIStringId text, const Callback0<>& callback);
    void HideSurjoSuccess();
    void HideSurjoFailure();
    void HidePartDescription();
    void HideGeneralMessage();
    void ShowEmergency();
    void HideEmergency();
    bool HUDOverlayIsActive() const { return m_EmergencyActive; }
    void HidePlayerTurn();
    void ShowWinner(s32 player);
    void ShowDraw() {}
    void HideWinner();
    void HideFloatingPrompt();
    void SetSnapCard(const char* image, GUIStringId name);
    void ShowSnapCard(const Callback0<>& callback);
    void HideSnapCard(const Callback0<>& callback);
    void HideMiniGameScore(const Callback0<>& callback);
    void HideTargetScore(const Callback0<>& callback);

    // [SECTION] Score pop-ups
    // From the screen point `pos`; a seat's pop-up flies to its panel and credits `score` there.
    void SetMessage(GUIStringId text, ArrayConstRange<GUIArgumentEvaluator> args, s32 player, s32 other, bool flag, s32 score,
                    u32 kind, const cVector& pos);
    bool IsPlayingMsg() const { return m_HUDPackage != nullptr && m_HUDPackage->m_PopupMsgManager.IsPlayingMsg(); }
    // The world point in the UI's screen coordinates (w 0); zero without a camera.
    static void Convert3DPosTo2DPos(const cVector& world, cVector& out);

    // [SECTION] Minigame clock (0 hidden, 1 intro, 2 outro, 3 filling, 4 running)
    void ShowClock(f32 total);
    // The fill: the dial and digits sweep up to the total; without a whole second to show, or without a
    // fill time, the clock simply runs.
    void UpdateClock(f32 dt);
    bool ClockIsReady() const;
    void HideClock();
    bool ClockIsHidden() const;
    void SetClock(f32 t);
    cVector GetClockPosition() const;
    // The dial's script time for the shown time of a total: 20 x whole degrees.
    static s32 DialTime(f32 shown, s32 total);

    // [SECTION] Target clock
    void ShowTargetClock(f32 t, bool countingDown, GUIStringId text, const GUIArgumentEvaluator* args, u32 count);
    void HideTargetClock();
    void SetTargetClock(f32 t);

    // [SECTION] Penalty bar
    void ShowPenaltyBar(f32 max, const Callback0<>& callback);
    void HidePenaltyBar(const Callback0<>& callback);
    // A rising value sounds its tenth of the bar, at most once a second.
    void SetPenaltyBar(f32 value);

    // [SECTION] Gestures
    bool GesturesEnabled() const;
    void ShowGesture(const HintGestureArgsWiimote& args);
    void ShowGesture(const HintGestureArgsButton& args);
    void ShowGesture(const HintGestureArgsButtonWiimote& args);
    void ShowGesture(const HintGestureArgsButtonButton& args);
    void HideGesture();
    void SetGesturePosition(const cVector& pos);
    void SetDefaultGesturePosition() { SetGesturePosition(m_DefaultGesturePosition); }

    bool m_Active = false;
    SurjoHUDType m_HUDType = SURJO_HUD_NONE;
    GUIScreen m_HUDScreen{0};
    cFeSurjoHud_Base* m_HUDPackage = nullptr;
    u32 m_PlayerCount = 0;
    u32 m_Players[kSeats] = {};
    u32 m_Panels[kSeats] = {};
    u32 m_ActivePlayer = kNoPlayer;
    bool m_EmergencyActive = false;
    bool m_PenaltyActive = false;
    f32 m_CurrentPenalty = 0.0f;
    GameTimer m_PenaltySFXTimer;
    bool m_TargetScoreVisible = false;
    bool m_SnapCardVisible = false;
    bool m_GestureVisible = false;
    bool m_GesturesAlways = false;
    cVector m_DefaultGesturePosition{0.0f, 0.0f, 0.0f, 0.0f};

    // The seat's panel; null without a package or for a seat the HUD does not show.
    cFeSurjoPlayerPanel* PanelOf(u32 id) const;

private:
    void SetDefaults();
    void ShowMessage(cFeSurjoMessage& message, FEObject* object, GUIStringId text, const Callback0<>& callback) const;
    bool CanShowGesture() const { return m_HUDPackage != nullptr && !m_GestureVisible && GesturesEnabled(); }
    void OpenGesture(GUIStringId text, const char* layout);
    static void ShowEmergencyComplete(SurjoHUD* hud) { hud->m_EmergencyActive = false; }
    static void ShowGestureComplete(SurjoHUD* hud) { hud->m_GestureVisible = false; }

    static inline SurjoHUD* ms_pActive = nullptr;
};
