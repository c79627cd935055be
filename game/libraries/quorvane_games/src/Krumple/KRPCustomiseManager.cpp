#include "Krumple/KRPCustomiseManager.h"

cKRPCustomiseManager gKRPCustomiseManager;

void cKRPCustomiseManager::InstallThemeByName(const char* name) {
    if (name == nullptr) {
        return;
    }
    u32 length = 0;
    for (; name[length] != '\0' && length + 1 < kThemeNameLength; ++length) {
        mInstalledTheme[length] = name[length];
    }
    mInstalledTheme[length] = '\0';
    mSavedThemeInstalled = false;
}

void cKRPCustomiseManager::InstallSaveData() {
    mInstalledTheme[0] = '\0';
    mSavedThemeInstalled = true;
}
