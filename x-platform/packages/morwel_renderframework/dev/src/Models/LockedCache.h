#pragma once
// Who holds the processor's locked data cache. The resource de-packer sets the flag while it de-packs;
// the skin renderer does not use the locked cache while it is set. Main thread only.

class LockedCache {
public:
    static inline bool msLCEnabled = false;
};
