#pragma once
// The music handler's pools for tests that run it without the audio services' start-up (which binds
// them): bound to the default allocator unless something has bound them already, and unbound at the end
// only when nothing lives in them (a program booted meanwhile keeps its objects there until its services
// stop, which unbinds the pools).
#include "Kettra/Common/DefaultIAllocator.h"
#include "services/MusicHandler.h"
#include "services/ReverbHandler.h"

namespace Testing {

class MusicPools {
public:
    MusicPools() : mOwn(!audio::PathResource::GetAllocator().IsBound()) {
        if (!mOwn) return;
        audio::PathResource::SetClassAllocator(Kettra::Common::DefaultIAllocator::GetSingletonPtr());
        audio::PathEmitter::SetClassAllocator(Kettra::Common::DefaultIAllocator::GetSingletonPtr());
    }
    ~MusicPools() {
        if (!mOwn || audio::PathResource::GetAllocator().InUse() != 0 || audio::PathEmitter::GetAllocator().InUse() != 0) return;
        audio::PathResource::SetClassAllocator(nullptr);
        audio::PathEmitter::SetClassAllocator(nullptr);
    }
    MusicPools(const MusicPools&) = delete;
    MusicPools& operator=(const MusicPools&) = delete;

private:
    bool mOwn;
};

// The reverb handler's pool, for tests whose services never start (the handler binds it to theirs).
class ReverbPool {
public:
    ReverbPool() : mOwn(!audio::ReverbResource::GetAllocator().IsBound()) {
        if (mOwn) audio::ReverbResource::SetClassAllocator(Kettra::Common::DefaultIAllocator::GetSingletonPtr());
    }
    ~ReverbPool() {
        if (mOwn && audio::ReverbResource::GetAllocator().InUse() == 0) audio::ReverbResource::SetClassAllocator(nullptr);
    }
    ReverbPool(const ReverbPool&) = delete;
    ReverbPool& operator=(const ReverbPool&) = delete;

private:
    bool mOwn;
};

}  // namespace Testing
