#pragma once
// The chapter table and the chapter loader. Chapters are not built yet: both exist as the singletons the
// game's services expect; the loader keeps the slot group it streams chapters into.
#include "Common/Singleton.h"
#include "SAS/SASTypes.h"

class ChapterData : public BasicSingleton<ChapterData> {
public:
    ChapterData() = default;
    void Initialise() { mInitialised = true; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

class ChapterManager : public BasicSingleton<ChapterManager> {
public:
    ChapterManager() = default;
    void Initialise(SAS::SlotGroupId slotGroup) {
        mSlotGroup = slotGroup;
        mInitialised = true;
    }
    bool IsInitialised() const { return mInitialised; }
    SAS::SlotGroupId GetSlotGroup() const { return mSlotGroup; }

private:
    SAS::SlotGroupId mSlotGroup;
    bool mInitialised = false;
};
