#pragma once
// The name of an asset file as seeds, entity files and plugins carry it: four words, compared whole.
//  - Word 0: the ELF hash of the file name; the consumer names the asset by it with its own asset type.
//  - Word 1: the hash of the file's extension where the producer knows it, else 0.
//  - Words 2 and 3: 0 in every identifier the game builds; still carried and compared.
// All four 0 means no asset.
#include "platform/types.h"

struct ResourceIdentifier {
    u32 m_Data[4] = {0, 0, 0, 0};

    void Clear() { m_Data[0] = m_Data[1] = m_Data[2] = m_Data[3] = 0; }
    bool IsNull() const { return m_Data[0] == 0 && m_Data[1] == 0 && m_Data[2] == 0 && m_Data[3] == 0; }
    bool operator==(const ResourceIdentifier& other) const = default;
};
static_assert(sizeof(ResourceIdentifier) == 16);

#include "Common/Endian.h"

// An identifier as a seed holds it: the four words big-endian, as entity files carry them.
struct ResourceIdentifierBE {
    Zeph::Endian::BigU32 m_Data[4];

    ResourceIdentifier Get() const { return {{m_Data[0], m_Data[1], m_Data[2], m_Data[3]}}; }
    void Set(const ResourceIdentifier& id) {
        for (u32 w = 0; w < 4; ++w) {
            m_Data[w] = id.m_Data[w];
        }
    }
};
static_assert(sizeof(ResourceIdentifierBE) == 16);
