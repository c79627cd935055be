/*
 * Answers the animation events of a game's tutorial package with sounds, and the player's buttons
 * with a frame skip or an exit. An event is first tried as a gesture, which sounds once until the
 * counters are reset, then as a streamed sound, and last against a sound map built while compiling
 * from the event names. Started streams are remembered in a list so that a skip or an exit can
 * silence them along with the mapped samples. The sample lists at the top belong to each game and
 * have to be registered through RegisterAudio, which the screen does not do itself.
 */
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeGameTutorial.h"

#include <array>
#include <utility>

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "audio/AudioHelper.h"

namespace {

// Each entry is a bank and a sample in it. The pair of nulls must stay last, because the pointer
// given to AddSamples carries no length.
QuorvaneAudio::Samples kQuadrelTutorial[] = {
    {"quadrel_tutorial", "tut_full_drop"},     {"quadrel_tutorial", "tut_blocker_drop"},
    {"quadrel_tutorial", "tut_cursor_slide"},  {"quadrel_tutorial", "tut_cursor_side_switch"},
    {"quadrel_tutorial", "tut_line_win"},      {"quadrel_tutorial", "tut_first_impact"},
    {"quadrel_tutorial", "tut_second_impact"}, {nullptr, nullptr}};
QuorvaneAudio::Samples kTorrelTutorial[] = {
    {"torrel_tutorial", "tut_card_deal"},         {"torrel_tutorial", "tut_card_exit"},
    {"torrel_tutorial", "tut_block_nudge"},       {"torrel_tutorial", "tut_pointer_movement"},
    {"torrel_tutorial", "tut_slide_loop"},        {"torrel_tutorial", "tut_elastic_pull"},
    {"torrel_tutorial", "tut_block_extract"},     {"torrel_tutorial", "tut_block_on_top_perfect"},
    {"torrel_tutorial", "tut_block_on_top"},      {"torrel_tutorial", "tut_block_slide_long"},
    {nullptr, nullptr}};
QuorvaneAudio::Samples kGlimsyTutorial[] = {
    {"glimsy_tutorial", "tut_select_picture"},    {"glimsy_tutorial", "tut_correct_selection"},
    {"glimsy_tutorial", "tut_incorrect_selection"}, {"glimsy_tutorial", "tut_card_deal"},
    {"glimsy_tutorial", "tut_card_exit"},         {"glimsy_tutorial", "tut_card_expand"},
    {"glimsy_tutorial", "tut_cannon_enter"},      {"glimsy_tutorial", "tut_cannon_exit"},
    {"glimsy_tutorial", "tut_cannon_enter_fire"}, {"glimsy_tutorial", "tut_timer_penalty_whirl"},
    {"glimsy_tutorial", "tut_dice_enter"},        {"glimsy_tutorial", "tut_dice_exit"},
    {"glimsy_tutorial", "tut_spaceship_enter"},   {"glimsy_tutorial", "tut_spaceship_exit"},
    {"glimsy_tutorial", "tut_spaceship_loop"},    {"glimsy_tutorial", "tut_spaceship_number"},
    {"glimsy_tutorial", "tut_spaceship_tractor"}, {"glimsy_tutorial", "tut_select_picture"},
    {"glimsy_tutorial", "tut_penguin_enter"},     {"glimsy_tutorial", "tut_penguin_exit"},
    {"glimsy_tutorial", "tut_penguin_yes"},       {"glimsy_tutorial", "tut_penguin_no"},
    {"glimsy_tutorial", "tut_roll_icon_enter"},   {nullptr, nullptr}};
QuorvaneAudio::Samples kSurjoTutorial[] = {
    {"surjo_tutorial", "tut_part_selection"}, {"surjo_tutorial", "tut_card_up"},
    {"surjo_tutorial", "tut_tweezers_miss"},  {"surjo_tutorial", "tut_object_move"},
    {"surjo_tutorial", "tut_needle_boing"},   {"surjo_tutorial", "tut_red_sector"},
    {"surjo_tutorial", "tut_green_sector"},   {nullptr, nullptr}};
// The eight gesture names are in the bank with the streamed suffix, yet their events are absent
// from kStreamedEvents, so they play through the sound map like the other samples.
QuorvaneAudio::Samples kVimboTutorial[] = {
    {"vimbo_tutorial", "tut_vimbo_response"},    {"vimbo_tutorial", "tut_pull_it_response"},
    {"vimbo_tutorial", "tut_flick_it_response"}, {"vimbo_tutorial", "tut_shout_it_response"},
    {"vimbo_tutorial", "tut_shake_it_response"}, {"vimbo_tutorial", "tut_box_it_response"},
    {"vimbo_tutorial", "tut_twist_it_response"}, {"vimbo_tutorial", "tut_spin_it_response"},
    {"vimbo_tutorial_streamed", "tut_vimbo"},    {"vimbo_tutorial_streamed", "tut_pull_it"},
    {"vimbo_tutorial_streamed", "tut_flick_it"}, {"vimbo_tutorial_streamed", "tut_twist_it"},
    {"vimbo_tutorial_streamed", "tut_shout_it"}, {"vimbo_tutorial_streamed", "tut_spin_it"},
    {"vimbo_tutorial_streamed", "tut_shake_it"}, {"vimbo_tutorial_streamed", "tut_box_it"},
    {nullptr, nullptr}};

// The UI engine's message hash, computed while compiling.
constexpr u32 EventHash(const char* text) {
    // Starts from all ones, then multiplies by 33 and adds each byte, wrapping at 32 bits. For
    // "NEXT" the steps are 45, 1554, 51370 and 1695294, which is 0x0019DE3E. The cast to unsigned
    // char keeps bytes above 127 from being added as negative numbers.
    u32 hash = 0xFFFFFFFFu;
    for (; *text != '\0'; ++text) {
        hash = hash * 33u + static_cast<unsigned char>(*text);
    }
    return hash;
}

// The events of the tutorial sound map, in the map's order ("TUT_PART_SELECTION" is listed twice).
constexpr const char* kSoundEvents[cFeGameTutorial::kTutorialSounds] = {
    "CANNON_ENTER", "CANNON_EXIT", "CANNON_ENTER_FIRE", "EGG_ENTER", "ROOSTER_EXIT", "DICE_ENTER", "DICE_EXIT",
    "OPEN", "CLOSE", "SLAM", "CARD_DEAL", "TUT_CARD_DEAL", "CARD_DOCK", "CARD_EXIT", "TUT_CARD_EXIT", "CARD_EXPAND",
    "CARD_SHRINK", "SPACESHIP_ENTER", "SPACESHIP_EXIT", "SPACESHIP_LOOP", "SPACESHIP_NUMBER", "SPACESHIP_TRACTOR",
    "SELECT_PICTURE", "PENGUIN_ENTER", "PENGUIN_EXIT", "TUT_PENGUIN_NO", "TUT_PENGUIN_YES", "TUT_INCORRECT_SELECTION",
    "TUT_ROLL_ICON_ENTER", "TUT_BOX_IT", "TUT_SHAKE_IT", "TUT_SPIN_IT", "TUT_SHOUT_IT", "TUT_TWIST_IT",
    "TUT_FLICK_IT", "TUT_PULL_IT", "TUT_VIMBO", "TUT_VIMBO_RESPONSE", "TUT_PULL_IT_RESPONSE", "TUT_FLICK_IT_RESPONSE",
    "TUT_TWIST_IT_RESPONSE", "TUT_SHOUT_IT_RESPONSE", "TUT_SPIN_IT_RESPONSE", "TUT_SHAKE_IT_RESPONSE",
    "TUT_BOX_IT_RESPONSE", "TUT_PART_SELECTION", "TUT_PART_SELECTION", "TUT_CARD_UP", "TUT_TWEEZERS_MISS",
    "TUT_OBJECT_MOVE", "TUT_NEEDLE_BOING", "TUT_RED_SECTOR", "TUT_GREEN_SECTOR", "TUT_FULL_DROP", "TUT_FIRST_IMPACT",
    "TUT_SECOND_IMPACT", "TUT_LINE_WIN", "TUT_CURSOR_SIDE_SWITCH", "TUT_BLOCKER_DROP", "TUT_CURSOR_SLIDE",
    "TUT_BLOCK_NUDGE", "TUT_POINTER_MOVEMENT", "TUT_SLIDE_LOOP", "TUT_ELASTIC_PULL", "TUT_BLOCK_EXTRACT",
    "TUT_BLOCK_ON_TOP_PERFECT", "TUT_BLOCK_ON_TOP", "TUT_BLOCK_SLIDE_LONG", "MENU_IN", "MENU_OUT",
};

// The sample of an event: its name in lower case, with "tut_" put in front of names that do not begin
// with "TUT_" (the two menu sounds keep their own names).
struct SampleName {
    // Zero-filled, so a name of up to 39 characters is followed by its terminator without one
    // being written.
    char text[40] = {};
};
constexpr bool StartsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}
// Two texts that are each a prefix of the other have the same length and the same characters.
constexpr bool Same(const char* a, const char* b) { return StartsWith(a, b) && StartsWith(b, a); }
constexpr SampleName SampleOf(const char* event) {
    SampleName name;
    u32 at = 0;
    // "CARD_DEAL" becomes "tut_card_deal", and so does "TUT_CARD_DEAL", so both events share one
    // sample. "MENU_IN" becomes "menu_in".
    if (!StartsWith(event, "TUT_") && !Same(event, "MENU_IN") && !Same(event, "MENU_OUT")) {
        for (const char c : {'t', 'u', 't', '_'}) {
            name.text[at++] = c;
        }
    }
    // Stops with one byte to spare, so a longer name would be cut at 39 characters and still end
    // in a zero.
    for (; *event != '\0' && at + 1 < sizeof name.text; ++event) {
        name.text[at++] = *event >= 'A' && *event <= 'Z' ? static_cast<char>(*event - 'A' + 'a') : *event;
    }
    return name;
}
template <std::size_t... I>
constexpr std::array<SampleName, sizeof...(I)> MakeSampleNames(std::index_sequence<I...>) {
    // The pack expands to one SampleOf call per index, in the order of kSoundEvents, so entry i of
    // the names belongs to event i. Fewer names than kTutorialSounds would leave null entries,
    // which cannot be read in a constant expression, so the build would fail.
    return {SampleOf(kSoundEvents[I])...};
}
// The sound map keeps pointers into this array, so it must have static storage and be defined
// before the map.
constexpr auto kSampleNames = MakeSampleNames(std::make_index_sequence<cFeGameTutorial::kTutorialSounds>{});
template <std::size_t... I>
constexpr std::array<GUISoundMapElement, sizeof...(I)> MakeSoundMap(std::index_sequence<I...>) {
    return {GUISoundMapElement{EventHash(kSoundEvents[I]), kSampleNames[I].text}...};
}
constexpr auto kSoundMap = MakeSoundMap(std::make_index_sequence<cFeGameTutorial::kTutorialSounds>{});

