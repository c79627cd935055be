#pragma once
// Screen code: the object that receives a package's messages. The interface hands it the messages the
// package's responses send to the game (HandleEvent) and every pad, pointer and navigation message the
// engine makes (HandleSpecialEvent). Main thread only.
#include "FEngModule/FEng/FEngStandard.h"

struct FEObject;
struct FEStyle;

class FEngPackageCode {
public:
    virtual ~FEngPackageCode() = default;
    // param: the control mask of the message (the controllers that raised it).
    virtual void HandleEvent(u32 msg, FEObject* obj, u32 param);
    virtual void HandleSpecialEvent(u32 msg, FEObject* obj, u32 param);
};

// Text styles in scope while a package is drawn.
struct FEngStyleNode {
    FEngStyleNode* parent = nullptr;
    FEStyle** first = nullptr;
    FEStyle** last = nullptr;
};

// One per active package, in the package's UserParam from its loading to its unloading.
struct FEngPackageHandle {
    FEngPackageCode* screen = nullptr;  // set by the screen code that owns the package
    u32 RenderContext = 0;
    FEngStyleNode styles;
};
