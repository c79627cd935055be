/*
 * Turns calls from the tweezers game into texts, flags and messages on the child screens of one
 * FEng package. Reset loads that package and AddPlayers then gives seats to players; while
 * m_HUDPackage is null, calls fall back to running their callback or doing nothing. A typical show
 * call stores the completion callback, unhides the widget and only then sends the message that
 * starts its animation. Update moves the pop-ups and the penalty sound timer, while the minigame
 * clock's fill is stepped separately by UpdateClock. Points travel in a circle: SetMessage starts
 * a pop-up, its landing calls AddToScore on the live player, and totals come back through
 * ShowPlayerScore.
 */
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"

#include <cstdio>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/SettingsManager.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GuiComponents.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "input/InputManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace {

// Bit 0 of Flags is the hidden bit and the other bits are kept. A null object is accepted, so
// callers can pass a widget that the package does not have.
void SetHidden(FEObject* object, bool hidden) {
    if (object != nullptr) {
        object->Flags = hidden ? (object->Flags | 0x1u) : (object->Flags & ~0x1u);
    }
}

// Looks a child up by the hash of its upper-cased name, so the case used in the constructor's list
// does not matter. A child that is not found shows later as a null m_pPackage or object, which is
// why the methods below test them.
template <typename T>
GUIPackageGeneric<T> Bind(FEPackage* package, const char* name) {
    return GUIPackageGeneric<T>(package, FEHashUpper(name), PackageIdentifier<T>(nullptr));
}

// Broadcasts a named message to the screen's own package. A screen without a package swallows it,
// so no completion will follow and callers that owe a callback must test for the package
// themselves.
void Send(const cFeBase& screen, const char* message) {
    if (screen.m_pPackage != nullptr) {
        screen.SendMessageTo(FEHashUpper(message), FETargetCode(FETARGET_Package));
    }
}

// A show call of a screen: without its package the callback runs at once.
template <typename T>
bool Playable(GUIPackageGeneric<T>& screen, const Callback0<>& callback) {
    if (screen.m_pPackage == nullptr) {
        // After a false return the callback has already run, so the caller must leave without
        // calling it again or sending a message.
        callback();
        return false;
    }
    // Stored before the caller sends its animation message, because a package may answer while the
    // message is still being sent.
    screen.m_PlayCallback = callback;
    SetHidden(screen.object, false);
    return true;
}

// Drops the stored callback without running it. A hide therefore cancels the wait started by the
// matching show, and code that must go on after hiding cannot rely on that callback.
template <typename T>
void HidePlay(GUIPackageGeneric<T>& screen) {
    screen.m_PlayCallback = Callback0<>();
    SetHidden(screen.object, true);
}

s32 WholeSeconds(f32 t) {
    // Written as a negated test so that NaN ends up here together with zero and negative times.
    if (!(t > 0.0f)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31; converting anything bigger to s32 would be
    // undefined. Ordinary times are cut, not rounded: 59.9 gives 59.
    return t < 2147483520.0f ? static_cast<s32>(t) : 2147483520;
}

}  // namespace

// [SECTION] Main package

cFeSurjoHud_Base::cFeSurjoHud_Base(FEPackage* package)
    : cFeBase(package),
      m_PlayerPanels{Bind<cFeSurjoPlayerPanel>(package, "PLAYER1PANEL"), Bind<cFeSurjoPlayerPanel>(package, "PLAYER2PANEL"),
                     Bind<cFeSurjoPlayerPanel>(package, "PLAYER3PANEL"), Bind<cFeSurjoPlayerPanel>(package, "PLAYER4PANEL")},
      m_PlayerTurn(Bind<cFeSurjoPlayerTurn>(package, "PLAYERTURN")),
      m_SurjoCard(Bind<cFeSurjoCard>(package, "SURJOCARD")),
      m_SpecialistCard(Bind<cFeSpecialistCard>(package, "SPECIALISTCARD")),
      m_PartCursor(Bind<cFeSurjoPartCursor>(package, "PARTCURSOR")),
      m_SuccessMessage(Bind<cFeSurjoMessage>(package, "SURJOSUCCESS")),
      m_FailureMessage(Bind<cFeSurjoMessage>(package, "SURJOFAILURE")),
      m_PenaltyBar(Bind<cFeSurjoPenaltyBar>(package, "PENALTYBAR")),
      m_FloatingPrompt(Bind<cFePromptSmall>(package, "FLOATINGPROMPT")),
      m_Winner(Bind<cFeWinner>(package, "PLAYERWIN")),
      m_Emergency(Bind<cFeSurjoEmergency>(package, "SURJOEMERGENCY")),
      m_SnapCard(Bind<cFeSnapCard>(package, "SNAPCARD")),
      m_MiniGameScore(Bind<cFeSurjoMessage>(package, "MINIGAMESCORE")),
      m_GeneralMessage(Bind<cFeSurjoMessage>(package, "GENERALMESSAGE")),
      m_TargetScore(Bind<cFeSurjoMessage>(package, "TARGETSCORE")),
      m_MinigameClock(Bind<cFeSurjoClock>(package, "MINIGAMECLOCK")),
      m_PopupMsgManager(package),
      m_Gesture(Bind<cFeHintGesture>(package, "GESTURE")),
      m_TargetClock(Bind<cFeSurjoDigitalClock>(package, "TARGETCLOCK")),
      m_PartDescription(Bind<cFeSurjoMessage>(package, "PARTDESCRIPTION")) {
    SetHidden(m_FloatingPrompt.object, true);
    SetHidden(m_MinigameClock.object, true);
    m_MinigameClock.m_TickSoundFrequency = 1;
    // Makes this screen the receiver of landed pop-ups, which arrive in AddToScore. The destructor
    // takes the pointer back before the members are destroyed, so the manager cannot call into a
    // half-destroyed screen.
    m_PopupMsgManager.SetScoreCallback(this);
}

