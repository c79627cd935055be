/*
 * Carries the toy game from its options to its outro. Init stores the options and picks the music,
 * PostLoadInit sets up players, scene references and devices and then enters the intro, and the
 * game-play state builds the HUD, the mascot and the mode object. On each play step the clock
 * saved by SimUpdate reaches the mode through UpdateGameMode, and mExitGame is the flag that ends
 * play. The HUD pointer is static and is also handed to the speech player, so both copies must be
 * cleared whenever the HUD goes.
 */
#include "Games/Vimbo/Vimbo.h"

#include <algorithm>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Frontend/Flows/GameIntroFlow.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/GameReport.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboGame.h"
#include "Games/Vimbo/VimboGameshow.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Wii/Pointer.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/render/PluginRender.h"
#include "platform/wpad.h"

namespace {

constexpr u32 kFirstLocalType = QuorvaneGameOptions::kLocalPlayerType;
// Radians in one degree, so 92 degrees becomes about 1.606.
constexpr float kDegrees = 0.0174533f;

}  // namespace

// By kind: the spoken actions and "incorrect", calls, responses, effect sounds, colours, spin sounds,
// the other spoken lines, the front end's sounds.
QuorvaneAudio::Samples gVimboSamples[kVimboSamplePairs + 1] = {
    {"vimbo_speech", "incorrect"},
    {"vimbo_speech", "vimbo"},
    {"vimbo_speech", "pull_it"},
    {"vimbo_speech", "twist_it"},
    {"vimbo_speech", "flick_it"},
    {"vimbo_speech", "shout_it"},
    {"vimbo_speech", "freeze"},
    {"vimbo_speech", "shake_it"},
    {"vimbo_speech", "spin_it"},
    {"vimbo_speech", "wind_it"},
    {"vimbo_speech", "squeeze_it"},
    {"vimbo_speech", "box_it"},
    {"vimbo", "vimbo_call"},
    {"vimbo", "pull_it_call"},
    {"vimbo", "twist_it_call"},
    {"vimbo", "flick_it_call"},
    {"vimbo", "shout_it_call"},
    {"vimbo", "freeze_it_call"},
    {"vimbo", "shake_it_call"},
    {"vimbo", "spin_it_call"},
    {"vimbo", "box_it_call"},
    {"vimbo", "vimbo_response"},
    {"vimbo", "pull_it_response"},
    {"vimbo", "twist_it_response"},
    {"vimbo", "flick_it_response"},
    {"vimbo", "shout_it_response"},
    {"vimbo", "freeze_it_response"},
    {"vimbo", "shake_it_response"},
    {"vimbo", "spin_it_response"},
    {"vimbo", "wind_it_response"},
    {"vimbo", "squeeze_it_response"},
    {"vimbo", "box_it_response"},
    {"vimbo", "score_tick"},
    {"vimbo", "score_flyoff"},
    {"vimbo", "colour_change"},
    {"vimbo", "select"},
    {"vimbo", "wrong"},
    {"vimbo", "round_end"},
    {"vimbo", "level_up"},
    {"vimbo", "end_fireworks"},
    {"vimbo", "correct_vfx"},
    {"vimbo", "mirra_says"},
    {"vimbo_speech", "green"},
    {"vimbo_speech", "white"},
    {"vimbo_speech", "yellow"},
    {"vimbo_speech", "blue"},
    {"vimbo_speech", "pink"},
    {"vimbo_speech", "purple"},
    {"vimbo_speech", "red"},
    {"vimbo_speech", "orange"},
    {"vimbo", "vimbo_spin"},
    {"vimbo", "vimbo_spin_loop"},
    {"vimbo", "vimbo_spin_slow_down"},
    {"vimbo_speech", "end_bad"},
    {"vimbo_speech", "end_ok"},
    {"vimbo_speech", "end_good"},
    {"vimbo_speech", "encourage"},
    {"vimbo_speech", "success"},
    {"vimbo_speech", "pass_it"},
    {"vimbo_speech", "woohoo"},
    {"vimbo_speech", "yeow_1"},
    {"vimbo_speech", "oo_so_close"},
    {"vimbo_speech", "focus_concentrate"},
    {"vimbo_speech", "you_can_do_this"},
    {"vimbo_speech", "too_fast_for_ya"},
    {"vimbo_speech", "my_first_time_playing_vimbo"},
    {"vimbo_speech", "hellooo"},
    {"vimbo_speech", "ok"},
    {"vimbo_speech", "ace"},
    {"vimbo_speech", "out_of_time"},
    {"vimbo_speech", "vimbo_to_start"},
    {"vimbo_speech", "vimbo_to_start"},
    {"FrontEnd", "game_choice"},
    {"FrontEnd", "star_rotation"},
    {nullptr, nullptr},
};

