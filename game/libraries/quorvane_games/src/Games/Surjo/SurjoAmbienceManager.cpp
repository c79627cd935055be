/*
 * Holds the minigames' ambience pairs and switches the playing loop, acting only when SetAmbience
 * gets a pointer other than the stored one.
 */
#include "Games/Surjo/SurjoAmbienceManager.h"

const QuorvaneAudio::Samples gCavityAmbience = {"surjo_ambience", "body_cavity_ambience"};
const QuorvaneAudio::Samples gPumpAmbience = {"surjo_ambience", "ventilator_ambience"};
// Same sounds as gGermAmbience but a separate address, so SetAmbience counts a change between the
// two as a new ambience and restarts it.
const QuorvaneAudio::Samples gSwabAmbience = {"surjo_ambience", "germ_ambience"};
const QuorvaneAudio::Samples gGermAmbience = {"surjo_ambience", "germ_ambience"};

void SurjoAmbienceManager::SetAmbience(const QuorvaneAudio::Samples* ambience) {
    if (ambience != m_Ambience) {
        m_Ambience = ambience;
        m_Playing = false;
        if (ambience != nullptr) {
            gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_0, ambience);
        }
    }
    if (!m_Playing && m_Ambience != nullptr) {
        gAudioInterface.StopAmbience();
        gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_0);
        m_Playing = true;
    }
}