// Events streamed on one of the facade's two streamed emitters.
struct StreamedEvent {
    // The hash of the event's name, compared with the incoming message in PlayStreamedEvent. A
    // message listed here does not reach the sound map, unless it is also a gesture, which is
    // tested first.
    u32 message;
    const char* bank;
    const char* sound;
};
constexpr StreamedEvent kStreamedEvents[] = {
    {EventHash("SELECT_TIGER"), "glimsy_tutorial_streamed", "tut_select_tiger"},
    {EventHash("SELECT_WHALE"), "glimsy_tutorial_streamed", "tut_select_whale"},
    {EventHash("SELECT_GNOME"), "glimsy_tutorial_streamed", "tut_select_gnome"},
    {EventHash("TUT_GERM_PULSE"), "surjo_tutorial_streamed", "tut_germ_pulse"},
    {EventHash("TUT_GERM_AMBIENCE"), "surjo_tutorial_streamed", "tut_germ_ambience"},
    {EventHash("TUT_BODY_CAVITY_AMBIENCE"), "surjo_tutorial_streamed", "tut_body_cavity_ambience"},
    {0x7A408BE3, "surjo_tutorial_streamed", "tut_ventilator_ambience"},
    {EventHash("TUT_SURJO_AMBIENCE"), "surjo_tutorial_streamed", "tut_surjo_ambience"},
};

