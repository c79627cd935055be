/*
 * Holds a counted reference on the allocator it is given, which may be null. That allocator is not
 * the one passed to the shape library, which gets SAA only if it has none.
 */
#include "framework/core/tarngraph/TarnGraphSystem.h"

#include "framework/core/tarngraph/ShapeAlignedAllocator.h"
#include "shape/TarnShape.h"

namespace Morwel::Framework {

TarnGraphSystem::TarnGraphSystem(Zeph::Allocator::IAllocator* allocator) : m_pAllocator(allocator) {
    if (m_pAllocator != nullptr) {
        m_pAllocator->AddRef();
    }
    if (TarnShape::GraphObject::GetAllocator() == nullptr) {
        TarnShape::GraphObject::SetAllocator(&SAA);
    }
}

TarnGraphSystem::~TarnGraphSystem() {
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
}

}  // namespace Morwel::Framework