// The order matters, since KrpIdleForGenre returns positions in this array: 2 is the plain idle, 3
// salsa, 4 rock and 5 disco. Moving an entry means changing that method too.
KRP::AnimationState gVimboIdleAnimations[KRP::kIdleAnimationCount] = {
    {"vimbo_stand_idle", true},         {"Generic_win", true},             {"vimbo_krp_idle_01", true},
    {"vimbo_krp_salsa_idle_01", true},  {"vimbo_krp_rock_idle_01", true},  {"vimbo_krp_disco_idle_01", true},
    {"vimbo_krp_freeze_it", true},
};

// [SECTION] Life of the game

Vimbo::Vimbo() { mRewardsManager.Reset(); }

// The mode goes first, while the players, devices and HUD it was initialised with still exist. The
// static HUD pointer is nulled along with its holder, or later readers would follow it to a dead
// screen.
Vimbo::~Vimbo() {
    mVimboGame.reset();
    mHudHolder.Clear();
    m_HudScreen = nullptr;
    UnregisterAll();
    Games::ForgetStateHashOf(this);
}

void Vimbo::Init(const QuorvaneGameOptions& options) {
    QuorvaneGameBase::Init(options);
    // Has to come before the sequencer starts, because the music type is read from m_Options and
    // not from the argument.
    SetGameOptions(&options);
    mGameTime = cTime();
    mSequencer.Init(GetMusicTypeFromOptionsVal(m_Options.optionMusicType));
    mEnableWarmupGlyphs = true;
    mEnableSubtitles = false;
    m_HudScreen = nullptr;
    mExitGame = false;
    mLastTime = cTime();
    mVimboGame.reset();
    // The one speech manager outlives each game: a line queued or playing in the last one (its emitter
    // long gone) must not hold this one's voice.
    g_VimboSpeechManager.Clear();
}

void Vimbo::DeInit() {
    mSequencer.Deinit();
    QuorvaneGameBase::DeInit();
    mVimboGame.reset();
    // The hash function was registered with this object as its context, so it is withdrawn here as
    // well as in the destructor; a call after the object's end would read freed memory.
    Games::ForgetStateHashOf(this);
}

// Null leaves the present options as they are.
void Vimbo::SetGameOptions(const QuorvaneGameOptions* options) {
    if (options == nullptr) {
        return;
    }
    // The dynamic type decides how much is copied: a full VimboOptions replaces the whole record.
    if (const auto* own = dynamic_cast<const VimboOptions*>(options)) {
        m_Options = *own;
    } else {
        // A plain record overwrites just the base part, so the fields that VimboOptions adds keep
        // their earlier values.
        static_cast<QuorvaneGameOptions&>(m_Options) = *options;
    }
}

s32 Vimbo::GetMaxLocalPlayers() {
    s32 connected = 0;
    for (u32 chan = 0; chan < 4; ++chan) {
        u32 type = 0;
        // A channel counts when its probe reports no error; the type written back plays no part.
        // With no remote the sum 0 is raised to 1, and with three it stays 3.
        connected += WPADProbe(static_cast<s32>(chan), &type) == WPAD_ERR_NONE ? 1 : 0;
    }
    return std::min(std::max(connected, 1), GetMaxPlayers());
}

s32 Vimbo::GetScore(s32 i) {
    const VimboPlayer* player = GetVimboPlayer(i);
    return player != nullptr ? player->mScoreManager->GetCorrectScoreForGamemode() : 0;
}

bool Vimbo::SimUpdate(const cTime& time) {
    // Stored before the base runs the step, because the states get no time argument and read mNow
    // instead.
    mNow = time;
    return QuorvaneGameBase::SimUpdate(time);
}

