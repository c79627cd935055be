/*
 * Buffers key events between updates: AddKey appends until the array is full, and Update copies
 * the waiting keys out, empties the buffer and replays them in order to the callback.
 */
#include "modules/CLI/KeyBoard.h"

#include "framework/core/EventHandler/FrameworkMessages.h"

namespace Morwel::Modules::CLI {

cKeyBoard::~cKeyBoard() {
    if (IsLinked(KVS::iMsgRunningTick)) {
        UnLinkMsg(KVS::iMsgRunningTick);
    }
    if (IsLinked(KVS::iMsgPausedTick)) {
        UnLinkMsg(KVS::iMsgPausedTick);
    }
}

void cKeyBoard::Update(IKeyBoardCallBack* callback) {
    // Keys added by a callback wait for the next update.
    KeyData keys[kMaxKeys];
    const u32 count = m_CharCount;
    for (u32 i = 0; i < count; ++i) {
        keys[i] = m_MostRecentKey[i];
    }
    m_CharCount = 0;
    // The count is already zero here, so without a callback the waiting keys are dropped.
    if (callback == nullptr) {
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        callback->OnKey(keys[i]);
    }
}

void cKeyBoard::HandleEvents(KVS::CMsg&) {}

bool cKeyBoard::AddKey(const KeyData& key) {
    if (m_CharCount >= kMaxKeys) {
        return false;
    }
    m_MostRecentKey[m_CharCount++] = key;
    return true;
}

}  // namespace Morwel::Modules::CLI
