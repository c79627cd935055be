#pragma once
// The patient's twelve joke ailments (Gigglebits), classic and remix: per part type the assets of its
// cavity marker, model, outline, card, selection sound, texts and tuning entity. A remix part looks and
// sounds like its classic twin and differs only in its tuning entity. Also the game's sound list and
// ambience. Constant tables.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

enum GigglebitsType : u32 {
    GIGGLEBITS_BUTTERFLIES = 0,
    GIGGLEBITS_RINGING_EAR = 1,
    GIGGLEBITS_BROKEN_HEART = 2,
    GIGGLEBITS_FROG_IN_THROAT = 3,
    GIGGLEBITS_FUNNY_BONE = 4,
    GIGGLEBITS_TENNIS_ELBOW = 5,
    GIGGLEBITS_JOYSTICK_WRIST = 6,
    GIGGLEBITS_TEXTING_THUMB = 7,
    GIGGLEBITS_WATER_ON_THE_KNEE = 8,
    GIGGLEBITS_CHEESY_FEET = 9,
    GIGGLEBITS_WOODEN_LEG = 10,
    GIGGLEBITS_DOG_TIRED = 11,
    GIGGLEBITS_BUTTERFLIES_REMIX = 12,
    GIGGLEBITS_RINGING_EAR_REMIX = 13,
    GIGGLEBITS_BROKEN_HEART_REMIX = 14,
    GIGGLEBITS_FROG_IN_THROAT_REMIX = 15,
    GIGGLEBITS_FUNNY_BONE_REMIX = 16,
    GIGGLEBITS_TENNIS_ELBOW_REMIX = 17,
    GIGGLEBITS_JOYSTICK_WRIST_REMIX = 18,
    GIGGLEBITS_TEXTING_THUMB_REMIX = 19,
    GIGGLEBITS_WATER_ON_THE_KNEE_REMIX = 20,
    GIGGLEBITS_CHEESY_FEET_REMIX = 21,
    GIGGLEBITS_WOODEN_LEG_REMIX = 22,
    GIGGLEBITS_DOG_TIRED_REMIX = 23,
    GIGGLEBITS_PART_COUNT = 24,
};

struct GigglebitsDef {
    const char* selectionGeometry;  // the cavity's marker on the patient
    const char* partGeometry;
    const char* outlineGeometry;
    const char* cardImage;
    const char* selectionSFX;
    GUIStringId name;     // "$SurjoGigglebits<Part>Title"
    GUIStringId success;  // "$SurjoGigglebits<Part>", also the part's description
    const char* dataFile;  // the part's tuning entity (cHybridSurjoPart)
};

inline constexpr u32 kGigglebitsPerBoard = 12;

extern const GigglebitsDef gGigglebitsData[GIGGLEBITS_PART_COUNT];
extern const GigglebitsType GigglebitsListClassic[kGigglebitsPerBoard];
extern const GigglebitsType GigglebitsListRemix[kGigglebitsPerBoard];

// The game's 76 sounds in the bank "surjo", ended by a null pair.
inline constexpr u32 kSurjoSampleCount = 76;
extern QuorvaneAudio::Samples gSurjoSamples[kSurjoSampleCount + 1];
extern const QuorvaneAudio::Samples gSurjoAmbience;