// Neither argument is used: mTimeDelta is worked out in GamePlayState::Update, so speech ages by
// the step of the play clock.
void Vimbo::RenderUpdate(sRenderScene&, const cTime&) { g_VimboSpeechManager.Update(mTimeDelta); }

// The order is fixed by what each step reads. RegisterAll asks the players for their types, so
// InitPlayers comes first; InitDevices looks up the locator and the effects through references
// that RegisterAll has registered. The state hash reads the players and is installed after they
// are initialised.
void Vimbo::PostLoadInit() {
    InitPlayers();
    RegisterAll();
    InitDevices();
    SetGravity(cVector(0.0f, -98.0f, 0.0f, 0.0f));
    m_AnimationTimer.CountDownSeconds(0.0f);
    Games::SetStateHash(&Vimbo::StateHash, this);
    SetStateToIntro();
}

// Fills all four seats, used or not, so later loops can run over the whole array and test for
// e_NO_TYPE. With two local players and no others the count is 2: seats 0 and 1 take their types
// from the options, and seats 2 and 3 get no type.
void Vimbo::InitPlayers() {
    const VimboOptions& options = m_Options;
    const u32 count = options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
    for (s32 i = 0; i < kDevices; ++i) {
        const u32 type = options.playerTypes[i];
        if (static_cast<u32>(i) < count) {
            // A local type also names the remote: kFirstLocalType itself gives controller 0 and
            // the value after it controller 1. A smaller type falls back to the seat number, which
            // also keeps the unsigned subtraction from wrapping.
            const s32 controller = type >= kFirstLocalType ? static_cast<s32>(type - kFirstLocalType) : i;
            mPlayers[i].Init(i, type > 3 ? e_LOCAL_PLAYER : e_NO_TYPE, options.scoreType, static_cast<s32>(options.gameMode),
                             controller, nullptr);
        } else {
            mPlayers[i].Init(i, e_NO_TYPE, options.scoreType, static_cast<s32>(options.gameMode), 0, nullptr);
        }
    }
    mPlayerOrder.Init(mPlayers);
}

// Of the references made per seat here, the device model alone has the seat in its name,
// VimboDevice0 to VimboDevice3; the others register one name for all four seats.
void Vimbo::RegisterAll() {
    mKrumpleLocator.Register("KrumpleLocator");
    for (s32 i = 0; i < kDevices; ++i) {
        mVimboDeviceRepresentation[i].Register(("VimboDevice" + std::to_string(i)).c_str());
        mVimboDeviceFlickIt[i].Register("VimboFlickIt");
        mVimboDeviceSpinIt[i].Register("VimboSpinIt");
        mVimboDeviceShakeIt[i].Register("VimboShakeIt");
        mVimboDeviceWindIt[i].Register("VimboWindIt");
        // These seven effects share a single name, while pull, twist and the device spin below
        // have names of their own.
        for (HybridRef* effect : {&mEffectFlickIt[i], &mEffectSpinIt[i], &mEffectFreezeIt[i], &mEffectShakeIt[i], &mEffectWindIt[i],
                                  &mEffectVimbo[i], &mEffectShoutIt[i]}) {
            effect->Register("VimboEffectVimbo");
        }
        mEffectPullIt[i].Register("VimboEffectPullIt");
        mEffectTwistIt[i].Register("VimboEffectTwistIt");
        mEffectDeviceSpin[i].Register("VimboEffectSpin");
    }
    mEffectScreenShake.Register("VimboEffectScreenShake");
    mEffectMusic.Register("VimboEffectMusic");
    mEffectBeatVimbo.Register("VimboEffectBeatVimbo");
    mEffectFreezeMist.Register("VimboEffectFreezeMist");
    mVimboDeviceSinglePlayerLocator.Register("VimboDeviceSinglePlayerLocator");
    mController.Register("VimboWiimote");
    // Only the players who play hold score sparkles.
    for (VimboPlayer& player : mPlayers) {
        if (player.GetPlayerType() != e_NO_TYPE) {
            player.RegisterAll();
        }
    }
}