constexpr u32 kAccept = EventHash("ACCEPT");
constexpr u32 kSkipFrame = EventHash("SKIPFRAME");

}  // namespace

// Points at the first of kTutorialSounds elements. There is no end marker, so readers must bring
// the count themselves.
const GUISoundMapElement* const cFeGameTutorial::TUTORIAL_SOUND_MAP = kSoundMap.data();

cFeGameTutorial::cFeGameTutorial(FEPackage* package)
    : cFeScreen(package),
      mSkipFramePrompt(package, kSkipFramePrompt, PackageIdentifier<cFePromptSmall>(nullptr)),
      mSkipAllPrompt(package, kSkipAllPrompt, PackageIdentifier<cFePromptSmall>(nullptr)) {
    mSkipFramePrompt.mText.SetText(GUIStringId("$TutorialPromptNext"));
    mSkipFramePrompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
    mSkipAllPrompt.mText.SetText(GUIStringId("$TutorialPromptPlay"));
    mSkipAllPrompt.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
    // Held for the life of the screen; the destructor releases it with the same name and second
    // argument, and the two must stay matched.
    audio::helper::HoldSnapshot(audio::helper::MakeHash("tutorials"), 0);
}

cFeGameTutorial::~cFeGameTutorial() { audio::helper::ReleaseSnapshot(audio::helper::MakeHash("tutorials"), 0); }

