#pragma once
// Decoders allocate through the codec hooks; these tests point them at the host heap.
#include <gtest/gtest.h>

#include <cstdlib>

#include "snd/snd.h"

namespace CodecTest {

inline void* HostNew(u32 size) { return std::malloc(size); }
inline void HostDelete(void* p) { std::free(p); }

class Decoders : public ::testing::Test {
protected:
    // Set before the fixture's members are made, so decoders can be members.
    Decoders() {
        Snd::CODASetNew(HostNew);
        Snd::CODASetDelete(HostDelete);
    }
    ~Decoders() override {
        Snd::CODASetNew(nullptr);
        Snd::CODASetDelete(nullptr);
    }
};

}  // namespace CodecTest
