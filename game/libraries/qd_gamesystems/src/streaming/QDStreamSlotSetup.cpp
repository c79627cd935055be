/*
 * Declares the fixed table of stream slot groups and hands it to the global slot manager in one
 * call. The same setup then picks two of those groups by id, one for audio and one for movie
 * memory, so their names here must match rows of the table.
 */
#include "streaming/QDStreamSlotSetup.h"

#include "Slots/GlobalSlotManager.h"
#include "Slots/SasAllocator.h"
#include "StreamReaderPro/SASModule.h"

// A row such as SSGAudio reads as base priority 200 and 2 streams of 0x32000 (204800) bytes. The
// row count must equal kStreamSlotGroupCount, since a missing row would be filled with zeros and
// still be passed on.
constinit const SAS::StreamDefinition gaStreamSlotGroupDefs[kStreamSlotGroupCount] = {
    {SAS::SlotGroupId("SSGAudio"), 200, 0x32000, 2, 0, 0},
    {SAS::SlotGroupId("SSGDprGlobal"), 950, 0xEC1000, 1, 0x160000, 0},
    {SAS::SlotGroupId("SSGDpr"), 950, 0x2F0000, 1, 0x1B7800, 0},
    {SAS::SlotGroupId("SSGDprTheme"), 950, 0x98000, 1, 0x66000, 0},
    {SAS::SlotGroupId("SSGDprKRPPartsVLarge"), 950, 0x64000, 1, 0, 0},
    {SAS::SlotGroupId("SSGDprKRPPartsLarge"), 950, 0x34400, 2, 0, 0},
    {SAS::SlotGroupId("SSGDprKRPPartsMedium"), 950, 0x27000, 4, 0, 0},
    {SAS::SlotGroupId("SSGDprKRPPartsSmall"), 950, 0x1D000, 5, 0, 0},
    {SAS::SlotGroupId("SSGDprKRPPartsTiny"), 950, 0x8000, 1, 0, 0},
    {SAS::SlotGroupId("SSGGame"), 950, 0xA11000, 1, 0x115000, 0},
    {SAS::SlotGroupId("SSGWii"), 950, 0xE0800, 1, 0, 0},
    {SAS::SlotGroupId("SSGGameShow"), 950, 0xE800, 1, 0xD400, 0},
};

void QDStreamSlotSetup() {
    SAS::GlobalSlotManager::It().Init(gaStreamSlotGroupDefs, kStreamSlotGroupCount);
    SAS::SASModule::msSingleton.mAudioSlotGroupId = SAS::SlotGroupId("SSGAudio");
    // The movie player borrows the zone slots' memory; without this its heaps would never exist.
    SAS::SasAllocator_Init(SAS::SlotGroupId("SSGGame"));
}
