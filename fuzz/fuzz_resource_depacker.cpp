// Packed bytes of any shape through the resource de-packer, at a budget taken from the input, checked
// against a plain byte-at-a-time decoder: both must agree on success and on every output byte, and the
// de-packer must never write outside its destination (the destination is an exact heap block, and the
// in-place mode puts the packed bytes at its end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/PlatformTrace.h"
#include "StreamReaderPro/ResourceDePacker.h"

namespace {

constexpr std::uint32_t kCapacity = 1u << 20;

// The packing as plainly as it can be written. False for anything a sound file never contains.
bool Reference(const std::uint8_t* in, std::size_t size, std::uint32_t capacity, std::vector<std::uint8_t>& out) {
    std::size_t at = 0;
    auto need = [&](std::size_t n) { return size - at >= n; };
    if (!need(2)) {
        return false;
    }
    const std::uint32_t type = (in[0] << 8) | in[1];
    at = 2;
    if (type != 0x10FB && type != 0x11FB && type != 0x15FB && type != 0x16FB) {
        return false;
    }
    if (type == 0x11FB) {
        if (!need(3)) {
            return false;
        }
        at += 3;
    }
    const std::size_t sizeBytes = type >= 0x15FB ? 4 : 3;
    if (!need(sizeBytes)) {
        return false;
    }
    std::uint32_t unpacked = 0;
    for (std::size_t i = 0; i < sizeBytes; ++i) {
        unpacked = (unpacked << 8) | in[at++];
    }
    if (unpacked > capacity) {
        return false;
    }
    for (;;) {
        if (!need(1)) {
            return false;
        }
        const std::uint32_t b0 = in[at++];
        std::uint32_t literals = 0, length = 0, distance = 0, further = 0;
        if (b0 < 0x80) {
            further = 1;
        } else if (b0 < 0xC0) {
            further = 2;
        } else if (b0 < 0xE0) {
            further = 3;
        }
        if (!need(further)) {
            return false;
        }
        const std::uint8_t* b = in + at;
        at += further;
        if (b0 < 0x80) {
            literals = b0 & 3;
            length = ((b0 >> 2) & 7) + 3;
            distance = ((b0 & 0x60) << 3) + b[0] + 1;
        } else if (b0 < 0xC0) {
            literals = b[0] >> 6;
            length = (b0 & 0x3F) + 4;
            distance = ((b[0] & 0x3F) << 8) + b[1] + 1;
        } else if (b0 < 0xE0) {
            literals = b0 & 3;
            length = ((b0 & 0x0C) << 6) + b[2] + 5;
            distance = ((b0 & 0x10) << 12) + (b[0] << 8) + b[1] + 1;
        } else if (b0 < 0xFC) {
            literals = ((b0 & 0x1F) << 2) + 4;
        } else {
            literals = b0 & 3;
        }
        if (!need(literals) || out.size() + literals + length > unpacked) {
            return false;
        }
        out.insert(out.end(), in + at, in + at + literals);
        at += literals;
        if (length != 0 && (distance > 16384 || distance > out.size())) {
            return false;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            out.push_back(out[out.size() - distance]);
        }
        if (b0 >= 0xFC) {
            return out.size() == unpacked;
        }
    }
}

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    const std::int32_t budget = 1 + ((data[0] << 8 | data[1]) * 7) % 300000;
    const bool inPlace = (data[2] & 1) != 0;
    const std::uint8_t* packed = data + 3;
    const std::size_t packedSize = size - 3;

    std::vector<std::uint8_t> destination(kCapacity);
    const std::uint8_t* source = packed;
    if (inPlace) {
        if (packedSize > kCapacity) {
            return 0;
        }
        std::memcpy(destination.data() + kCapacity - packedSize, packed, packedSize);
        source = destination.data() + kCapacity - packedSize;
    }
    std::vector<std::uint8_t> expected;
    const bool sound = Reference(source, packedSize, kCapacity, expected);

    SAS::ResourceDePacker& depacker = SAS::ResourceDePacker::msSingleton;
    depacker.Start(source, static_cast<std::uint32_t>(packedSize), destination.data(), kCapacity);
    for (std::uint32_t calls = 0; !depacker.Decompress(budget); ++calls) {
        if (calls > kCapacity + 16) {
            std::abort();  // no progress
        }
    }
    if (!inPlace) {
        if (depacker.Failed() == sound) {
            std::abort();
        }
        if (sound && (depacker.OutputSize() != expected.size() ||
                      std::memcmp(destination.data(), expected.data(), expected.size()) != 0)) {
            std::abort();
        }
    } else if (!depacker.Failed() &&
               (depacker.OutputSize() != expected.size() ||
                std::memcmp(destination.data(), expected.data(), expected.size()) != 0)) {
        std::abort();  // in place it may refuse, but what it delivers is right
    }
    return 0;
}