cFeSurjoHud_Base::~cFeSurjoHud_Base() { m_PopupMsgManager.SetScoreCallback(nullptr); }

// The kind only chooses the sound: a kind other than 0 or 1 is silent but still credits its
// points. If the seat has no live player, the sound plays and the points are dropped.
void cFeSurjoHud_Base::AddToScore(u32 player, s32 score, u32 kind) {
    if (kind == 0) {
        gAudioInterface.PlaySFX("point_word_arrive");
    } else if (kind == 1) {
        gAudioInterface.PlaySFX("combo_popup");
    }
    if (SurjoPlayer* seat = Surjo::GetLivePlayer(static_cast<s32>(player))) {
        seat->AddToScore(score, true);
    }
}

// [SECTION] Lifecycle

void SurjoHUD::SetDefaults() {
    // Forgets the seats by zeroing m_PlayerCount; the entries in m_Players and m_Panels stay until
    // AddPlayers overwrites them. The penalty value and its sound timer are not touched here,
    // Reset handles those.
    m_Active = false;
    m_HUDType = SURJO_HUD_NONE;
    m_HUDPackage = nullptr;
    m_PlayerCount = 0;
    m_ActivePlayer = kNoPlayer;
    m_EmergencyActive = m_PenaltyActive = false;
    m_TargetScoreVisible = m_SnapCardVisible = m_GestureVisible = m_GesturesAlways = false;
}

void SurjoHUD::Init() {
    SetDefaults();
    // The driver initialised last becomes the live one, and ShowPlayerScore then writes to its
    // panels.
    ms_pActive = this;
}

void SurjoHUD::DeInit() {
    Discard();
    // Only the live driver clears the pointer, so an older driver that is destroyed late does not
    // unhook a newer one.
    if (ms_pActive == this) {
        ms_pActive = nullptr;
    }
}

void SurjoHUD::Reset(SurjoHUDType type) {
    // Must come before m_HUDType is set, since Discard puts the type back to SURJO_HUD_NONE. It
    // also empties the seats, so AddPlayers has to be called after each Reset.
    Discard();
    m_HUDType = type;
    m_CurrentPenalty = 0.0f;
    m_PenaltySFXTimer.Reset();
    if (type != SURJO_HUD_MAIN) {
        return;
    }
    u32 controller = GuiComponentsDetail::activeController;
    if (controller == GuiComponentsDetail::kFollowPrimaryController) {
        controller = InputManager::GetPrimaryControllerIndex();
    }
    // One bit per controller: index 2 gives mask 4. An index of 32 or more gives an empty mask,
    // because shifting a 32-bit value that far is undefined.
    const u32 mask = controller < 32 ? 1u << controller : 0u;
    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    const bool errorScreen = flow != nullptr && static_cast<u32>(flow->GetState()) == 2;
    m_HUDPackage = m_HUDScreen.SetPackage(PackageIdentifier<cFeSurjoHud_Base>(cFeSurjoHud_Base::kPackageName), mask, errorScreen);
    // Set even when SetPackage returned null, so m_Active means that the main display was asked
    // for, not that a package exists.
    m_Active = true;
    // Remembers where the package places the gesture hint, so that SetDefaultGesturePosition can
    // undo SetGesturePosition. If the object or its data is missing, the position saved earlier
    // stays.
    if (m_HUDPackage != nullptr && m_HUDPackage->m_Gesture.object != nullptr && m_HUDPackage->m_Gesture.object->pData != nullptr) {
        const FEVector3& at = m_HUDPackage->m_Gesture.object->GetObjData()->Pos;
        m_DefaultGesturePosition = cVector(at.x, at.y, at.z, 0.0f);
    }
}

void SurjoHUD::Discard() {
    // m_HUDPackage was handed out by this screen, so clearing the screen and nulling the pointer
    // in SetDefaults belong together; a pointer kept past this point could dangle.
    m_HUDScreen.Clear();
    SetDefaults();
}