void cFeGameTutorial::HandleEvent(u32 message, FEObject*, u32) {
    // The default button handling goes first, and a message it takes goes no further.
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == kAccept) {
        // Sounds stop before the package is told to skip, so that those fired by the next frame
        // are not cut off with the old ones.
        StopAllTutorialAudioEvents();
        SendMessageTo(kSkipFrame, FETargetCode(FETARGET_Package));
    } else if (message == FEMSG_Back) {
        StopAllTutorialAudioEvents();
        // Leaving reports CONTINUE even though the message is BACK; GAMETUTORIALCHOICE_BACK is not
        // reported from here.
        m_Callback.Report(GAMETUTORIALCHOICE_CONTINUE);
    } else if (message == kResetCounts) {
        ResetStreamedEventCounts();
    }
}

u32* cFeGameTutorial::GestureCounter(u32 message) {
    // The labels are compile-time hashes, so two gesture names with the same hash would be refused
    // as duplicate cases. A new gesture needs a case here and an entry in
    // ResetStreamedEventCounts.
    switch (message) {
        case EventHash("TUT_BOX_IT"): return &m__TUT_BOX_IT__count;
        case EventHash("TUT_SHAKE_IT"): return &m__TUT_SHAKE_IT__count;
        case EventHash("TUT_SPIN_IT"): return &m__TUT_SPIN_IT__count;
        case EventHash("TUT_SHOUT_IT"): return &m__TUT_SHOUT_IT__count;
        case EventHash("TUT_TWIST_IT"): return &m__TUT_TWIST_IT__count;
        case EventHash("TUT_FLICK_IT"): return &m__TUT_FLICK_IT__count;
        case EventHash("TUT_PULL_IT"): return &m__TUT_PULL_IT__count;
        case EventHash("TUT_VIMBO"): return &m__TUT_VIMBO__count;
        default: return nullptr;
    }
}

// Finds the message in kStreamedEvents and starts its sound on the first facade slot that is empty
// or has finished. True means the message was a streamed event, not that a sound began: with both
// slots busy it still returns true, and the caller does not try the sound map.
bool cFeGameTutorial::PlayStreamedEvent(u32 message) {
    for (const StreamedEvent& event : kStreamedEvents) {
        if (event.message != message) {
            continue;
        }
        audio::IEmitter* started = nullptr;
        // Taken by reference, so an emitter created below is stored in the facade and can be
        // reused by a later event.
        for (audio::IEmitter*& slot : gAudioInterface.mpStreamedEmitters) {
            if (slot != nullptr && slot->IsPlaying()) {
                continue;
            }
            // A slot whose emitter has finished is used again for the new bank.
            const u32 bank = audio::helper::MakeHash(event.bank);
            if (slot == nullptr) {
                slot = audio::helper::CreateSFXEmitter(bank, false);
            } else {
                slot->AttachResource(static_cast<s32>(bank));
            }
            started = slot;
            // Creation may have left the slot null; the event then stays silent and the slot is
            // tried again next time.
            if (started != nullptr) {
                started->PlayEvent(audio::helper::MakeHash(event.sound));
            }
            break;
        }
        // One entry per streamed event, null when nothing was started. An emitter that finished
        // and was reused appears more than once.
        m_streamedEvents.push_back(started);
        return true;
    }
    return false;
}

