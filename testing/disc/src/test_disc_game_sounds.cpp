/*
 * Makes placeholder effects for the hosted games: every event a game has in a category plays the
 * same fading sine. A request for a game walks the whole table and, for each list with that game's
 * name, writes a bank holding the tone and a category file mapping each event's hash to it. The
 * tone's name hash is computed once per list and put in both files, which is how an event finds
 * its sample.
 */
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "testing/audio_hash.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// One category of one game. The game's name selects the list, while the category's name goes into
// the tone's name, the bank's name and both asset paths.
struct GameSoundList {
    const char* game;
    const char* category;
    std::vector<const char*> events;
};

// The events each hosted game registers for its effects, by category.
const std::vector<GameSoundList>& Lists() {
    // A game may have several lists, as Torrel and Glimsy do here. The game names must match the
    // callers' spelling exactly, capitals included, while the categories are spelled as the asset
    // paths need them.
    static const std::vector<GameSoundList> lists = {
    {"Quadrel", "quadrel",
     {
        "cursor_slide", "cursor_side_switch", "line_win", "line_miss", "combo", "chip_rotate", "chip_stop1",
        "chip_stop2", "chip_stop3", "chip_stop4", "chip_endgame_long", "chip_endgame_short", "shoot_hitchip",
        "shoot_hitown", "shoot_nohit", "player_placement", "score_flyoff", "score_tick_up", "point_word_arrive",
        "combo_popup", "krp_throwchip", "krp_chipthrow_loop", "bonus", "explode", "fireworks", "hover_enter",
        "hover_exit", "hover_loop", "scoreadd_enter", "scoreadd_exit", "teleport_enter", "teleport_exit",
        "teleport_loop", "board_drop", "combo_1", "combo_2", "combo_3", "full_drop", "half_drop", "short_drop",
        "first_impact", "second_impact", "blocker_drop",
     }},
    {"Torrel", "torrel",
     {
        "slide_loop", "block_nudge", "block_on_top", "block_on_top_perfect", "block_on_floor", "tower_impact_small",
        "tower_impact_medium", "tower_impact_large", "tower_sway", "tower_fall_large", "tower_fall_small",
        "red_highlight", "green_highlight", "alarm_1", "alarm_2", "points_onscreen", "points_offscreen",
        "points_countdown", "unsteady_level1", "unsteady_level2", "falldown", "elastic_pull", "Torrel_shout",
        "block_pinch", "elastic_stretch", "elastic_release", "tower_explode", "bomb_explode", "block_warning",
        "block_danger", "wrong_colour", "card_deal", "card_exit", "points_count", "hammertime_start", "win_fireworks",
     }},
    {"Torrel", "krp_dpr",
     {
        "hit_by_block",
     }},
    {"Surjo", "surjo",
     {
        "part_selection", "screen_drop_down", "board_flip", "buzz", "pull_out", "success", "fail", "timer_level_1",
        "timer_level_2", "timer_level_3", "Timer_tick", "Card_up", "Pick_up_part", "Butterflies", "Ringing_Ears_Bell",
        "Broken_Heart", "Frog", "Funny_Bone", "Tennis_Elbow", "joystick_wrist", "Texting_Thumb", "Water_Knee_Bucket",
        "Cheesy_Feet", "Wooden_Leg", "Dog", "part_highlight", "part_shrink", "thermometer_appear",
        "thermometer_disappear", "thermometer_shake", "Thermometer_level1", "Thermometer_level2",
        "Thermometer_level3", "Thermometer_level4", "Thermometer_level5", "Thermometer_level6", "Thermometer_level7",
        "Thermometer_level8", "Thermometer_level9", "Thermometer_level10", "emergency_siren", "Germs_Shoot",
        "Germs_Hit", "Germs_Explode", "germ_pulse", "germ_buzz", "germ_swab_off", "germ_mutate", "germ_improve",
        "swab_loop", "tweezers_miss", "tweezers_grab", "through_hole", "miss_hole", "cavity_zoom", "cavity_wall_hit",
        "items_appear", "Pulse_A", "Pulse_B", "Pulse_Incorrect", "difib_correct", "heart_attack_loop",
        "ventilator_pump", "fully_pumped", "pump_level_1", "pump_level_2", "pump_level_3", "pump_level_4",
        "pump_level_5", "needle_move_loop", "needle_boing", "steam_release", "green_sector", "red_sector",
        "surjo_success", "surjo_fail",
     }},
    {"Glimsy", "glimsy",
     {
        "select_picture", "correct_selection", "incorrect_selection", "penguin_enter", "penguin_exit",
        "select_penguin_arb", "penguin_yes", "penguin_no", "card_deal", "card_dock", "card_exit", "card_expand",
        "card_shrink", "round_win", "round_lose", "camera_pan_left", "camera_pan_right", "start_round", "card_win",
        "bid_enter", "bid_exit", "bid_increase", "bid_win", "bid_pass", "bid_confirm", "picture_popin",
        "cannon_enter", "cannon_exit", "cannon_enter_fire", "timer_penalty_whirl", "egg_enter", "rooster_exit",
        "dice_enter", "dice_exit", "spaceship_enter", "spaceship_exit", "spaceship_loop", "spaceship_number",
        "spaceship_tractor",
     }},
    {"Glimsy", "doors",
     {
        "open", "close", "slam",
     }},
    };
    return lists;
}

}  // namespace