// Has to match RegisterAll for the references the game itself holds: fifteen per device, the
// mascot's locator and six single ones. A reference added there needs an entry here.
void Vimbo::UnregisterAll() {
    mKrumpleLocator.UnRegister();
    for (s32 i = 0; i < kDevices; ++i) {
        for (HybridRef* ref : {&mVimboDeviceRepresentation[i], &mVimboDeviceFlickIt[i], &mVimboDeviceSpinIt[i], &mVimboDeviceShakeIt[i],
                               &mVimboDeviceWindIt[i], &mEffectFlickIt[i], &mEffectSpinIt[i], &mEffectFreezeIt[i], &mEffectShakeIt[i],
                               &mEffectWindIt[i], &mEffectVimbo[i], &mEffectPullIt[i], &mEffectTwistIt[i], &mEffectShoutIt[i],
                               &mEffectDeviceSpin[i]}) {
            ref->UnRegister();
        }
    }
    for (HybridRef* ref : {&mEffectScreenShake, &mEffectMusic, &mEffectBeatVimbo, &mEffectFreezeMist, &mVimboDeviceSinglePlayerLocator,
                           &mController}) {
        ref->UnRegister();
    }
}

// All four devices get the same placement, which stays the identity when the locator is not in the
// scene. The spin effect is separate for each device, while the music and mist effects are shared.
void Vimbo::InitDevices() {
    cMatrix placement;
    placement.BuildIdentity();
    if (const Hybrid* locator = mVimboDeviceSinglePlayerLocator.GetpHybrid()) {
        placement = locator->mPosition;
    }
    for (s32 i = 0; i < kDevices; ++i) {
        mDevices[i].Init(&mVimboDeviceRepresentation[i], placement, GetPtrToSpinEffectBrisa(i), GetPtrToMusicEffectBrisa(),
                         GetPtrToFreezeMistEffectBrisa());
    }
}

// [SECTION] Modes

void Vimbo::InitGameMode() {
    // The turn order is rebuilt from the seats that have a type and then shuffled, before the
    // mode's Init receives the game. With seats 0 and 2 in use the list is {0, 2} before the
    // shuffle.
    mPlayerOrder.mPlayerList.clear();
    for (s32 i = 0; i < kDevices; ++i) {
        if (mPlayers[i].GetPlayerType() != e_NO_TYPE) {
            mPlayerOrder.mPlayerList.push_back(i);
        }
    }
    mPlayerOrder.RandomisePlayOrder(false);
    mPlayerOrder.mLastDisabledPlayer = -1;
    mVimboGame.reset();
    // The starting state for a game mode outside the switch: no mode object and eModeNone.
    // UpdateGameMode and the outro test the pointer for that reason.
    mModeName = eModeNone;
    switch (m_Options.gameMode) {
        case 0:
        case 1:
            mVimboGame = std::make_unique<VimboGame>();
            mModeName = eModeStandard;
            break;
        case 2:
        case 4: {
            auto mode = std::make_unique<VimboGameshowWatchItMatchIt>();
            // Modes 2 and 4 are the same show with a different forced request, voice for 2 and
            // colour for 4, and both go by the same mode name.
            mode->mIntensityController.mForceRequestType = m_Options.gameMode == 2 ? eRequestTypeVoice : eRequestTypeColour;
            mVimboGame = std::move(mode);
            mModeName = eModeGameShowColoursMemoryMatch;
            break;
        }
        case 3:
            mVimboGame = std::make_unique<VimboGameshowCheckpointChallenge>();
            mModeName = eModeGameShowCheckpointChallenge;
            break;
        case 5:
        case 6:
        case 9: {
            // Three modes share this class: 5 plain, 6 with voice requests and mMirraSays, 9 with
            // colour confusion. Each gets its own mode name below.
            auto mode = std::make_unique<VimboGameshowLastOneStanding>();
            if (m_Options.gameMode == 6) {
                mode->mIntensityController.mForceRequestType = eRequestTypeVoice;
                mode->mMirraSays = true;
            }
            mode->mColourConfusion = m_Options.gameMode == 9;
            mVimboGame = std::move(mode);
            mModeName = m_Options.gameMode == 5   ? eModeGameShowLastOneStanding
                        : m_Options.gameMode == 6 ? eModeGameshowFollowMyLead
                                                  : eModeGameShowColourConfusion;
            break;
        }
        case 7:
            mVimboGame = std::make_unique<VimboGameshowRoundTrip>();
            mModeName = eModeGameshowRoundTrip;
            break;
        case 8:
            mVimboGame = std::make_unique<VimboGameshowHeadToHead>();
            mModeName = eModeGameshowHeadToHead;
            break;
        default: break;
    }
    if (mVimboGame != nullptr) {
        // Called after the fields above are set, so the mode's Init can already see the forced
        // request type and the flags.
        mVimboGame->Init(this, m_Options);
    }
    if (!m_Options.isGameShowMiniGame) {
        return;
    }
    // A tie or the end of the game makes this round a decider, the one case in which the lives
    // brought in from the show count.
    const bool decider = m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
                         m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame;
    for (s32 i = 0; i < kDevices; ++i) {
        // Done after the mode's Init, so these lives settings have the last word. All four seats
        // are written, including those without a type.
        VimboPlayer::VimboPlayerScore* score = mPlayers[i].mScoreManager;
        if (!decider) {
            score->mLivesMode = VimboPlayer::VimboPlayerScore::eLivesMode_Off;
            continue;
        }
        score->mLivesMode = VimboPlayer::VimboPlayerScore::eLivesMode_OnlyTake;
        score->mLivesRemaining = m_Options.gameShowLives[i];
        // A seat that arrives with no lives leaves the turn order without a message. With four
        // players and lives {2, 0, 1, 0}, seats 1 and 3 go, seats 0 and 2 play on, and
        // mLastDisabledPlayer ends as 3.
        if (score->mLivesRemaining < 1) {
            DisablePlayer(i, false);
        }
    }
}