void cFeGameTutorial::HandleSpecialEvent(u32 message, FEObject*, u32) {
    if (u32* counter = GestureCounter(message)) {
        // A gesture's counter is 0 or 1. If "TUT_BOX_IT" fires three times, the first sets it to 1
        // and plays, and the other two return here until kResetCounts clears it.
        if (*counter >= 1) {
            return;
        }
        *counter = 1;
    } else if (PlayStreamedEvent(message)) {
        return;
    }
    // Reached by gestures heard for the first time and by messages that are neither gestures nor
    // streamed events.
    PlayGUISoundSample(message, TUTORIAL_SOUND_MAP, TUTORIAL_SOUND_MAP + kTutorialSounds);
}

// Stops mapped samples by name and streamed ones by emitter. Whichever game is shown, the whole
// map is walked, so samples shared by two events are simply checked twice.
void cFeGameTutorial::StopAllTutorialAudioEvents() {
    for (u32 i = 0; i < kTutorialSounds; ++i) {
        if (gAudioInterface.IsSFXPlaying(TUTORIAL_SOUND_MAP[i].sampleName)) {
            gAudioInterface.StopSFX(TUTORIAL_SOUND_MAP[i].sampleName);
        }
    }
    for (audio::IEmitter* emitter : m_streamedEvents) {
        // The pointer is compared with the facade's two slots before anything is called on it,
        // because a remembered emitter may no longer be in either. The list only notes emitters
        // and does not delete them.
        const bool ours = emitter != nullptr && (emitter == gAudioInterface.mpStreamedEmitters[0] ||
                                                 emitter == gAudioInterface.mpStreamedEmitters[1]);
        if (ours && emitter->IsPlaying()) {
            emitter->Stop();
        }
    }
    m_streamedEvents.clear();
}

void cFeGameTutorial::ResetStreamedEventCounts() {
    // Holds the same eight counters as GestureCounter; one left out would let its gesture play
    // only once in the life of the screen.
    for (u32* counter : {&m__TUT_BOX_IT__count, &m__TUT_SHAKE_IT__count, &m__TUT_SPIN_IT__count, &m__TUT_SHOUT_IT__count,
                         &m__TUT_TWIST_IT__count, &m__TUT_FLICK_IT__count, &m__TUT_PULL_IT__count, &m__TUT_VIMBO__count}) {
        *counter = 0;
    }
}

// The lists have static storage, so the returned pointer stays valid after the screen is gone.
QuorvaneAudio::Samples* cFeGameTutorial::GetGameAudioSamples(QuorvaneGame game) {
    switch (game) {
        case eQUADREL: return kQuadrelTutorial;
        case eTORREL: return kTorrelTutorial;
        case eSURJO: return kSurjoTutorial;
        case eVIMBO: return kVimboTutorial;
        default: return kGlimsyTutorial;
    }
}

void cFeGameTutorial::RegisterAudio(QuorvaneGame game) { gAudioInterface.AddSamples(GetGameAudioSamples(game)); }

// Unlike GetGameAudioSamples, which falls back to the Glimsy list, an unlisted game gets a null
// name here, so Glimsy needs its own case.
PackageIdentifier<cFeGameTutorial> GetGameTutorialPackage(QuorvaneGame game) {
    switch (game) {
        case eQUADREL: return PackageIdentifier<cFeGameTutorial>("QuadrelIntro.fng");
        case eTORREL: return PackageIdentifier<cFeGameTutorial>("TorrelIntro.fng");
        case eGLIMSY: return PackageIdentifier<cFeGameTutorial>("GlimsyIntro.fng");
        case eSURJO: return PackageIdentifier<cFeGameTutorial>("SurjoIntro.fng");
        case eVIMBO: return PackageIdentifier<cFeGameTutorial>("VimboIntro.fng");
        default: return PackageIdentifier<cFeGameTutorial>(nullptr);
    }
}