void SurjoHUD::Update(const cTime&) {
    if (m_HUDPackage != nullptr) {
        // Pop-ups run on the active game clock; the time passed to Update is not used.
        m_HUDPackage->m_PopupMsgManager.Update(GetActiveGameClock());
    }
    // Runs without a package too, because SetPenaltyBar also plays its sound without one and waits
    // for this timer to stop before the next.
    m_PenaltySFXTimer.Update();
}

void SurjoHUD::Dismiss() {
    if (!m_Active) {
        return;
    }
    // kNoPlayer matches no seat, so a lit panel gets its DEACTIVATE and UNHIGHLIGHT before the
    // panels play their outro. The seats and m_Active are kept, so the display can be shown again
    // without a Reset.
    SetActivePlayer(kNoPlayer);
    HidePlayerPanelCardImages();
    HidePlayerPanels();
    HideClock();
    HideTargetClock();
    HidePenaltyBar(Callback0<>());
    HidePlayerTurn();
    HideSurjoCard();
    HideSpecialistCard();
    HideSurjoSuccess();
    HideSurjoFailure();
    HideGeneralMessage();
    HidePartDescription();
    HideEmergency();
    HideWinner();
    HideTargetScore(Callback0<>());
    HideGesture();
    HideFloatingPrompt();
    HideSnapCard(Callback0<>());
    HideMiniGameScore(Callback0<>());
}

void SurjoHUD::ShowPlayerScore(s32 seat, s32 score) {
    // Static, so a player can report a total without knowing the driver. The signed seat is
    // checked at both ends before it is used as an index.
    if (ms_pActive == nullptr || ms_pActive->m_HUDPackage == nullptr || seat < 0 || seat >= static_cast<s32>(kSeats)) {
        return;
    }
    ms_pActive->m_HUDPackage->m_PlayerPanels[seat].SetPlayerScore(score);
}

// [SECTION] Players and panels

cFeSurjoPlayerPanel* SurjoHUD::PanelOf(u32 id) const {
    // The order of the tests matters: id must be known to be below kSeats before m_Panels[id] is
    // read.
    if (m_HUDPackage == nullptr || id >= kSeats || m_Panels[id] >= kSeats) {
        return nullptr;
    }
    return &m_HUDPackage->m_PlayerPanels[m_Panels[id]];
}

void SurjoHUD::AddPlayers(u32 count, const u32* ids) {
    // Fills two tables that mirror each other: m_Players goes from slot to player id and m_Panels
    // from id to slot. With ids {2, 0} on an empty display, player 2 gets slot 0 and player 0 gets
    // slot 1, so m_Panels[2] is 0 and m_Panels[0] is 1. Repeated calls add behind the seats
    // already taken, and ids past the fourth seat are ignored.
    for (u32 i = 0; i < count && m_PlayerCount < kSeats; ++i) {
        const u32 id = ids[i];
        // An id out of range is skipped without using up a slot, so the seats stay without gaps.
        if (id >= kSeats) {
            continue;
        }
        const u32 slot = m_PlayerCount++;
        m_Players[slot] = id;
        m_Panels[id] = slot;
        // The seat is recorded even without a package; only the name, colour and picture need the
        // panel.
        if (m_HUDPackage == nullptr) {
            continue;
        }
        cFeSurjoPlayerPanel& panel = m_HUDPackage->m_PlayerPanels[slot];
        panel.SetPlayerName(GuiComponentsDetail::playerNames[id]);
        panel.SetPlayerColour(GuiComponentsDetail::PLAYER_COLOURS[id]);
        panel.SetPlayerImage(id);
    }
}

void SurjoHUD::SetActivePlayer(u32 id) {
    m_ActivePlayer = id;
    for (u32 slot = 0; slot < m_PlayerCount; ++slot) {
        cFeSurjoPlayerPanel* panel = PanelOf(m_Players[slot]);
        const bool active = m_Players[slot] == id;
        // The panel's m_Active holds the state last sent, so calling again with the same player
        // does not restart animations. Going from player 1 to player 2 messages just those two
        // panels.
        if (panel == nullptr || panel->m_Active == active) {
            continue;
        }
        panel->m_Active = active;
        Send(*panel, active ? "ACTIVATE" : "DEACTIVATE");
        Send(*panel, active ? "HIGHLIGHT" : "UNHIGHLIGHT");
    }
}

void SurjoHUD::ShowPlayerPanels() {
    for (u32 slot = 0; slot < m_PlayerCount; ++slot) {
        if (cFeSurjoPlayerPanel* panel = PanelOf(m_Players[slot])) {
            panel->PlayIntro();
        }
    }
}

