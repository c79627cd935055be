#include "environment_manager/EnvironmentManager.h"

#include "cFadeRender.h"
#include "framework/core/commandline/CommandLine.h"

void EnvironmentManager::Initialise() {
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    mFadeDisabled = commandLine != nullptr && commandLine->FindOption("nofade");
}

void EnvironmentManager::Request(u32 direction, float seconds, u32 colour) const {
    if (mFadeDisabled) {
        return;
    }
    cFadeRender::mSingleton.FadeRequest({direction, seconds, 0, colour & 0xFFFFFFu});
}

void EnvironmentManager::FadeToBlack(float seconds) { Request(1, seconds, 0); }

void EnvironmentManager::FadeFromBlack(float seconds) { Request(0, seconds, 0); }

void EnvironmentManager::FadeToColour(float seconds, u32 colour) { Request(1, seconds, colour); }

void EnvironmentManager::FadeFromColour(float seconds, u32 colour) { Request(0, seconds, colour); }

bool EnvironmentManager::IsFadeActive() const { return cFadeRender::mSingleton.mActive; }

bool EnvironmentManager::IsFadeTransitioning() const { return cFadeRender::mSingleton.mTransitioning; }
