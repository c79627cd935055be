/*
 * Seeds two random streams, the critical one from a constant so its draws repeat.
 */
#include "random_number_manager/RandomNumberManager.h"

#include "framework/toolkits/time/Clocks.h"

void RandomNumberManager::Initialise() {
    m_CriticalRand.SetSeed(kInitialCriticalSeed);
    m_NonCriticalRand.SetSeed(Morwel::Clocks::m_Clocks[0].Milliseconds());
}
