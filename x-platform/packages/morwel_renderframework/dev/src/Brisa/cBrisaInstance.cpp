/*
 * Keeps an effect handle as plain state: switching the trigger on also marks an instance as
 * present, and switching it off leaves that mark until EffectDestroy or DeInit.
 */
#include "Brisa/cBrisaInstance.h"

void cBrisaInstance::Init() {
    mHasInstance = false;
    mTriggerOn = false;
    mFlags = 0;
    mBef = 0;
    mFilterTag = 0;
    mScale = 1.0f;
}

void cBrisaInstance::DeInit() {
    EffectDestroy();
    mBef = 0;
    mFlags = 0;
}

void cBrisaInstance::TriggerUpdate(bool on) {
    if (on) {
        mHasInstance = true;
    }
    mTriggerOn = on;
}

void cBrisaInstance::EffectDestroy() {
    mHasInstance = false;
    mTriggerOn = false;
}
