#pragma once
// The shared steps of the games' controller tutorials and the entry that starts a tutorial object.
// A tutorial object T lives at the start of the controller tutorial flow's tutorial stack, built with
// the completion callback it must call once; the shared sub-flows are built after it, one at a time,
// each over the previous one, and each holds only its continuation. Objects in the stack are never
// destroyed, so they must be trivially destructible. Main thread only.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Common/Callback.h"
#include "Common/PlatformTrace.h"
#include "Frontend/Flows/ControllerTutorialFlow.h"

// Objects on, mascot "wii_enter", blackboard "Enter", 100 ms, then the mascot's animation; then the
// continuation.
class GameTutorialStart {
public:
    explicit GameTutorialStart(const Callback0<void>& next) : mNext(next) {}
    void Apply();
    static void Yield_40Thunk(GameTutorialStart* self);

    Callback0<void> mNext;
};

// Mascot "wii_look", blackboard "Look", then the blackboard's animation; then the continuation.
class GameTutorialFlipBlackboard {
public:
    explicit GameTutorialFlipBlackboard(const Callback0<void>& next) : mNext(next) {}
    void Apply();

    Callback0<void> mNext;
};

// Mascot "wii_exit", blackboard "Exit", then the mascot's animation; objects off; then the continuation.
class GameTutorialEnd {
public:
    explicit GameTutorialEnd(const Callback0<void>& next) : mNext(next) {}
    void Apply();
    static void Yield_Thunk(GameTutorialEnd* self);

    Callback0<void> mNext;
};

namespace TutorialStack {

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t RoundUp(std::size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
constexpr std::size_t kSubFlowSize = RoundUp(
    sizeof(GameTutorialStart) > sizeof(GameTutorialEnd)
        ? (sizeof(GameTutorialStart) > sizeof(GameTutorialFlipBlackboard) ? sizeof(GameTutorialStart)
                                                                          : sizeof(GameTutorialFlipBlackboard))
        : (sizeof(GameTutorialEnd) > sizeof(GameTutorialFlipBlackboard) ? sizeof(GameTutorialEnd)
                                                                        : sizeof(GameTutorialFlipBlackboard)));
// What a tutorial object of type T takes of the stack: itself, then room for one sub-flow.
template <typename T>
constexpr std::size_t kSpace = RoundUp(sizeof(T)) + kSubFlowSize;

// Builds the sub-flow after the tutorial object and runs it.
template <typename SubFlow, typename T>
void Run(T* tutorial, const Callback0<void>& next) {
    static_assert(std::is_trivially_destructible_v<SubFlow>);
    void* place = reinterpret_cast<unsigned char*>(tutorial) + RoundUp(sizeof(T));
    (new (place) SubFlow(next))->Apply();
}

}  // namespace TutorialStack

// The tutorial entry a game hands the shell: builds T with the completion callback at the start of the
// stack and starts it (T::Start). A stack too small for T and its sub-flows ends the tutorial at once.
template <typename T>
struct BeginFlow {
    static_assert(TutorialStack::kSpace<T> + TutorialStack::kAlign <= cControllerTutorialFlow::kTutorialStackSize,
                  "the tutorial object and its sub-flows do not fit in the tutorial stack");
    static_assert(std::is_trivially_destructible_v<T>, "tutorial objects are never destroyed");

    static void Apply(unsigned char* stack, unsigned long size, const Callback0<void>& done) {
        const auto address = reinterpret_cast<std::uintptr_t>(stack);
        const std::size_t skip = (TutorialStack::kAlign - address % TutorialStack::kAlign) % TutorialStack::kAlign;
        if (stack == nullptr || size < skip + TutorialStack::kSpace<T>) {
            PlatformTrace("BeginFlow::Apply - WARNING the tutorial stack of %lu bytes cannot hold the tutorial\n", size);
            done();
            return;
        }
        (new (stack + skip) T(done))->Start();
    }
};
