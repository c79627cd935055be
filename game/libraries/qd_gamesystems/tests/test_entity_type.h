#pragma once
// The type record of a test entity, written once. A test entity derives from TestEntityType<Itself>
// (or TestEntityType<Itself, AnotherHybridBase>) and names itself and its plugins:
//
//   class Box : public TestEntityType<Box> {
//   public:
//       PluginPhysics mPhysics;
//       static constexpr const char* kTypeName = "HybridTestBox";
//       static constexpr auto Plugins() { return std::array{HybridPluginEntry(offsetof(Box, mPhysics), ePLUGIN_PHYSICS)}; }
//   };
//
// and registers with `Box::sInfo.Register()`. Without Plugins() it has none. Optional as well: kSeedSize
// (default the base seed's size), kAttributes (its seed's attribute table) and SeedDefaults(HybridSeed*).
#include <array>
#include <cstddef>

#include "hybrid_system/Hybrid.h"

namespace TestEntities {

template <class Entity>
constexpr auto PluginsOf() {
    if constexpr (requires { Entity::Plugins(); }) {
        return Entity::Plugins();
    } else {
        return std::array<HybridPluginOffset, 0>{};
    }
}

template <std::size_t N>
constexpr std::array<HybridPluginOffset, N + 1> WithTableEnd(const std::array<HybridPluginOffset, N>& plugins) {
    std::array<HybridPluginOffset, N + 1> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table[i] = plugins[i];
    }
    table[N] = kHybridPluginTableEnd;
    return table;
}

template <class Entity>
constexpr u32 SeedSizeOf() {
    if constexpr (requires { Entity::kSeedSize; }) {
        return Entity::kSeedSize;
    } else {
        return sizeof(HybridSeed);
    }
}

template <class Entity>
constexpr const HybridAttributeTable* AttributesOf() {
    if constexpr (requires { Entity::kAttributes; }) {
        return Entity::kAttributes;
    } else {
        return nullptr;
    }
}

template <class Entity>
constexpr HybridInfo::SeedInitFn SeedDefaultsOf() {
    if constexpr (requires { &Entity::SeedDefaults; }) {
        return &Entity::SeedDefaults;
    } else {
        return nullptr;
    }
}

// The plugin table with its end mark; built when the entity is complete.
template <class Entity>
constinit inline auto kPluginTable = WithTableEnd(PluginsOf<Entity>());

}  // namespace TestEntities

template <class Entity, class Base = Hybrid>
class TestEntityType : public Base {
public:
    static inline u32 mBaseID = 0;
    static HybridInfo sInfo;
};

template <class Entity, class Base>
HybridInfo TestEntityType<Entity, Base>::sInfo{Entity::kTypeName,
                                               HybridConstruct<Entity>,
                                               TestEntities::kPluginTable<Entity>.data(),
                                               &TestEntityType<Entity, Base>::mBaseID,
                                               sizeof(Entity),
                                               TestEntities::SeedSizeOf<Entity>(),
                                               TestEntities::AttributesOf<Entity>(),
                                               TestEntities::SeedDefaultsOf<Entity>()};