void SurjoHUD::HidePlayerPanels() {
    for (u32 slot = 0; slot < m_PlayerCount; ++slot) {
        if (cFeSurjoPlayerPanel* panel = PanelOf(m_Players[slot])) {
            panel->PlayOutro();
            // Lives, elimination and the tie-break star are put back, so the next ShowPlayerPanels
            // does not bring up marks from the previous game.
            panel->SetLives(0);
            panel->SetEliminated(false);
            panel->SetTieBreakerStar(false);
        }
    }
}

void SurjoHUD::SetPlayerPanelCardImages(const char* image) {
    for (u32 slot = 0; slot < m_PlayerCount; ++slot) {
        if (cFeSurjoPlayerPanel* panel = PanelOf(m_Players[slot])) {
            // Changes the texture but not the hidden bit; ShowActivePlayersCardImage decides whose
            // card is seen.
            SetGUIImageTexture(panel->m_CardImage, image);
        }
    }
}

void SurjoHUD::HidePlayerPanelCardImages() {
    for (u32 slot = 0; slot < m_PlayerCount; ++slot) {
        if (cFeSurjoPlayerPanel* panel = PanelOf(m_Players[slot])) {
            SetHidden(panel->m_CardImage.object, true);
        }
    }
}

void SurjoHUD::ShowActivePlayersCardImage() {
    for (u32 slot = 0; slot < m_PlayerCount; ++slot) {
        if (cFeSurjoPlayerPanel* panel = PanelOf(m_Players[slot])) {
            // Reads m_ActivePlayer, so SetActivePlayer has to be called first. With kNoPlayer, the
            // card images of all seated players are hidden.
            SetHidden(panel->m_CardImage.object, m_Players[slot] != m_ActivePlayer);
        }
    }
}

// [SECTION] Cards and messages

void SurjoHUD::ShowSurjoCard(const char* image, s32 points, const Callback0<>& callback) {
    // The callback runs at once so that a game waiting for the card goes on. The Playable test
    // below covers the other case, a package that lacks just this card.
    if (m_HUDPackage == nullptr) {
        callback();
        return;
    }
    auto& card = m_HUDPackage->m_SurjoCard;
    if (!Playable(card, callback)) {
        return;
    }
    SetGUIImageTexture(card.m_Image, image);
    if (card.m_Points.IsChangeable()) {
        // Large enough for any s32: "-2147483648" takes 11 characters plus the terminator.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(points));
        // Zero-filled, so the text is terminated although the loop stops before copying the '\0'.
        // Widening each char is enough because the text holds only digits and perhaps a minus
        // sign.
        char16_t text[16] = {};
        for (u32 i = 0; digits[i] != '\0'; ++i) {
            text[i] = static_cast<char16_t>(digits[i]);
        }
        SetFEStringValue(card.m_Points.GetFEString(), text);
    }
    card.Send("PLAY");
    gAudioInterface.PlaySFX("Card_up");
}

void SurjoHUD::HideSurjoCard() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_SurjoCard);
    }
}

void SurjoHUD::ShowSpecialistCard(u32 player, const Callback0<>& callback) {
    if (m_HUDPackage == nullptr) {
        callback();
        return;
    }
    auto& card = m_HUDPackage->m_SpecialistCard;
    if (Playable(card, callback)) {
        // The player is set before Play so that the card already shows the right one when its
        // animation starts.
        card.SetPlayer(player);
        card.Play(callback);
    }
}

void SurjoHUD::HideSpecialistCard() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_SpecialistCard);
    }
}

// Common path of the success, failure and part description messages. The caller passes the object
// to unhide from the same message. Callback, visibility and text are in place before PLAY is sent,
// since the package may answer during the send.
void SurjoHUD::ShowMessage(cFeSurjoMessage& message, FEObject* object, GUIStringId text, const Callback0<>& callback) const {
    if (message.m_pPackage == nullptr) {
        callback();
        return;
    }
    message.m_PlayCallback = callback;
    SetHidden(object, false);
    message.m_Text.SetText(text);
    message.Send("PLAY");
}

void SurjoHUD::ShowSurjoSuccess(GUIStringId text, const Callback0<>& callback) {
    if (m_HUDPackage == nullptr) {
        callback();
        return;
    }
    ShowMessage(m_HUDPackage->m_SuccessMessage, m_HUDPackage->m_SuccessMessage.object, text, callback);
}

void SurjoHUD::ShowSurjoFailure(GUIStringId text, const Callback0<>& callback) {
    if (m_HUDPackage == nullptr) {
        callback();
        return;
    }
    ShowMessage(m_HUDPackage->m_FailureMessage, m_HUDPackage->m_FailureMessage.object, text, callback);
}

void SurjoHUD::ShowPartDescription(GUIStringId text, const Callback0<>& callback) {
    if (m_HUDPackage == nullptr) {
        callback();
        return;
    }
    ShowMessage(m_HUDPackage->m_PartDescription, m_HUDPackage->m_PartDescription.object, text, callback);
}

void SurjoHUD::HideSurjoSuccess() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_SuccessMessage);
    }
}