void Vimbo::UpdateGameMode(cTime clock) {
    if (mVimboGame != nullptr) {
        mVimboGame->Update(clock);
    }
    // Read after the mode's update, so an exit the mode asks for ends play in the same step.
    // GamePlayState::Enter clears the flag for the next play.
    if (mExitGame) {
        FinishedStateGamePlay();
    }
}

// Folds the state that decides play into one number by 32-bit FNV-1a. The order of the folds is
// part of the result, so moving, adding or dropping one changes the hash for the same state.
u32 Vimbo::StateHash(const void* context) {
    const Vimbo* game = static_cast<const Vimbo*>(context);
    u32 hash = 2166136261u;
    const auto fold = [&hash](u32 value) {
        // Bytes are taken from the lowest up by shifting, so the result does not depend on the
        // byte order of the machine.
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 16777619u;
        }
    };
    for (const VimboPlayer& player : game->mPlayers) {
        const VimboPlayer::VimboPlayerScore* score = player.mScoreManager;
        fold(static_cast<u32>(score->mScore));
        fold(static_cast<u32>(score->mTotalCorrectActions));
        fold(static_cast<u32>(score->mLivesRemaining));
    }
    // The order of the list counts as well as its content: {0, 1} and {1, 0} give different
    // inputs, so a different shuffle shows up here.
    for (const s32 id : game->mPlayerOrder.mPlayerList) {
        fold(static_cast<u32>(id));
    }
    fold(static_cast<u32>(game->mSequencer.m_CurrentBeat));
    fold(static_cast<u32>(game->mDevices[0].mActiveComponentList.size()));
    fold(game->mExitGame ? 1u : 0u);
    return hash;
}

// [SECTION] Players

VimboPlayer* Vimbo::GetPtrToCurrentPlayer() { return GetVimboPlayer(mPlayerOrder.GetCurrentPlayerID()); }

// The turn moves on whether or not it is announced; the flag governs just the HUD and the spoken
// request. The HUD is told after the move, so it shows the new player, and the speech is requested
// even without a HUD.
void Vimbo::NextPlayer(bool announce) {
    mPlayerOrder.NextPlayer();
    if (announce) {
        if (m_HudScreen != nullptr) {
            m_HudScreen->SetActivePlayer(mPlayerOrder.GetCurrentPlayerID());
        }
        g_VimboSpeechManager.RequestEvent(eSpeechPassPad);
    }
}

