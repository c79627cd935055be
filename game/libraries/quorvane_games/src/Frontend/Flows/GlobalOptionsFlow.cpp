/*
 * Shows the options menu in m_Screen and moves between it and its sub-screens. OptionsResult opens
 * a sub-screen, hands over to the game pod, or backs out; OptionsSubResult builds the top menu
 * again, so m_Screen, m_Game and m_InPause must stay valid while the flow is up.
 */
#include "Frontend/Flows/GlobalOptionsFlow.h"

#include "DPR/GamePod.h"
#include "Frontend/GUIScreen.h"
#include "Krumple/KRP.h"

void GlobalOptionsFlow::FlowToOptions() {
    cFeOptions* menu = m_Screen->SetPackage(PackageIdentifier<cFeOptions>("MenuTemplate.fng"));
    if (menu != nullptr) {
        menu->SetBackground(GetMenuBackCard(m_Game));
        menu->m_Callback = MakeCallback(&GlobalOptionsFlow::OptionsResult, this);
        menu->SetOnline(false);
        menu->SetInPause(m_InPause);
    }
    gKrumple.Mute(true);
}

template <typename Screen>
void GlobalOptionsFlow::FlowToSubScreen() {
    Screen* screen = m_Screen->SetPackage(PackageIdentifier<Screen>("OptionMenu.fng"));
    if (screen != nullptr) {
        screen->SetCallback(MakeCallback(&GlobalOptionsFlow::OptionsSubResult, this));
        screen->SetBackground(GetMenuBackCard(m_Game));
    }
}

void GlobalOptionsFlow::OptionsResult(GlobalOptionsFlow* flow, OptionsChoice choice) {
    switch (choice) {
        case OPTIONSCHOICE_HINTS: flow->FlowToSubScreen<cFeHintOptions>(); break;
        case OPTIONSCHOICE_AUDIO: flow->FlowToSubScreen<cFeAudioOptions>(); break;
        case OPTIONSCHOICE_VIBRATION: flow->FlowToSubScreen<cFeVibrationOptions>(); break;
        case OPTIONSCHOICE_SIZZLEVIDEOS: gGamePod.FlowToSizzleVideos(); break;
        case OPTIONSCHOICE_CREDITS: GamePod::GamePodCredits(&gGamePod); break;
        case OPTIONSCHOICE_BACK:
            // The mascot is unmuted and the holder emptied before m_Callback runs, so the owner
            // can show its own screen there without having it cleared afterwards.
            gKrumple.Mute(false);
            flow->m_Screen->Clear();
            flow->m_Callback();
            break;
    }
}

void GlobalOptionsFlow::OptionsSubResult(GlobalOptionsFlow* flow) { flow->FlowToOptions(); }
