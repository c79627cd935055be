/*
 * Builds the event slot manager in static storage on the first It() and gives it a dummy policy; a
 * reset drops only the pointer, without running the destructor.
 */
#include "streaming/QDEventSlotManager.h"

#include <new>

namespace {

alignas(QDEventSlotManager) unsigned char sEventSlotManagerStorage[sizeof(QDEventSlotManager)];
QDEventSlotManager* sEventSlotManager = nullptr;

}  // namespace

QDEventSlotManager& QDEventSlotManager::It() {
    if (sEventSlotManager == nullptr) {
        sEventSlotManager = new (sEventSlotManagerStorage) QDEventSlotManager();
    }
    return *sEventSlotManager;
}

void QDEventSlotManager::ResetForTests() { sEventSlotManager = nullptr; }

// The base receives the group's address before mGroup is constructed.
QDEventSlotManager::QDEventSlotManager() : iPolicyManager(&mGroup) {
    mPolicies[piDummy].mPolicy = &mDummyPolicy;
    Enable(true);
}
