/*
 * Drives the strap, legal and press-start screens of the boot sequence, turning package messages
 * into callbacks and sounds. The strap screen chooses its picture once, at construction, from the
 * SKU key and the checked system language, and swaps it in for the one its package came with.
 * Continue then hands control to m_Callback on each of the three screens.
 */
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/BootUpFlow.h"
#include "Wii/Pointer.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"

namespace {

constexpr const char* kTypingSound = "type_letter";

// Letters with at most one '-', 1 to 5 characters: anything else never reaches a file name.
bool IsLanguageCode(const char* code) {
    if (code == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(code);
    if (length == 0 || length > 5) {
        return false;
    }
    u32 dashes = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // isalpha is undefined for negative values, which a plain char above 127 can give, hence
        // the unsigned cast.
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (c == '-') {
            ++dashes;
        } else if (std::isalpha(c) == 0) {
            return false;
        }
    }
    return dashes <= 1;
}

}  // namespace

void MakeWiiStrapImageName(char* out, std::size_t size, const char* skuKey, const char* languageCode) {
    if (out == nullptr || size == 0) {
        return;
    }
    // The comparison below is case-sensitive: only "EN-GB" exactly takes the special names. "FR"
    // on a US key gives "StrapA_US_FR.tga"; "EN-GB" elsewhere gives "StrapA_EU_Neutral.tga".
    const char* code = IsLanguageCode(languageCode) ? languageCode : "EN-GB";
    const bool english = std::strcmp(code, "EN-GB") == 0;
    const int written = skuKey != nullptr && strcasecmp(skuKey, "WII_NA") == 0
                            ? std::snprintf(out, size, "StrapA_US_%s.tga", english ? "EN-US" : code)
                            : std::snprintf(out, size, "StrapA_EU_%s.tga", english ? "Neutral" : code);
    // snprintf ends a truncated name itself, but after an error the buffer's contents can't be
    // relied on, so it becomes an empty string.
    if (written < 0) {
        out[0] = '\0';
    }
}

void KeepTypingSoundPlaying() {
    if (!gAudioInterface.IsSFXPlaying(kTypingSound)) {
        gAudioInterface.PlaySFX(kTypingSound);
    }
}

cFeWiiStrap::cFeWiiStrap(FEPackage* package) : cFeScreen(package), m_Image(package, FEHashUpper("StrapA")) {
    Wii::gPointer.TurnOffAllPointers();
    // Without a Locale instance the key stays null, which selects the "StrapA_EU_" names.
    const char* skuKey = nullptr;
    if (Morwel::Modules::Locale::GetInstance() != nullptr) {
        skuKey = Morwel::Modules::Locale::SKU().GetSKUKey();
    }
    char name[kImageNameSize];
    MakeWiiStrapImageName(name, sizeof name, skuKey, Morwel::System::GetOSLanguageCode());
    // The old handle is released first, because the next line overwrites the only copy held here.
    UnregisterGUIImage(m_Image.m_ImageHandle.handle);
    m_Image.m_ImageHandle.handle = RegisterGUIImage(name);
}

void cFeWiiStrap::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

cFeZephQuorvaneLegalScreen::cFeZephQuorvaneLegalScreen(FEPackage* package)
    : cFeBase(package),
      m_MessageBox(package, FEHashUpper("BackCard"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {}

void cFeZephQuorvaneLegalScreen::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

cFePressStart::cFePressStart(FEPackage* package)
    : cFeScreen(package), m_PressStart(package, kButton, PackageIdentifier<cFeMenuButtonItem>(nullptr)) {
    Wii::gPointer.TurnOffAllPointers();
    m_PressStart.SetText(GUIStringId("$BootUpPressStart"));
}

void cFePressStart::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    } else if (message == kExitSound) {
        // This sound and the typing sound leave the screen up; only Continue calls the callback.
        gAudioInterface.PlaySFX("mii_exit");
    } else if (message == FEHash("SCROLL") && g_ifSplashMovieIsDone) {
        KeepTypingSoundPlaying();
    }
}
