#pragma once
// The runtime's memory copy and fill. Byte counts of 0 or less do nothing.

extern "C" {
// Copies forward; a copy to a lower address inside the same block is safe.
void MEM_copy(void* to, const void* from, int bytes);
// Stores value in the widest aligned units: bytes take its low 8 bits, halfwords its low 16 bits,
// words all 32 bits (native order), so only a value with four equal bytes fills every byte alike.
void MEM_fill(void* to, unsigned value, int bytes);
void MEM_clear(void* to, int bytes);
}
