#pragma once
// A shared scratch buffer with up to five client records, created empty at start-up. Nothing attaches
// a buffer or a client to it in this system; it exists so that its singleton is there for those that
// look for it.
#include "Allocator/IAllocator.h"
#include "Common/Singleton.h"
#include "platform/types.h"

class GlobalTempBuffer : public BasicSingleton<GlobalTempBuffer> {
public:
    struct ClientRecord {
        u32 m_BufferSize = 0;
        void (*m_pCallback)(void* buffer, u32 size) = nullptr;
    };
    static constexpr u32 kMaxClients = 5;

    GlobalTempBuffer() = default;

    Zeph::Allocator::IAllocator* m_pAllocator = nullptr;
    void* m_pBuffer = nullptr;
    ClientRecord m_Clients[kMaxClients];
    u32 m_ClientCount = 0;
    bool m_Locked = false;
};
