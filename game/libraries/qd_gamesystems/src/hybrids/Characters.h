#pragma once
// Which entities are characters, and a character's sitting clone. No entity type of the game is a
// character, so that answers "no" unless a classifier is installed (tests install one that names
// their characters); a seated clone is its own sitting clone unless the classifier answers instead.
// The narrower character queries answer "no" for every entity.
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
// No entity of this program is any of these kinds of character.
bool IsAFlyingCharacter(const Hybrid* entity);
bool IsASimpleCharacter(const Hybrid* entity);
bool IsANamedCharacter(const Hybrid* entity);
bool IsAStudentCharacter(const Hybrid* entity);
bool IsAGhostCharacter(const Hybrid* entity);
bool IsAPlayerCharacter(const Hybrid* entity);
bool IsATurretFighterCharacter(const Hybrid* entity);
// No entity hands its plugins character variables: null for every entity.
struct CharacterAnimVars;
struct CharacterIkVars;
CharacterAnimVars* GetCharacterAnimationVariables(Hybrid* entity);
CharacterIkVars* GetCharacterIkVariables(Hybrid* entity);
void ResetCharacter(Hybrid* entity, bool full);
// The seed defaults of the older content's named characters: none.
void HybridSeedHybridNamedCharacter_Init(HybridSeed* seed);
// The entity as a seated clone, or null (an installed classifier's answer instead, when it has one).
Hybrid* GetSittingClone(Hybrid* character);
