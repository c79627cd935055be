#pragma once
// The developer keyboard: buffers key events until the console's update takes them. No device feeds it
// on this platform; a key source appends with AddKey (at most kMaxKeys between two updates, further
// keys are dropped). Main thread only.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

struct KeyData {
    u32 ASCIIKey;  // the character, 0 when none
    u32 VirtKey;   // the key code
    u32 Modifier;  // bit 0: shift
};

class IKeyBoardCallBack {
public:
    virtual void OnKey(KeyData key) = 0;

protected:
    ~IKeyBoardCallBack() = default;
};

class iKeyBoard {
public:
    virtual void Update(IKeyBoardCallBack* callback) = 0;
    virtual bool IsEnabled() = 0;

protected:
    ~iKeyBoard() = default;
};

namespace Morwel::Modules::CLI {

class cKeyBoard : public iKeyBoard, public KVS::CEventHandler, public Singleton<cKeyBoard> {
public:
    static constexpr u32 kMaxKeys = 50;

    cKeyBoard() = default;
    // Unlinks the tick messages when linked.
    ~cKeyBoard() override;

    // Hands every waiting key, oldest first, to the callback, then empties the buffer.
    void Update(IKeyBoardCallBack* callback) override;
    bool IsEnabled() override { return true; }
    void HandleEvents(KVS::CMsg& msg) override;

    // False when the buffer is full.
    bool AddKey(const KeyData& key);

    KeyData m_MostRecentKey[kMaxKeys] = {};
    u32 m_CharCount = 0;
};

}  // namespace Morwel::Modules::CLI
