#pragma once
// Callback values: a function taking an opaque context plus that context, copied by value. A
// default-constructed callback calls its type's one do-nothing function, so an unset callback can
// always be invoked; `function == CallbackDetail::Thunk0<void>::NullFunc` tells that it is unset.
// MakeCallback binds a function that takes the object itself as its first argument.
#include <cstddef>
#include <utility>

#include "platform/types.h"

namespace CallbackDetail {

template <typename R>
struct Thunk0 {
    static R NullFunc(void*) { return R(); }
};
template <>
struct Thunk0<void> {
    static void NullFunc(void*) {}
};

template <typename A, typename R>
struct Thunk1 {
    static R NullFunc(void*, A) { return R(); }
};
template <typename A>
struct Thunk1<A, void> {
    static void NullFunc(void*, A) {}
};

}  // namespace CallbackDetail

template <typename R = void>
class Callback0 {
public:
    using Function = R (*)(void* context);

    Callback0() = default;
    Callback0(Function f, void* c) : function(f), context(c) {}

    R operator()() const { return mInvoke != nullptr ? mInvoke(function, context) : function(context); }

    bool IsNull() const { return function == &CallbackDetail::Thunk0<R>::NullFunc; }
    friend bool operator==(const Callback0& a, const Callback0& b) {
        return a.function == b.function && a.context == b.context;
    }

    Function function = &CallbackDetail::Thunk0<R>::NullFunc;
    void* context = nullptr;

    // Calls a bound function with its own argument type: the function pointer is cast back to the
    // type it was made from, never called through another type.
    using Invoker = R (*)(Function f, void* context);
    Invoker mInvoke = nullptr;
};

template <typename A, typename R = void>
class Callback1 {
public:
    using Function = R (*)(void* context, A argument);

    Callback1() = default;
    Callback1(Function f, void* c) : function(f), context(c) {}

    R operator()(A a) const {
        return mInvoke != nullptr ? mInvoke(function, context, std::forward<A>(a)) : function(context, std::forward<A>(a));
    }

    bool IsNull() const { return function == &CallbackDetail::Thunk1<A, R>::NullFunc; }
    friend bool operator==(const Callback1& a, const Callback1& b) {
        return a.function == b.function && a.context == b.context;
    }

    Function function = &CallbackDetail::Thunk1<A, R>::NullFunc;
    void* context = nullptr;

    using Invoker = R (*)(Function f, void* context, A argument);
    Invoker mInvoke = nullptr;
};

namespace CallbackDetail {

template <typename T, typename R>
R Invoke0(typename Callback0<R>::Function f, void* context) {
    return reinterpret_cast<R (*)(T*)>(f)(static_cast<T*>(context));
}

template <typename T, typename A, typename R>
R Invoke1(typename Callback1<A, R>::Function f, void* context, A a) {
    return reinterpret_cast<R (*)(T*, A)>(f)(static_cast<T*>(context), std::forward<A>(a));
}

template <typename T>
void* ContextOf(T* object) {
    return const_cast<void*>(static_cast<const volatile void*>(object));
}

}  // namespace CallbackDetail

template <typename T, typename R>
Callback0<R> MakeCallback(R (*fn)(T*), T* object) {
    Callback0<R> callback(reinterpret_cast<typename Callback0<R>::Function>(fn), CallbackDetail::ContextOf(object));
    callback.mInvoke = &CallbackDetail::Invoke0<T, R>;
    return callback;
}

template <typename T, typename A, typename R>
Callback1<A, R> MakeCallback(R (*fn)(T*, A), T* object) {
    Callback1<A, R> callback(reinterpret_cast<typename Callback1<A, R>::Function>(fn), CallbackDetail::ContextOf(object));
    callback.mInvoke = &CallbackDetail::Invoke1<T, A, R>;
    return callback;
}

// A one-shot timer driven by its owner in the owner's time unit (milliseconds of the game clock).
struct TimedCallback {
    // Arms the timer; a duration of 0 leaves it idle.
    void Start(u32 duration, const Callback0<void>& callback) {
        mRemaining = duration;
        mCallback = callback;
    }
    // elapsed = now - mTime (unsigned); mTime = now. While armed and not paused the remaining time
    // counts down; when elapsed reaches it, the timer goes idle, unpauses and runs the callback once.
    void Update(u32 now) {
        const u32 elapsed = now - mTime;
        mTime = now;
        if (mRemaining == 0 || mPause) {
            return;
        }
        if (elapsed >= mRemaining) {
            mRemaining = 0;
            mPause = false;
            // A copy, so the callback may re-arm this timer.
            const Callback0<void> callback = mCallback;
            callback();
        } else {
            mRemaining -= elapsed;
        }
    }
    void SetPause(bool pause) { mPause = pause; }
    bool IsActive() const { return mRemaining != 0; }

    u32 mRemaining = 0;  // time left, 0 when idle
    u32 mTime = 0;       // time of the last update
    Callback0<void> mCallback;
    bool mPause = false;
};

// [first, last) over an array.
template <typename T>
struct ArrayRange {
    ArrayRange() = default;
    ArrayRange(T* f, T* l) : first(f), last(l) {}
    std::size_t Size() const { return static_cast<std::size_t>(last - first); }
    T* begin() const { return first; }
    T* end() const { return last; }

    T* first = nullptr;
    T* last = nullptr;
};

template <typename T>
struct ArrayConstRange {
    ArrayConstRange() = default;
    ArrayConstRange(const T* f, const T* l) : first(f), last(l) {}
    ArrayConstRange(const ArrayRange<T>& range) : first(range.first), last(range.last) {}  // NOLINT
    std::size_t Size() const { return static_cast<std::size_t>(last - first); }
    const T* begin() const { return first; }
    const T* end() const { return last; }

    const T* first = nullptr;
    const T* last = nullptr;
};

// N values held by value.
template <typename T, std::size_t N>
struct ValueArray {
    T elements[N];
};

template <typename T>
ValueArray<T, 1> MakeValueArray(const T& c1) {
    ValueArray<T, 1> array{};
    array.elements[0] = c1;
    return array;
}
template <typename T>
ValueArray<T, 2> MakeValueArray(const T& c1, const T& c2) {
    ValueArray<T, 2> array{};
    array.elements[0] = c1;
    array.elements[1] = c2;
    return array;
}
template <typename T>
ValueArray<T, 3> MakeValueArray(const T& c1, const T& c2, const T& c3) {
    ValueArray<T, 3> array{};
    array.elements[0] = c1;
    array.elements[1] = c2;
    array.elements[2] = c3;
    return array;
}

template <typename T, std::size_t N>
ArrayConstRange<T> MakeArrayRange(const ValueArray<T, N>& array) {
    return ArrayConstRange<T>(&array.elements[0], &array.elements[0] + N);
}
template <typename T, std::size_t N>
ArrayRange<T> MakeArrayRange(ValueArray<T, N>& array) {
    return ArrayRange<T>(&array.elements[0], &array.elements[0] + N);
}