void SurjoHUD::HideSurjoFailure() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_FailureMessage);
    }
}

void SurjoHUD::HidePartDescription() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_PartDescription);
    }
}

void SurjoHUD::HideGeneralMessage() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_GeneralMessage);
    }
}

void SurjoHUD::ShowEmergency() {
    // Raised before PLAY so that a completion arriving during the send is not overwritten.
    // ShowEmergencyComplete lowers it; without a package no completion would come, so it is
    // lowered right here and HUDOverlayIsActive does not hold the game up.
    m_EmergencyActive = true;
    if (m_HUDPackage == nullptr || m_HUDPackage->m_Emergency.m_pPackage == nullptr) {
        m_EmergencyActive = false;
        return;
    }
    Playable(m_HUDPackage->m_Emergency, MakeCallback(&SurjoHUD::ShowEmergencyComplete, this));
    m_HUDPackage->m_Emergency.Send("PLAY");
}

void SurjoHUD::HideEmergency() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_Emergency);
    }
}

void SurjoHUD::HidePlayerTurn() {
    if (m_HUDPackage != nullptr) {
        HidePlay(m_HUDPackage->m_PlayerTurn);
    }
}

void SurjoHUD::ShowWinner(s32 player) {
    if (m_HUDPackage != nullptr) {
        SetHidden(m_HUDPackage->m_Winner.object, false);
        m_HUDPackage->m_Winner.PlayWinner(player);
    }
}

void SurjoHUD::HideWinner() {
    if (m_HUDPackage != nullptr) {
        SetHidden(m_HUDPackage->m_Winner.object, true);
    }
}

void SurjoHUD::HideFloatingPrompt() {
    if (m_HUDPackage != nullptr) {
        SetHidden(m_HUDPackage->m_FloatingPrompt.object, true);
    }
}

void SurjoHUD::SetSnapCard(const char* image, GUIStringId name) {
    if (m_HUDPackage == nullptr) {
        return;
    }
    cFeSnapCard& card = m_HUDPackage->m_SnapCard;
    // A null image hides the picture but the name is still set, which gives a card with text
    // alone.
    if (image != nullptr) {
        SetGUIImageTexture(card.m_Image, image);
        SetHidden(card.m_Image.object, false);
    } else {
        SetHidden(card.m_Image.object, true);
    }
    card.m_Name.SetStringId(name);
}

void SurjoHUD::ShowSnapCard(const Callback0<>& callback) {
    // A card that is already up is not restarted; the caller is simply told that it is done.
    if (m_HUDPackage == nullptr || m_SnapCardVisible) {
        callback();
        return;
    }
    cFeSnapCard& card = m_HUDPackage->m_SnapCard;
    // The picture starts hidden, so SetSnapCard must be called after ShowSnapCard; an image set
    // before it would be hidden again here.
    SetHidden(card.m_Image.object, true);
    card.m_PlayCallback = callback;
    card.Send("INTRO");
    m_SnapCardVisible = true;
}

void SurjoHUD::HideSnapCard(const Callback0<>& callback) {
    if (m_HUDPackage == nullptr || !m_SnapCardVisible) {
        callback();
        return;
    }
    // Replaces the intro's callback if that one is still stored. m_SnapCardVisible falls as soon
    // as OUTRO is sent, so it does not tell when the animation has ended.
    m_HUDPackage->m_SnapCard.m_PlayCallback = callback;
    m_HUDPackage->m_SnapCard.Send("OUTRO");
    m_SnapCardVisible = false;
}

void SurjoHUD::HideMiniGameScore(const Callback0<>& callback) {
    // No visibility flag is consulted here, so each call with a package sends OUTRO again and
    // replaces the stored callback.
    if (m_HUDPackage == nullptr || m_HUDPackage->m_MiniGameScore.m_pPackage == nullptr) {
        callback();
        return;
    }
    m_HUDPackage->m_MiniGameScore.m_PlayCallback = callback;
    m_HUDPackage->m_MiniGameScore.Send("OUTRO");
}

void SurjoHUD::HideTargetScore(const Callback0<>& callback) {
    if (m_HUDPackage == nullptr || !m_TargetScoreVisible) {
        callback();
        return;
    }
    m_HUDPackage->m_TargetScore.m_PlayCallback = callback;
    m_HUDPackage->m_TargetScore.Send("OUTRO");
    m_TargetScoreVisible = false;
}

// [SECTION] Score pop-ups