void Vimbo::DisablePlayer(s32 id, bool showMessage) {
    // Sent before the list is searched, so the message does not depend on the seat still being in
    // the order.
    if (showMessage && m_HudScreen != nullptr) {
        m_HudScreen->SetNamedMessage(id, GUIStringId(""), id, id, false, cVector(0.0f, 150.0f, 0.0f, 0.0f));
    }
    std::deque<s32>& list = mPlayerOrder.mPlayerList;
    const auto found = std::find(list.begin(), list.end(), id);
    // A seat that is already out, or never played, changes nothing, and mLastDisabledPlayer keeps
    // its value. Callers may therefore pass any seat.
    if (found == list.end()) {
        return;
    }
    list.erase(found);
    mPlayerOrder.mLastDisabledPlayer = id;
}

s32 Vimbo::KrpIdleForGenre(s32 genre) {
    switch (genre) {
        case 1: return 4;
        case 2: return 3;
        case 3: return 5;
        default: return 2;
    }
}

void Vimbo::SetKrpIdleType(s32 genre) {
    // Remembered in the member as well as applied, so the idle chosen for the genre can be read
    // back later.
    mKrpDefaultIdle = KrpIdleForGenre(genre);
    gKrumple.SetIdleState(static_cast<KRP::IdleState>(mKrpDefaultIdle));
}

s32 Vimbo::GetMusicTypeFromOptionsVal(u32 value) {
    // A value restored from damaged settings takes the default, a random genre.
    if (value == 0 || value > static_cast<u32>(cVimboSequencer::kSongs)) {
        return VimboRand(0, cVimboSequencer::kSongs);
    }
    // The option counts genres from 1 and the sequencer from 0, so 3 becomes 2. Zero was dealt
    // with above, so the result cannot be negative.
    return static_cast<s32>(value) - 1;
}

// Any negative seat is reported as a draw, not just -1.
void Vimbo::NameResult(s32 seat) const { Games::NamePlayResult(seat >= 0 ? seat : Games::kResultDraw); }

// [SECTION] Scene

Hybrid* Vimbo::GetPtrToComponentHybrid(ComponentType type, s32 i) const {
    // A seat out of range gives null, the same answer as a component without a model, so one null
    // test covers both for the caller.
    if (i < 0 || i >= kDevices) {
        return nullptr;
    }
    switch (type) {
        case VimboComponent::eCompTypeTwistIt:
        case VimboComponent::eCompTypePullIt:
        case VimboComponent::eCompTypeVimbo:
        case VimboComponent::eCompTypeShoutIt: return mVimboDeviceRepresentation[i].GetpHybrid();
        case VimboComponent::eCompTypeFlickIt: return mVimboDeviceFlickIt[i].GetpHybrid();
        case VimboComponent::eCompTypeSpinIt: return mVimboDeviceSpinIt[i].GetpHybrid();
        case VimboComponent::eCompTypeShakeIt: return mVimboDeviceShakeIt[i].GetpHybrid();
        case VimboComponent::eCompTypeWindIt: return mVimboDeviceWindIt[i].GetpHybrid();
        default: return nullptr;
    }
}

PluginBrisa* Vimbo::GetPtrToComponentEffectBrisa(ComponentType type, s32 i) const {
    if (i < 0 || i >= kDevices) {
        return nullptr;
    }
    // Indexed by component type, so the entries must stand in the order of the enum. A type added
    // there without an entry here would leave a null slot, and the return below would dereference
    // it.
    const HybridRef* effects[VimboComponent::eCompTypeCount] = {
        &mEffectTwistIt[i], &mEffectPullIt[i], &mEffectVimbo[i],  &mEffectShoutIt[i],  &mEffectFlickIt[i],
        &mEffectSpinIt[i],  &mEffectShakeIt[i], &mEffectWindIt[i], &mEffectFreezeIt[i],
    };
    // The range test must come first, since the type is used as an index.
    return type >= 0 && type < VimboComponent::eCompTypeCount ? VimboEntities::Effect(effects[type]->GetpHybrid()) : nullptr;
}

