/*
 * Builds the constant tables that the tweezers game looks up by part type, plus its list of
 * sounds. One list of twelve rows is expanded twice, first with the classic macro and then with
 * the remix one, so the two halves of the part table cannot drift apart. A part type is itself the
 * index into that table, and the two board lists give the types that belong to each board. The
 * selection sounds named in the rows appear again, spelled the same, in the sound list.
 */
#include "Games/Surjo/SurjoGigglebits.h"

// Leaves its brace open on purpose: the classic or remix macro adds the last field and closes it.
// Stem names the geometry and Text the strings, because the two can differ: the Butterfly row
// gives "Butterfly_Model" but "$SurjoGigglebitsButterfliesTitle".
#define SURJO_PART(Stem, card, sfx, Text) \
    {#Stem "_Selection", #Stem "_Model", #Stem "_Outline", card, sfx, "$SurjoGigglebits" Text "Title", "$SurjoGigglebits" Text
#define SURJO_CLASSIC(Stem, card, sfx, Text) SURJO_PART(Stem, card, sfx, Text), "Part_" #Stem}
#define SURJO_REMIX(Stem, card, sfx, Text) SURJO_PART(Stem, card, sfx, Text), "Part_" #Stem "_Remix"}
// Row order must follow GigglebitsType, since nothing in a row states its type. FrogInThroat is
// the fourth row, so it lands at index 3 and, in the second expansion, at 12 + 3 = 15, which is
// GIGGLEBITS_FROG_IN_THROAT_REMIX. Swapping two rows would still compile but give both parts the
// wrong assets.
#define SURJO_BOARD(ROW)                                                      \
    ROW(Butterfly, "WT_Sj_Butterfly_CM", "Butterflies", "Butterflies"),       \
    ROW(RingingEar, "WT_Sj_RingingEars_CM", "Ringing_Ears_Bell", "RingingEar"), \
    ROW(BrokenHeart, "WT_Sj_Broken_Heart_CM", "Broken_Heart", "BrokenHeart"), \
    ROW(FrogInThroat, "WT_Sj_Frog_CM", "Frog", "FrogInThroat"),               \
    ROW(FunnyBone, "WT_Sj_FunnyBone_CM", "Funny_Bone", "FunnyBone"),          \
    ROW(TennisElbow, "WT_Sj_TennisElbow_CM", "Tennis_Elbow", "TennisElbow"),  \
    ROW(JoystickWrist, "WT_Sj_JoystickWrist_CM", "joystick_wrist", "JoystickWrist"), \
    ROW(TextingThumb, "WT_Sj_PhoneFinger_CM", "Texting_Thumb", "TextingThumb"), \
    ROW(WaterOnTheKnee, "WT_Sj_WaterKnee_CM", "Water_Knee_Bucket", "WaterOnTheKnee"), \
    ROW(CheesyFeet, "WT_Sj_Cheesy_Feet_CM", "Cheesy_Feet", "CheesyFeet"),     \
    ROW(WoodenLeg, "WT_Sj_WoodenLeg_CM", "Wooden_Leg", "WoodenLeg"),          \
    ROW(DogTired, "WT_Sj_DogTired_CM", "Dog", "DogTired")

// The array has a fixed size of 24, so a thirteenth row would fail to compile, while a missing one
// would shift the remix half down and leave null pointers at the end.
const GigglebitsDef gGigglebitsData[GIGGLEBITS_PART_COUNT] = {SURJO_BOARD(SURJO_CLASSIC), SURJO_BOARD(SURJO_REMIX)};

#undef SURJO_BOARD
#undef SURJO_REMIX
#undef SURJO_CLASSIC
#undef SURJO_PART

// Slot n holds type n here and type n + 12 in the remix list, so the same slot means the same
// ailment on both boards: slot 2 is 2 here and 14 there.
const GigglebitsType GigglebitsListClassic[kGigglebitsPerBoard] = {
    GIGGLEBITS_BUTTERFLIES,    GIGGLEBITS_RINGING_EAR,     GIGGLEBITS_BROKEN_HEART,       GIGGLEBITS_FROG_IN_THROAT,
    GIGGLEBITS_FUNNY_BONE,     GIGGLEBITS_TENNIS_ELBOW,    GIGGLEBITS_JOYSTICK_WRIST,     GIGGLEBITS_TEXTING_THUMB,
    GIGGLEBITS_WATER_ON_THE_KNEE, GIGGLEBITS_CHEESY_FEET,  GIGGLEBITS_WOODEN_LEG,         GIGGLEBITS_DOG_TIRED};
const GigglebitsType GigglebitsListRemix[kGigglebitsPerBoard] = {
    GIGGLEBITS_BUTTERFLIES_REMIX,       GIGGLEBITS_RINGING_EAR_REMIX,  GIGGLEBITS_BROKEN_HEART_REMIX,
    GIGGLEBITS_FROG_IN_THROAT_REMIX,    GIGGLEBITS_FUNNY_BONE_REMIX,   GIGGLEBITS_TENNIS_ELBOW_REMIX,
    GIGGLEBITS_JOYSTICK_WRIST_REMIX,    GIGGLEBITS_TEXTING_THUMB_REMIX, GIGGLEBITS_WATER_ON_THE_KNEE_REMIX,
    GIGGLEBITS_CHEESY_FEET_REMIX,       GIGGLEBITS_WOODEN_LEG_REMIX,   GIGGLEBITS_DOG_TIRED_REMIX};

#define S(name) {"surjo", name}
// Each entry is a bank and sound pair. The extra slot past kSurjoSampleCount holds the null pair
// that ends the list, so a new sound goes before it and the count goes up by one. Too low a count
// fails to compile, and too high a one adds further null pairs at the end.
QuorvaneAudio::Samples gSurjoSamples[kSurjoSampleCount + 1] = {
    S("part_selection"), S("screen_drop_down"), S("board_flip"), S("buzz"), S("pull_out"), S("success"), S("fail"),
    S("timer_level_1"), S("timer_level_2"), S("timer_level_3"), S("Timer_tick"), S("Card_up"), S("Pick_up_part"),
    S("Butterflies"), S("Ringing_Ears_Bell"), S("Broken_Heart"), S("Frog"), S("Funny_Bone"), S("Tennis_Elbow"),
    S("joystick_wrist"), S("Texting_Thumb"), S("Water_Knee_Bucket"), S("Cheesy_Feet"), S("Wooden_Leg"), S("Dog"),
    S("part_highlight"), S("part_shrink"), S("thermometer_appear"), S("thermometer_disappear"), S("thermometer_shake"),
    S("Thermometer_level1"), S("Thermometer_level2"), S("Thermometer_level3"), S("Thermometer_level4"),
    S("Thermometer_level5"), S("Thermometer_level6"), S("Thermometer_level7"), S("Thermometer_level8"),
    S("Thermometer_level9"), S("Thermometer_level10"), S("emergency_siren"), S("Germs_Shoot"), S("Germs_Hit"),
    S("Germs_Explode"), S("germ_pulse"), S("germ_buzz"), S("germ_swab_off"), S("germ_mutate"), S("germ_improve"),
    S("swab_loop"), S("tweezers_miss"), S("tweezers_grab"), S("through_hole"), S("miss_hole"), S("cavity_zoom"),
    S("cavity_wall_hit"), S("items_appear"), S("Pulse_A"), S("Pulse_B"), S("Pulse_Incorrect"), S("difib_correct"),
    S("heart_attack_loop"), S("ventilator_pump"), S("fully_pumped"), S("pump_level_1"), S("pump_level_2"),
    S("pump_level_3"), S("pump_level_4"), S("pump_level_5"), S("needle_move_loop"), S("needle_boing"),
    S("steam_release"), S("green_sector"), S("red_sector"), S("surjo_success"), S("surjo_fail"), {nullptr, nullptr},
};
#undef S

const QuorvaneAudio::Samples gSurjoAmbience = {"surjo_ambience", "surjo_ambience"};
