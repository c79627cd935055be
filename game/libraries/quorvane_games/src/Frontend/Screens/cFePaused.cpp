/*
 * Supplies the rules screen and the game tutorial shown from the pause flow, with the sound
 * samples and package each game's tutorial needs. Both screens offer a message to the
 * default-button handling first and only then treat it as an answer, which leaves through
 * m_Callback. The sample tables and the package names are chosen by separate switches over the
 * game id, so a new game needs an entry in both. RegisterAudio hands the chosen table to the audio
 * interface.
 */
#include "Frontend/Screens/cFePaused.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

// Each table ends with a row of two nulls. AddSamples is given only a pointer and no count, so
// that row is the only sign of where the table stops; new samples go before it.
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
// This table draws on two names in its first column: the response sounds use vimbo_tutorial and
// the command sounds vimbo_tutorial_streamed. A new row has to carry the right one of the two.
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

}  // namespace

// Continue and item 1 mean the same here, so a menu may report either a plain continue or its
// first button. Other items give the count value, which stands for no valid choice.
GenericChoice GetRulesDisplayChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_CONTINUE:
        case GENERICMENUCHOICE_ITEM1:
            return RULESDISPLAYCHOICE_CONTINUE;
        case GENERICMENUCHOICE_BACK:
            return RULESDISPLAYCHOICE_BACK;
        default:
            return RULESDISPLAYCHOICE_COUNT;
    }
}

cFeRulesDisplay::cFeRulesDisplay(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard_Instructions.fng"),
                     PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)) {
    // The title text is set in the body, after the base has been built with its title package.
    SetTitleText(GUIStringId{"$InstructionsTitle"});
}

void cFeRulesDisplay::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue || message == FEMSG_Back) {
        // The rules can only be left, so both messages give the same answer. GetRulesDisplayChoice
        // turns it into RULESDISPLAYCHOICE_BACK; its continue result is not reached from this
        // handler.
        m_Callback.Report(GENERICMENUCHOICE_BACK);
    }
}

// Returns a pointer to a shared static table, which the caller must not free. Glimsy has no case
// of its own: it takes the default, and so does an id that is not listed, so the result is never
// null.
QuorvaneAudio::Samples* cFeGameTutorial::GetGameAudioSamples(QuorvaneGame game) {
    switch (game) {
        case eQUADREL:
            return kQuadrelTutorial;
        case eTORREL:
            return kTorrelTutorial;
        case eSURJO:
            return kSurjoTutorial;
        case eVIMBO:
            return kVimboTutorial;
        default:
            return kGlimsyTutorial;
    }
}

void cFeGameTutorial::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    // BACK is the one message that ends the tutorial, and it is reported as continue rather than
    // back. A CONTINUE message falls through here without an answer.
    if (message == FEMSG_Back) {
        m_Callback.Report(GAMETUTORIALCHOICE_CONTINUE);
    }
}

// Unlike the sample lookup, this has a case for Glimsy, and an unlisted id gives a null name
// instead of another game's tutorial. A caller can therefore tell from the name that there is
// nothing to show.
PackageIdentifier<cFeGameTutorial> GetGameTutorialPackage(QuorvaneGame game) {
    switch (game) {
        case eQUADREL:
            return PackageIdentifier<cFeGameTutorial>("QuadrelIntro.fng");
        case eTORREL:
            return PackageIdentifier<cFeGameTutorial>("TorrelIntro.fng");
        case eGLIMSY:
            return PackageIdentifier<cFeGameTutorial>("GlimsyIntro.fng");
        case eSURJO:
            return PackageIdentifier<cFeGameTutorial>("SurjoIntro.fng");
        case eVIMBO:
            return PackageIdentifier<cFeGameTutorial>("VimboIntro.fng");
        default:
            return PackageIdentifier<cFeGameTutorial>(nullptr);
    }
}

// The table has static storage, so the pointer stays valid for the whole run. An unlisted id
// registers the Glimsy samples.
void cFeGameTutorial::RegisterAudio(QuorvaneGame game) { gAudioInterface.AddSamples(GetGameAudioSamples(game)); }
