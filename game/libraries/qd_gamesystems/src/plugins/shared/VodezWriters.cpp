/*
 * Forwards values to the render-data channel through one writer handle, stamping each call with
 * VodezWriterTime. Create has to succeed first: while m_pWriter is null, updates and array
 * definitions are skipped and the pointer calls give back null.
 */
#include "plugins/shared/VodezWriters.h"

#include "Vodez/Vodez.h"
#include "framework/toolkits/time/Clocks.h"

// The mask keeps the index at 0 or 1, the lowest bit of the active timeline.
const cTime& VodezWriterTime() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }

void VodezWriterBase::Destroy() {
    if (m_pWriter != nullptr) {
        VODEZ::WriterDestroy(m_pWriter, VodezWriterTime());
        m_pWriter = nullptr;
    }
}

void VodezWriterBase::Create(const char* node, const char* variable, const char* typeName, u32 size, u32 interpolate,
                             u32 cacheAlign) {
    // Releasing the earlier writer first lets an owner call Create again for another node without
    // leaking it.
    Destroy();
    m_pWriter = VODEZ::WriterCreate(nullptr, node, variable, typeName, VodezWriterTime(), size, interpolate, cacheAlign);
}

void VodezWriterBase::Update(const void* value) {
    if (m_pWriter != nullptr) {
        VODEZ::WriterUpdate(m_pWriter, value, VodezWriterTime());
    }
}

void VodezWriterBase::UpdateForTeleport(const void* value) {
    if (m_pWriter != nullptr) {
        VODEZ::WriterUpdateForTeleport(m_pWriter, value, VodezWriterTime());
    }
}

void VodezWriterSkinBones::UpdateGetPtrs(void*& current, void*& previous) {
    // Both outputs are cleared before the writer is tested, so callers can check the pointers
    // alone and never see stale values.
    current = previous = nullptr;
    if (m_pWriter != nullptr) {
        VODEZ::WriterUpdateGetPtrs(m_pWriter, current, previous, VodezWriterTime());
    }
}

void VodezWriterSkinBones::GetPreviousPtrs(void*& current, void*& previous) {
    current = previous = nullptr;
    if (m_pWriter != nullptr) {
        VODEZ::WriterGetPreviousPtrs(m_pWriter, current, previous, VodezWriterTime());
    }
}

void VodezWriterSkinBones::DefineArray(const char* arrayName, u32 count, const char* const* elementNames) {
    if (m_pWriter != nullptr) {
        VODEZ::WriterDefineArray(m_pWriter, arrayName, count, "cMatrix", elementNames);
    }
}

void VodezWriterSkinBlendShapes::DefineArray(const char* arrayName, u32 count, const char* const* elementNames) {
    if (m_pWriter != nullptr) {
        VODEZ::WriterDefineArray(m_pWriter, arrayName, count, "FP32", elementNames);
    }
}