// Adds two assets for each matching list, in table order. "Glimsy" yields four: the bank and
// category file of "glimsy", then those of "doors". A name that is in no list yields an empty
// vector.
std::vector<TestDiscAsset> TestDisc::GameSounds(const std::string& game) {
    std::vector<TestDiscAsset> assets;
    for (const GameSoundList& list : Lists()) {
        if (game != list.game) continue;
        const std::string category = list.category;
        // Derived from the category, not the game, so Torrel's two banks hold differently named
        // samples: the hashes of "torrel_tone" and "krp_dpr_tone".
        const std::uint32_t tone = AudioHash(category + "_tone");
        std::vector<std::int16_t> pcm(kGameSoundRate * kGameSoundMs / 1000);
        // The pitch depends on the game alone, so all of a game's categories sound the same and a
        // listener can tell games apart only as far as their pitches differ.
        const double hz = GameSoundHz(game);
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            // Falls in a straight line from 1 at the first sample to 1/size at the last, so the
            // tone dies away without an abrupt stop. An empty buffer never enters the loop, so the
            // division by its size cannot be by zero.
            const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(pcm.size());
            pcm[i] = static_cast<std::int16_t>(kGameSoundPeak * fade *
                                               std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kGameSoundRate));
        }
        SoundBankWriter bank;
        // The name table has a single entry because the bank has a single audible sample, held by
        // the patch that follows.
        bank.Patch({SoundTimbre{}.UserData(BankNameTable({tone})).Pcm16({{0, 0, 0, 0}}, 32000)});
        bank.Patch({SoundTimbre{}.Pcm16({pcm}, kGameSoundRate)});
        CategoryDataWriter data;
        // The bank's name is its asset path without the leading "Revolution\Audio\" and the
        // extension: "doors" gives DPR\games\doors_sfx here and
        // Revolution\Audio\DPR\games\doors_sfx.sdt below. Change one and the other must follow.
        data.BankName("DPR\\games\\" + category + "_sfx");
        for (const char* name : list.events) {
            CategoryEvent event;
            event.id = AudioHash(name);
            event.flags = 0x200;  // two-dimensional: heard wherever the listener is
            event.maxDistance = 60;
            CategorySound sound;
            // Equal limits leave the pan no range to vary in.
            sound.minPan = sound.maxPan = 50;
            sound.samples.push_back(CategorySample{100, 0, tone});
            event.sounds.push_back(sound);
            data.Event(event);
        }
        assets.push_back({"Revolution\\Audio\\DPR\\games\\" + category + "_sfx.sdt", "SDT", bank.Build()});
        assets.push_back({"Revolution\\Audio\\DPR\\games\\" + category + ".cat", "MAP", data.Build()});
    }
    return assets;
}

}  // namespace Testing
