#include "DPR/TrophyManager.h"

TrophyManager gTrophyManager;

GUIStringId TrophyManager::GetTrophyName(Item trophy) {
    return trophy >= 0 && trophy < e_NUM_TROPHIES ? gTrophyManager.mTrophyNames[trophy] : GUISTRINGID_EMPTY;
}