PluginBrisa* Vimbo::GetPtrToSpinEffectBrisa(s32 i) const {
    return i >= 0 && i < kDevices ? VimboEntities::Effect(mEffectDeviceSpin[i].GetpHybrid()) : nullptr;
}

PluginBrisa* Vimbo::GetPtrToMusicEffectBrisa() const { return VimboEntities::Effect(mEffectMusic.GetpHybrid()); }

PluginBrisa* Vimbo::GetPtrToFreezeMistEffectBrisa() const { return VimboEntities::Effect(mEffectFreezeMist.GetpHybrid()); }

PluginBrisa* Vimbo::GetPtrToScreenShakeEffectBrisa() const { return VimboEntities::Effect(mEffectScreenShake.GetpHybrid()); }

PluginBrisa* Vimbo::GetPtrToBeatVimboEffectBrisa() const { return VimboEntities::Effect(mEffectBeatVimbo.GetpHybrid()); }

// [SECTION] The game's states

void Vimbo::IntroState::Enter(QuorvaneGameBase* game) {
    Vimbo* vimbo = static_cast<Vimbo*>(game);
    gGameIntroFlow.Begin();
    // Device 0 alone is shown and animated, as it is the one that carries the play.
    vimbo->mDevices[0].SetDeviceVisible(true);
    vimbo->mDevices[0].PlayAnimation("Intro");
}

void Vimbo::IntroState::Update(QuorvaneGameBase* game) {
    // A false return from the flow is taken as the end of the intro. The flow is driven by the
    // saved step clock, as this method gets no time of its own.
    if (!gGameIntroFlow.SimUpdate(static_cast<Vimbo*>(game)->mNow)) {
        game->FinishedStateIntro();
    }
}

// Quitting on exit closes the flow however the state is left, not just when it has run to its end.
void Vimbo::IntroState::Exit(QuorvaneGameBase*) { gGameIntroFlow.Quit(); }

void Vimbo::SetUpMascot() {
    gKrumple.SetModel("Krumple");
    gKrumple.SetOn(true);
    // Both the locator and the mascot's own hybrid must exist; without either the mascot stays
    // where it is but still plays its entry.
    if (const Hybrid* locator = mKrumpleLocator.GetpHybrid(); locator != nullptr && gKrumple.GetHybrid() != nullptr) {
        gKrumple.SetPositionWithCut(locator->mPosition);
    }
    gKrumple.PlayAnimation("vimbo_krp_enter", false, false);
    Hybrid* controller = mController.GetpHybrid();
    if (controller == nullptr) {
        return;
    }
    // The controller joint is tried first and needs no offset. If that attachment fails, the
    // remote goes on the wrist with a fixed turn and shift that put it in the hand; the angles are
    // written in degrees and converted for BuildRotate.
    if (!gKrumple.AttachHybrid(nullptr, "LT_Controller", controller)) {
        cMatrix offset;
        offset.BuildRotate(cVector(-39.626f * kDegrees, -1.675f * kDegrees, 92.0f * kDegrees, 0.0f));
        offset.wa = cVector(-2.376f, 0.766f, 1.146f, 1.0f);
        gKrumple.AttachHybrid(&offset, "LT_Wrist", controller);
    }
    // The remote in the mascot's hand shows, however its stream left it.
    if (HybridPlugin* render = gHybridManager.GetpPlugin(controller, ePLUGIN_RENDER)) {
        static_cast<PluginRender*>(render)->SetHiddenFlag(false);
    }
}

