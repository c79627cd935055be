/*
 * Passes fade and motion blur settings on to the renderer's singletons. Initialise reads the
 * command line once; after that the four fade calls go through Request, which drops them if fades
 * are disabled. The state queries read the fade pass directly, and nothing about a running fade is
 * stored here.
 */
#include "environment_manager/EnvironmentManager.h"

#include <cmath>
#include <cstdlib>

#include "Common/PlatformTrace.h"
#include "cFadeRender.h"
#include "cMotionBlurRenderCG.h"
#include "framework/core/commandline/CommandLine.h"

void EnvironmentManager::Initialise() {
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    mFadeDisabled = commandLine != nullptr && commandLine->FindOption("nofade");
    const char* blur = nullptr;
    // Without the option, or without a value for it, the blur factor is left as it was.
    if (commandLine != nullptr && commandLine->FindOption("motionblur", &blur) && blur != nullptr) {
        char* end = nullptr;
        const float strength = std::strtof(blur, &end);
        // The whole text must be a number: "0.5" passes, while "0.5x" stops before the end and an
        // overflowing "1e99" becomes infinite, so both give no blur.
        if (end == blur || *end != '\0' || !std::isfinite(strength) || strength < 0.0f) {
            PlatformTrace("EnvironmentManager::Initialise - motion blur \"%s\" is not a strength of 0 or more; no blur\n", blur);
            SetMotionBlur(0.0f);
        } else {
            SetMotionBlur(strength);
        }
    }
}

void EnvironmentManager::SetMotionBlur(float strength) {
    // A NaN must not reach the renderer, so it becomes 0 like negative and infinite values.
    cMotionBlurRenderCG::m_Singleton.SetBlurFactor(std::isfinite(strength) && strength > 0.0f ? strength : 0.0f);
}

void EnvironmentManager::Request(u32 direction, float seconds, u32 colour) const {
    // The request is dropped rather than finished at once, so callers must not wait for a fade to
    // become active.
    if (mFadeDisabled) {
        return;
    }
    // Masks off the top byte: 0xFF102030 is sent as 0x102030.
    cFadeRender::mSingleton.FadeRequest({direction, seconds, 0, colour & 0xFFFFFFu});
}

// Direction 1 fades towards the colour and 0 fades back from it.
void EnvironmentManager::FadeToBlack(float seconds) { Request(1, seconds, 0); }

void EnvironmentManager::FadeFromBlack(float seconds) { Request(0, seconds, 0); }

void EnvironmentManager::FadeToColour(float seconds, u32 colour) { Request(1, seconds, colour); }

void EnvironmentManager::FadeFromColour(float seconds, u32 colour) { Request(0, seconds, colour); }

bool EnvironmentManager::IsFadeActive() const { return cFadeRender::mSingleton.mActive; }

bool EnvironmentManager::IsFadeTransitioning() const { return cFadeRender::mSingleton.mTransitioning; }