void SurjoHUD::SetMessage(GUIStringId text, ArrayConstRange<GUIArgumentEvaluator> args, s32 player, s32, bool flag, s32 score,
                          u32 kind, const cVector& pos) {
    // Without a package no pop-up starts, so nothing lands and the score is not credited through
    // AddToScore.
    if (m_HUDPackage == nullptr) {
        return;
    }
    cVector offset(0.0f, 0.0f, 0.0f, 0.0f);
    // For a message without a seat, such as player -1, the panel stays -1 and the offset zero.
    s32 panel = -1;
    if (player >= 0 && player < static_cast<s32>(kSeats) && m_Panels[player] < kSeats) {
        panel = static_cast<s32>(m_Panels[player]);
        const FEObject* object = m_HUDPackage->m_PlayerPanels[panel].object;
        if (object != nullptr && object->pData != nullptr) {
            const FEVector3& at = object->GetObjData()->Pos;
            // The offset is the way from the start point to the panel: with the panel at (100, 40)
            // and pos at (300, 200) it is (-200, -160). If the panel has no object data it stays
            // zero, but the panel number is still passed on.
            offset = cVector(at.x - pos.x, at.y - pos.y, at.z - pos.z, 0.0f);
        }
    }
    m_HUDPackage->m_PopupMsgManager.PlayMessage(text, args, panel, player, flag, score, kind, pos, offset, true);
}

void SurjoHUD::Convert3DPosTo2DPos(const cVector& world, cVector& out) {
    HudPositionOfWorldPoint(world, out);
    out.w = 0.0f;
}

// [SECTION] Minigame clock

void SurjoHUD::ShowClock(f32 total) {
    if (m_HUDPackage == nullptr) {
        return;
    }
    cFeSurjoClock& clock = m_HUDPackage->m_MinigameClock;
    // The total is kept in whole seconds while the remaining time keeps its fraction: 90.5 gives a
    // total of 90 and 90.5 remaining.
    clock.m_TotalTime = WholeSeconds(total);
    clock.SetTimeRemaining(total);
    SetHidden(m_HUDPackage->m_MinigameClock.object, false);
    clock.HideRoundObject();
    // Only a hidden clock plays the intro, with dial and digits starting from zero for the fill.
    // On a clock already in view, the call just replaces the total and the time.
    if (clock.m_State == cFeClock::eHIDDEN) {
        if (clock.m_pPackage != nullptr) {
            FEngSetScriptTimeCallback dial(cFeClock::kDialScript, 0);
            clock.m_pPackage->ForAllObjects(dial);
        }
        clock.m_TimeNumbers[0] = S32String{0, 0, 2};
        clock.m_TimeNumbers[1] = S32String{0, 0, 2};
        // The package may answer at once: the state is set before the message goes.
        clock.m_State = cFeClock::ePLAYING_INTRO;
        clock.SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    }
}

s32 SurjoHUD::DialTime(f32 shown, s32 total) {
    if (total <= 0) {
        return 0;
    }
    // The cast cuts to whole degrees before multiplying, so the result moves in steps of 20. For
    // 15 of 60 seconds: 360 * 15 / 60 = 90 degrees, giving 1800; a full dial gives 7200.
    return 20 * static_cast<s32>(360.0f * shown / static_cast<f32>(total));
}

void SurjoHUD::UpdateClock(f32 dt) {
    if (m_HUDPackage == nullptr) {
        return;
    }
    cFeSurjoClock& clock = m_HUDPackage->m_MinigameClock;
    // Acts only while the clock is filling; during intro, outro or the running countdown the call
    // does nothing.
    if (clock.m_State != cFeClock::eCHARGING) {
        return;
    }
    const f32 total = static_cast<f32>(clock.m_TotalTime);
    // Nothing to sweep, or no time to sweep it in: the clock runs at once.
    const bool canFill = clock.m_bCanCharge && clock.m_TotalTime > 0 && clock.m_TimeToCharge > 0.0f;
    if (canFill) {
        const f32 ratio = clock.m_ChargeTimer / clock.m_TimeToCharge;
        // The sweep is capped at the total. With a total of 150, a charge time of 2 and the timer
        // at 1, the ratio is 0.5 and shown is 75: the dial goes to 180 degrees, script time 3600,
        // and with 60 units per minute the digits are 1 and 15.
        const f32 shown = (ratio < 1.0f ? ratio : 1.0f) * total;
        if (clock.m_pPackage != nullptr) {
            FEngSetScriptTimeCallback dial(cFeClock::kDialScript, DialTime(shown > 0.0f ? shown : 0.0f, clock.m_TotalTime));
            clock.m_pPackage->ForAllObjects(dial);
        }
        const s32 minutes = WholeSeconds(shown / clock.m_UnitsPerMinute);
        clock.m_TimeNumbers[0] = S32String{minutes, 0, 2};
        clock.m_TimeNumbers[1] = S32String{WholeSeconds(shown - static_cast<f32>(minutes) * clock.m_UnitsPerMinute), 0, 2};
        if (clock.m_Time.IsChangeable()) {
            // The callbacks hold pointers into m_TimeNumbers, so the numbers live in the clock;
            // locals would be gone once this method returns.
            const GUIArgumentEvaluator arguments[2] = {
                MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&clock.m_TimeNumbers[0])),
                MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&clock.m_TimeNumbers[1]))};
            SetFEStringArguments(clock.m_Time.GetFEString(), arguments, 2);
        }
        // Advanced after drawing, so the first step shows the fill at the timer's starting value.
        clock.m_ChargeTimer += dt;
    }
    if (!canFill || clock.m_ChargeTimer >= clock.m_TimeToCharge) {
        // From here ClockIsReady returns true. A clock that cannot fill gets here on its first
        // step in the filling state, which also keeps the division by m_TimeToCharge away from
        // zero.
        clock.m_State = cFeClock::eCOUNTING_DOWN;
        clock.m_LastUpdateTime = total;
    }
}

