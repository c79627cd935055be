#pragma once
// Which entities are characters, and a character's sitting clone. No entity type of the game is a
// character yet, so both answer "no" unless a classifier is installed (tests install one that names
// their characters).
#include "hybrid_system/Hybrid.h"

namespace Gender {
enum EGender : s32 {
    GENDER_RANDOM = -1,
    GENDER_MALE = 0,
    GENDER_FEMALE = 1,
    GENDER_COUNT = 2,
};
}  // namespace Gender

struct CharacterClassifier {
    bool (*mIsCharacter)(const Hybrid* entity) = nullptr;
    Hybrid* (*mSittingClone)(Hybrid* entity) = nullptr;
};

// Installs the classifier; a default-constructed one restores the built-in answers.
void SetCharacterClassifier(const CharacterClassifier& classifier);

bool IsACharacter(const Hybrid* entity);
// The character's sitting clone, or null.
Hybrid* GetSittingClone(Hybrid* character);
