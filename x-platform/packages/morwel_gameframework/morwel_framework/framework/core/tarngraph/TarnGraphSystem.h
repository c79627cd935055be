#pragma once
// The framework's graph system: makes sure the texture-shape library has an allocator. Built once by
// the runtime initialisation with the global allocator; installs the shape-aligned allocator unless
// the shape library has one already.
#include "Allocator/IAllocator.h"
#include "Common/Singleton.h"

namespace Morwel::Framework {

class TarnGraphSystem : public Singleton<TarnGraphSystem> {
public:
    // Keeps the allocator and takes a reference on it.
    explicit TarnGraphSystem(Zeph::Allocator::IAllocator* allocator);
    // Releases the allocator; the shape library keeps the allocator it was given.
    ~TarnGraphSystem() override;

    Zeph::Allocator::IAllocator* m_pAllocator;
};

}  // namespace Morwel::Framework
