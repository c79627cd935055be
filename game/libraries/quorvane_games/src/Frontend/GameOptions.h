#pragma once
// The value behind an option row of the set-up screens: where the value lives, how it steps and how
// it is written into the row's text. A fixed text (Format bit 0x80) is never changed.
#include <algorithm>
#include <new>
#include <type_traits>

#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

class GameOptionBase {
public:
    virtual ~GameOptionBase() = default;
    virtual void Apply(GUIString& text) const = 0;
    virtual void Increment() = 0;
    virtual void Decrement() = 0;
    // Writes every possible value into the text in turn, calling each after every one.
    virtual void ApplyAll(GUIString& text, const Callback0<>& each) const = 0;
};

// A row without a value: an empty text.
class GameOptionNull : public GameOptionBase {
public:
    void Apply(GUIString& text) const override;
    void Increment() override {}
    void Decrement() override {}
    void ApplyAll(GUIString& text, const Callback0<>& each) const override;
};

// An unsigned option field stepped between a minimum and a maximum, wrapping at both ends. With a
// values table the bounds limit the position in the table and the field takes the entry there.
// Values show as their name when the row has names and the value lies within the bounds, otherwise as
// a decimal number.
class GameOptionU32 : public GameOptionBase {
public:
    GameOptionU32(u32* value, u32 minimum, u32 maximum, const GUIStringId* names = nullptr,
                  u32* values = nullptr, u32 valuesIndex = 0)
        : mValue(value), mMinimum(minimum), mMaximum(maximum), mNames(names), mValues(values),
          mValuesIndex(valuesIndex) {}

    void Apply(GUIString& text) const override;
    void Increment() override;
    void Decrement() override;
    void ApplyAll(GUIString& text, const Callback0<>& each) const override;

    u32* mValue;
    u32 mMinimum;
    u32 mMaximum;
    const GUIStringId* mNames;
    u32* mValues;
    u32 mValuesIndex;

private:
    void Show(GUIString& text, u32 value) const;
};

// A flag: both steps toggle it; it shows "$OptionNo" or "$OptionYes".
class GameOptionBool : public GameOptionBase {
public:
    explicit GameOptionBool(bool* value = nullptr) : mValue(value) {}

    void Apply(GUIString& text) const override;
    void Increment() override { Toggle(); }
    void Decrement() override { Toggle(); }
    void ApplyAll(GUIString& text, const Callback0<>& each) const override;

    bool* mValue;

private:
    void Toggle() {
        if (mValue != nullptr) {
            *mValue = !*mValue;
        }
    }
};

// Room for any one option kind, sized and aligned by the largest of them.
struct GameOptionStorage {
    static constexpr std::size_t kSize = std::max({sizeof(GameOptionNull), sizeof(GameOptionBool), sizeof(GameOptionU32)});
    static constexpr std::size_t kAlign =
        std::max({alignof(GameOptionNull), alignof(GameOptionBool), alignof(GameOptionU32)});
    alignas(kAlign) unsigned char bytes[kSize];
};

// A copy of any option kind, held in place.
class GameOptionDynamic {
public:
    static constexpr std::size_t kStorageSize = GameOptionStorage::kSize;

    GameOptionDynamic() : mOption(new (mStorage.bytes) GameOptionNull()) {}
    template <typename T>
    explicit GameOptionDynamic(const T& option) {
        Set(option);
    }
    GameOptionDynamic(const GameOptionDynamic&) = delete;
    GameOptionDynamic& operator=(const GameOptionDynamic&) = delete;
    ~GameOptionDynamic() { mOption->~GameOptionBase(); }

    template <typename T>
    void Set(const T& option) {
        static_assert(std::is_base_of_v<GameOptionBase, T>, "an option row holds game options");
        static_assert(sizeof(T) <= GameOptionStorage::kSize && alignof(T) <= GameOptionStorage::kAlign,
                      "the option does not fit a row's storage");
        if (mOption != nullptr) {
            mOption->~GameOptionBase();
        }
        mOption = new (mStorage.bytes) T(option);
    }

    GameOptionBase* Get() const { return mOption; }
    GameOptionBase* operator->() const { return mOption; }

private:
    GameOptionStorage mStorage;
    GameOptionBase* mOption = nullptr;
};