bool SurjoHUD::ClockIsReady() const {
    // True without a package, so a game that waits for the fill before starting is not stuck.
    return m_HUDPackage == nullptr || m_HUDPackage->m_MinigameClock.m_State == cFeClock::eCOUNTING_DOWN;
}

void SurjoHUD::HideClock() {
    if (m_HUDPackage == nullptr) {
        return;
    }
    cFeSurjoClock& clock = m_HUDPackage->m_MinigameClock;
    if (clock.m_State != cFeClock::eHIDDEN) {
        // Set before the message for the same reason as in ShowClock: the answer may come during
        // the send. The object's hidden bit is left alone so that the outro can be seen.
        clock.m_State = cFeClock::ePLAYING_OUTRO;
        clock.SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
}

bool SurjoHUD::ClockIsHidden() const {
    return m_HUDPackage != nullptr && m_HUDPackage->m_MinigameClock.m_State == cFeClock::eHIDDEN;
}

void SurjoHUD::SetClock(f32 t) {
    // A total that was cut to 0, as after ShowClock(0.5), makes the clock ignore later times.
    if (m_HUDPackage != nullptr && m_HUDPackage->m_MinigameClock.m_TotalTime > 0) {
        m_HUDPackage->m_MinigameClock.SetTimeRemaining(t);
    }
}

cVector SurjoHUD::GetClockPosition() const {
    if (m_HUDPackage == nullptr || m_HUDPackage->m_MinigameClock.object == nullptr ||
        m_HUDPackage->m_MinigameClock.object->pData == nullptr) {
        // A missing clock gives the zero vector, which a caller cannot tell from a clock placed at
        // the origin.
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const FEVector3& at = m_HUDPackage->m_MinigameClock.object->GetObjData()->Pos;
    return cVector(at.x, at.y, at.z, 0.0f);
}

// [SECTION] Target clock

void SurjoHUD::ShowTargetClock(f32 t, bool countingDown, GUIStringId text, const GUIArgumentEvaluator* args, u32 count) {
    if (m_HUDPackage == nullptr) {
        return;
    }
    cFeSurjoDigitalClock& clock = m_HUDPackage->m_TargetClock;
    // Direction, text and time are filled in before Show, so the clock does not come up with the
    // values of the previous turn.
    clock.m_CountingDown = countingDown;
    clock.SetText(text, args, count);
    clock.SetTimeRemaining(t);
    SetHidden(m_HUDPackage->m_TargetClock.object, false);
    clock.Show();
}

void SurjoHUD::HideTargetClock() {
    if (m_HUDPackage != nullptr) {
        m_HUDPackage->m_TargetClock.Hide();
    }
}

void SurjoHUD::SetTargetClock(f32 t) {
    if (m_HUDPackage != nullptr) {
        m_HUDPackage->m_TargetClock.SetTimeRemaining(t);
    }
}

// [SECTION] Penalty bar

void SurjoHUD::ShowPenaltyBar(f32 max, const Callback0<>& callback) {
    m_PenaltyActive = true;
    if (m_HUDPackage == nullptr || m_HUDPackage->m_PenaltyBar.m_pPackage == nullptr) {
        callback();
        return;
    }
    m_HUDPackage->m_PenaltyBar.PlayIntro(callback);
    m_HUDPackage->m_PenaltyBar.Reset(max);
}

void SurjoHUD::HidePenaltyBar(const Callback0<>& callback) {
    // The callback is either handed to the outro or run at once, so hiding a bar that was never
    // shown still lets the caller go on.
    if (m_PenaltyActive && m_HUDPackage != nullptr && m_HUDPackage->m_PenaltyBar.m_pPackage != nullptr) {
        m_HUDPackage->m_PenaltyBar.PlayOutro(callback);
    } else {
        callback();
    }
    m_PenaltyActive = false;
}

void SurjoHUD::SetPenaltyBar(f32 value) {
    f32 max = 1.0f;
    if (m_HUDPackage != nullptr) {
        m_HUDPackage->m_PenaltyBar.SetBar(value);
        max = m_HUDPackage->m_PenaltyBar.m_MaxValue;
    }
    // Sounds only on a rise and only once the timer has stopped, which depends on Update being
    // called.
    if (m_PenaltySFXTimer.m_State == GameTimer::STATE_STOPPED && value > m_CurrentPenalty) {
        f32 share = max > 0.0f ? value / max : 1.0f;
        share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
        s32 level = static_cast<s32>(10.0f * share);
        // With a maximum of 10, a value of 3.7 gives share 0.37 and level 3. A value of 0.5 cuts
        // to 0 and is lifted to level 1, and values above the maximum stay at 10. A maximum that
        // is not positive counts as a full bar.
        level = level < 1 ? 1 : (level > 10 ? 10 : level);
        const std::string name = "Thermometer_level" + std::to_string(level);
        gAudioInterface.PlaySFX(name.c_str());
        m_PenaltySFXTimer.CountDownMs(1000);
    }
    // Stored even when no sound was played. A rise from 2 to 4 during the quiet second is
    // therefore not made up for later; the value has to rise above 4 to sound again.
    m_CurrentPenalty = value;
}

// [SECTION] Gestures

bool SurjoHUD::GesturesEnabled() const { return m_GesturesAlways || gSettingsManager.HintsEnabled(); }

// Shared end of the ShowGesture overloads. It uses m_HUDPackage unchecked, so CanShowGesture must
// have returned true first. The layout message goes before INTRO so that the hint appears in the
// right arrangement. While m_GestureVisible is up, further hints are dropped, not queued;
// ShowGestureComplete or HideGesture lowers it.
void SurjoHUD::OpenGesture(GUIStringId text, const char* layout) {
    cFeHintGesture& gesture = m_HUDPackage->m_Gesture;
    gesture.m_Text.SetStringId(text);
    gesture.m_Callback = MakeCallback(&SurjoHUD::ShowGestureComplete, this);
    Send(gesture, layout);
    Send(gesture, "INTRO");
    gesture.m_Visible = true;
    m_GestureVisible = true;
}

void SurjoHUD::ShowGesture(const HintGestureArgsWiimote& args) {
    if (!CanShowGesture()) {
        return;
    }
    const cFeWiimoteAnimation& wiimote = m_HUDPackage->m_Gesture.m_Wiimote;
    // The hint may lack this child; the text and layout are still shown then, just without the
    // animation.
    if (wiimote.m_pPackage != nullptr) {
        wiimote.SendMessageTo(HintWiimoteAnimationMessage(args.wiimote), FETargetCode(FETARGET_Package));
    }
    OpenGesture(args.text, "LAYOUTGESTURE");
}

void SurjoHUD::ShowGesture(const HintGestureArgsButton& args) {
    if (!CanShowGesture()) {
        return;
    }
    m_HUDPackage->m_Gesture.m_Button.PlayAnimation(args.type, args.button);
    OpenGesture(args.text, "LAYOUTBUTTON");
}

void SurjoHUD::ShowGesture(const HintGestureArgsButtonWiimote& args) {
    if (!CanShowGesture()) {
        return;
    }
    m_HUDPackage->m_Gesture.m_Button.PlayAnimation(args.type, args.button);
    const cFeWiimoteAnimation& wiimote = m_HUDPackage->m_Gesture.m_Wiimote;
    if (wiimote.m_pPackage != nullptr) {
        wiimote.SendMessageTo(HintWiimoteAnimationMessage(args.wiimote), FETargetCode(FETARGET_Package));
    }
    OpenGesture(args.text, "LAYOUTBUTTONGESTURE");
}

void SurjoHUD::ShowGesture(const HintGestureArgsButtonButton& args) {
    if (!CanShowGesture()) {
        return;
    }
    m_HUDPackage->m_Gesture.m_Button.PlayAnimation(args.type, args.button);
    // The second button has its own widget, so both animations can be set up before the hint
    // opens.
    m_HUDPackage->m_Gesture.m_OtherButton.PlayAnimation(args.otherType, args.otherButton);
    OpenGesture(args.text, "LAYOUTBUTTONBUTTON");
}

void SurjoHUD::HideGesture() {
    if (!m_GestureVisible) {
        return;
    }
    // The widget keeps its own m_Visible; OUTRO is sent only while that is up, but the driver's
    // flag is lowered in either case so that a new hint can open.
    if (m_HUDPackage != nullptr && m_HUDPackage->m_Gesture.m_Visible) {
        Send(m_HUDPackage->m_Gesture, "OUTRO");
        m_HUDPackage->m_Gesture.m_Visible = false;
    }
    m_GestureVisible = false;
}

void SurjoHUD::SetGesturePosition(const cVector& pos) {
    // Without the object or its data the move is dropped and not remembered for later. The w of
    // pos is not used.
    if (m_HUDPackage != nullptr && m_HUDPackage->m_Gesture.object != nullptr && m_HUDPackage->m_Gesture.object->pData != nullptr) {
        m_HUDPackage->m_Gesture.object->SetPosition(FEVector3{pos.x, pos.y, pos.z}, false);
    }
}