// The HUD, the mascot and the reset devices are put in place before InitGameMode, so the mode
// starts with them ready. The exit flag, the last time and the scores are cleared after it, which
// overrides anything the mode's Init left in them.
void Vimbo::GamePlayState::Enter(QuorvaneGameBase* game) {
    Vimbo* vimbo = static_cast<Vimbo*>(game);
    const VimboOptions& options = vimbo->m_Options;
    // Drawn apart from the genre Init took when the option leaves the choice to chance.
    vimbo->mSequencer.SetPieceToPlay(GetMusicTypeFromOptionsVal(options.optionMusicType));
    GetCamera().ChangeCamera("VimboCamera", 2.0f);
    // The camera is started just when it is not already running; otherwise the change of camera
    // above is enough.
    if (!GetCamera().m_CameraActive) {
        GetCamera().StartCamera();
    }
    m_HudScreen = vimbo->mHudHolder.SetPackage(PackageIdentifier<cFeVimboHud_Base>(cFeVimboHud_Base::kPackageName));
    if (m_HudScreen != nullptr) {
        m_HudScreen->SetNumPlayers(static_cast<s32>(options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers));
        // The speech player keeps its own pointer to the HUD, which Exit has to take back before
        // the screen can be forgotten.
        g_VimboSpeechManager.mVimboSpeechPlayer.SetHud(m_HudScreen);
    }
    vimbo->SetUpMascot();
    for (VimboDevice& device : vimbo->mDevices) {
        device.Reset();
    }
    vimbo->InitGameMode();
    gKrumple.SetIdleAnimations(gVimboIdleAnimations);
    gKrumple.SetIdleState(KRP::eDEFAULT);
    vimbo->mExitGame = false;
    vimbo->mLastTime = cTime();
    for (VimboPlayer& player : vimbo->mPlayers) {
        // The toy is played by gesture: no pointer shows for any player's remote.
        const s32 controller = player.GetControllerIndex();
        // The controller number indexes the pointer array, so a negative or too large one is
        // skipped.
        if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
            Wii::gPointer.mData[controller].active = false;
            Wii::gPointer.mData[controller].brisaEffectActive = false;
        }
        player.mScoreManager->mScore = 0;
    }
    PlatformTrace("Vimbo: game mode %u, %d players in the order\n", options.gameMode,
                  static_cast<int>(vimbo->mPlayerOrder.mPlayerList.size()));
}

void Vimbo::GamePlayState::Update(QuorvaneGameBase* game) {
    Vimbo* vimbo = static_cast<Vimbo*>(game);
    const cTime clock = vimbo->mNow;
    // A last time this small counts as a play that has just begun, and the step gets a delta of
    // zero rather than all the time on the clock. With a last time of 0 and a clock of 5000 the
    // delta is 0; at 5016 the next step gets 16.
    if (vimbo->mLastTime < cTime(3)) {
        vimbo->mLastTime = clock;
    }
    vimbo->mTimeDelta = clock - vimbo->mLastTime;
    vimbo->mLastTime = clock;
    if (m_HudScreen != nullptr) {
        m_HudScreen->m_bUseSubtitles = vimbo->mEnableSubtitles;
        // The HUD updates before the mode, so what the mode changes in this step reaches the HUD's
        // own update in the next one.
        m_HudScreen->Update();
    }
    vimbo->UpdateGameMode(clock);
    vimbo->mHintsManager.Update(static_cast<u32>(clock.Milliseconds()));
}

void Vimbo::GamePlayState::Exit(QuorvaneGameBase* game) {
    Vimbo* vimbo = static_cast<Vimbo*>(game);
    // Rewards are given first, while the HUD and the mode object are both still there.
    vimbo->mRewardsManager.GiveRewards();
    vimbo->mHudHolder.Clear();
    // The holder has let the screen go, so the static pointer and the speech player's copy are
    // nulled with it. The mode object is left alone here, because the outro still calls its
    // DeInit.
    m_HudScreen = nullptr;
    g_VimboSpeechManager.mVimboSpeechPlayer.SetHud(nullptr);
    // The mascot is a global that outlasts this game, so a speed changed during play must not
    // carry over.
    gKrumple.SetAnimSpeed(1.0f);
}

void Vimbo::OutroState::Enter(QuorvaneGameBase* game) {
    Vimbo* vimbo = static_cast<Vimbo*>(game);
    vimbo->mSequencer.End();
    // The mascot's exit animation is left out when the rewards display has set m_exitToKRP.
    if (!vimbo->m_DisplayUnlockedRewardsState.m_exitToKRP) {
        gKrumple.PlayAnimation("vimbo_krp_exit", false, false);
    }
    vimbo->PlayCameraOutro();
    // The mode is shut down here but not destroyed; the object itself goes in Vimbo::DeInit or the
    // destructor. The pointer is null when the game mode had no object.
    if (vimbo->mVimboGame != nullptr) {
        vimbo->mVimboGame->DeInit();
    }
}
