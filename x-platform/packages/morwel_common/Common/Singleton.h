#pragma once
// The bases of the managers built in a fixed order at start-up: constructing the object records it as
// the one instance, destroying it clears the record, so tests tear a manager down and build it again
// simply by destroying and constructing it.

template <typename T>
class BasicSingleton {
public:
    static T* GetInstance() { return ms_pInstance; }

    static inline T* ms_pInstance = nullptr;  // null before construction and after destruction

protected:
    // The object is still being built here, so the sanitizer's dynamic-type check does not apply yet.
    __attribute__((no_sanitize("vptr"))) BasicSingleton() { ms_pInstance = static_cast<T*>(this); }
    ~BasicSingleton() { ms_pInstance = nullptr; }
    BasicSingleton(const BasicSingleton&) = delete;
    BasicSingleton& operator=(const BasicSingleton&) = delete;
};

template <typename T>
class Singleton {
public:
    static T* GetSingletonPtr() { return s_pSingleton; }

    static inline T* s_pSingleton = nullptr;

    virtual ~Singleton() { s_pSingleton = nullptr; }

protected:
    __attribute__((no_sanitize("vptr"))) Singleton() { s_pSingleton = static_cast<T*>(this); }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
};
