#pragma once
// The render data channel's module ("VodezModule"): PreInit takes the allocator, creates the pinned root
// node and registers the built-in types and the pose-to-matrix converter; PostDeInit undoes it (every
// writer and reader must be gone by then). PostDeInit followed by PreInit rebuilds the channel.
#include "ModuleSystem/iModule.h"
#include "Types/VodezTypes.h"

class cVodezModule : public iModule {
public:
    const char* GetpModuleName() const override { return "VodezModule"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }

    // Tests only: forgets the channel without freeing anything (its heap is gone), and the small-block
    // allocator's pages when this module brought it up, so that the next PreInit starts afresh.
    void ResetForTests();

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    bool mbSmallAllocOwned = false;  // PreInit brought the small-block allocator up
};

extern cVodezModule gVodezModule;

// Prints dumped values on the developer console, through a hook that start-up may install (the console
// lives above the render framework); without one the line goes to the trace.
class cVodezDbgDumper final : public iVodezDumper {
public:
    using PrintHook = void (*)(const char* text);

    void Init(Zeph::Allocator::ITaggedAllocator* allocator) { mpAllocator = allocator; }
    void Dump(const char* text) override;

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    static PrintHook msPrint;
};

extern cVodezDbgDumper gVodezDbgDumper;
