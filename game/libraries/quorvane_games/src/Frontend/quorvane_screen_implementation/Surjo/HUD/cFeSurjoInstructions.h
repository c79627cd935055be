#pragma once
// The instructions card shown before a minigame, on "SurjoInstructions.fng": a title, the target and
// two lines of instructions, each with its shadow, and a button prompt. Its text objects are known by
// their name hashes only. The package's "CONTINUE" (the player's button) calls the screen's callback.
// Main thread only.
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

class cFeSurjoInstructions : public cFeBase {
public:
    static constexpr const char* kPackageName = "SurjoInstructions.fng";
    // Text and shadow hashes of the title, target, primary, secondary and prompt texts.
    static constexpr u32 kTitle[2] = {0xEB709D3D, 0x552AB7E3};
    static constexpr u32 kTarget[2] = {0xCF24C5E2, 0xE6A60848};
    static constexpr u32 kPrimary[2] = {0x6C80375F, 0xE741E385};
    static constexpr u32 kSecondary[2] = {0x92A8B783, 0xFCFAEEA9};
    static constexpr u32 kPrompt[2] = {0xBAFD077D, 0x796DD223};
    // The message that opens the card.
    static constexpr u32 kOpen = 0x6292A441;

    explicit cFeSurjoInstructions(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    cFeStringShadow m_TitleText;
    cFeStringShadow m_TargetText;
    cFeStringShadow m_PrimaryText;
    cFeStringShadow m_SecondaryText;
    cFeStringShadow m_PromptText;
    Callback0<> m_Callback;
};
