#pragma once
// The framework core's hash table. Rules:
// - Every node hangs in one circular doubly linked list; the nodes of a bucket are adjacent in it and
//   a bucket entry points at its bucket's first node (null when the bucket is empty).
// - The bucket of a hash is hash & (bucket count - 1); the bucket count is a power of two, 16 or more
//   once anything was inserted, and 0 before.
// - Nodes and bucket arrays come from the table's allocator (allocate(size) / deallocate(block, size));
//   a node request that cannot be served makes the insertion fail, the table stays as it was.
#include <cstring>
#include <new>
#include <utility>

#include "platform/types.h"

namespace Morwel::Framework {

namespace HashTableDetail {

// The smallest power of two not less than n: 1 for 0 and 1; 0x80000000 for anything larger.
constexpr u32 next_power_of_two(u32 n) {
    u32 p = 1;
    while (p < n && p != 0x80000000u) {
        p <<= 1;
    }
    return p;
}

struct NodeLinks {
    NodeLinks* next;
    NodeLinks* prev;
};

inline void node_unlink(NodeLinks* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node;
    node->prev = node;
}

inline void node_link_before(NodeLinks* node, NodeLinks* before) {
    node->next = before;
    node->prev = before->prev;
    before->prev->next = node;
    before->prev = node;
}

}  // namespace HashTableDetail

// 32-bit FNV-1 of a text: multiply, then XOR with the byte read as a signed char.
constexpr u32 FNV1Hash(const char* text) {
    u32 hash = 0x811C9DC5u;
    for (; *text != '\0'; ++text) {
        hash *= 0x01000193u;
        hash ^= static_cast<u32>(static_cast<s32>(static_cast<s8>(*text)));
    }
    return hash;
}

struct TextHash {
    u32 operator()(const char* key) const { return FNV1Hash(key); }
};

struct TextEqual {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

template <typename Key, typename Value, typename Hash, typename Equal, typename Allocator>
class HashTable {
public:
    struct Node : HashTableDetail::NodeLinks {
        template <typename... Args>
        Node(u32 h, const Key& k, Args&&... args) : hash(h), key(k), value(std::forward<Args>(args)...) {}
        u32 hash;  // the key's full hash, kept so a rehash never reads the key again
        Key key;
        Value value;
    };

    // The bucket array of bucketCapacity entries is taken at once; it is replaced when the bucket count
    // reaches the capacity.
    HashTable(Allocator& allocator, u32 bucketCapacity) : m_allocator(&allocator) {
        m_list.next = &m_list;
        m_list.prev = &m_list;
        m_buckets = buckets_allocate(bucketCapacity);
        m_bucketCapacity = m_buckets != nullptr ? bucketCapacity : 0;
    }

    ~HashTable() {
        HashTableDetail::NodeLinks* link = m_list.next;
        while (link != &m_list) {
            HashTableDetail::NodeLinks* next = link->next;
            node_destroy(static_cast<Node*>(link));
            link = next;
        }
        buckets_deallocate(m_buckets, m_bucketCapacity);
    }

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    u32 hashKey(const Key& key) const { return Hash()(key); }

    Node* find(const Key& key) const {
        const u32 hash = hashKey(key);
        if (m_bucketCount == 0) {
            return nullptr;  // no bucket exists yet: the mask would index past the array
        }
        return bucket_find(hash & (m_bucketCount - 1), hash, key);
    }

    // Inserts a node for a key that find() did not find; the value is constructed from args in place.
    // Null when no node or bucket array could be taken.
    template <typename... Args>
    Node* insert(const Key& key, Args&&... args) {
        const u32 hash = hashKey(key);
        Node* node = node_create(hash, key, std::forward<Args>(args)...);
        if (node == nullptr) {
            return nullptr;
        }
        if (!size_increment()) {
            node_destroy(node);
            return nullptr;
        }
        bucket_insert(node);
        return node;
    }

    void erase(Node* node) {
        const u32 bucket = node->hash & (m_bucketCount - 1);
        if (m_buckets[bucket] == node) {
            HashTableDetail::NodeLinks* next = node->next;
            const bool sameBucket = next != &m_list && (static_cast<Node*>(next)->hash & (m_bucketCount - 1)) == bucket;
            m_buckets[bucket] = sameBucket ? static_cast<Node*>(next) : nullptr;
        }
        HashTableDetail::node_unlink(node);
        node_destroy(node);
        size_decrement();
    }

    u32 size() const { return m_size; }
    u32 bucket_count() const { return m_bucketCount; }
    u32 bucket_capacity() const { return m_bucketCapacity; }

    // Walks every node in list order.
    template <typename Fn>
    void for_each(Fn&& fn) const {
        for (const HashTableDetail::NodeLinks* link = m_list.next; link != &m_list; link = link->next) {
            fn(*static_cast<const Node*>(link));
        }
    }

    // The bucket entry of a hash; only valid while the bucket count is not 0.
    Node*& getBucket(u32 hash) const { return m_buckets[hash & (m_bucketCount - 1)]; }

    Node* bucket_find(u32 bucket, u32 hash, const Key& key) const {
        const u32 mask = m_bucketCount - 1;
        for (Node* node = m_buckets[bucket]; node != nullptr && node != &m_list && (node->hash & mask) == bucket;
             node = static_cast<Node*>(node->next)) {
            if (node->hash == hash && Equal()(node->key, key)) {
                return node;
            }
        }
        return nullptr;
    }

    // Makes the node the first of its bucket, in front of the next non-empty bucket so buckets stay
    // contiguous and in index order.
    void bucket_insert(Node* node) {
        const u32 bucket = node->hash & (m_bucketCount - 1);
        HashTableDetail::NodeLinks* before = &m_list;
        for (u32 i = bucket; i < m_bucketCount; ++i) {
            if (m_buckets[i] != nullptr) {
                before = m_buckets[i];
                break;
            }
        }
        HashTableDetail::node_link_before(node, before);
        m_buckets[bucket] = node;
    }

private:
    template <typename... Args>
    Node* node_create(u32 hash, const Key& key, Args&&... args) {
        void* block = m_allocator->allocate(static_cast<u32>(sizeof(Node)));
        if (block == nullptr) {
            return nullptr;
        }
        Node* node = new (block) Node(hash, key, std::forward<Args>(args)...);
        node->next = node;
        node->prev = node;
        return node;
    }

    void node_destroy(Node* node) {
        node->~Node();
        m_allocator->deallocate(node, static_cast<u32>(sizeof(Node)));
    }

    Node** buckets_allocate(u32 count) {
        if (count == 0) {
            return nullptr;
        }
        void* block = m_allocator->allocate(count * static_cast<u32>(sizeof(Node*)));
        if (block != nullptr) {
            std::memset(block, 0, count * sizeof(Node*));
        }
        return static_cast<Node**>(block);
    }

    void buckets_deallocate(Node** buckets, u32 count) {
        if (buckets != nullptr) {
            m_allocator->deallocate(buckets, count * static_cast<u32>(sizeof(Node*)));
        }
    }

    // Sets a new bucket count and re-inserts every node by its stored hash. The array is replaced when
    // the new count reaches the capacity (or would pass it). False, with nothing changed, when a
    // needed array cannot be taken.
    bool rehash(u32 newCount) {
        if (newCount >= m_bucketCapacity) {
            Node** buckets = buckets_allocate(newCount);
            if (buckets == nullptr) {
                return false;
            }
            buckets_deallocate(m_buckets, m_bucketCapacity);
            m_buckets = buckets;
            m_bucketCapacity = newCount;
        }
        m_bucketCount = newCount;
        std::memset(m_buckets, 0, m_bucketCapacity * sizeof(Node*));
        HashTableDetail::NodeLinks* link = m_list.next;
        m_list.next = &m_list;
        m_list.prev = &m_list;
        while (link != &m_list) {
            HashTableDetail::NodeLinks* next = link->next;
            bucket_insert(static_cast<Node*>(link));
            link = next;
        }
        return true;
    }

    bool size_increment() {
        if (m_size == m_bucketCount && !rehash(m_bucketCount == 0 ? 16 : m_bucketCount * 2)) {
            return false;
        }
        ++m_size;
        return true;
    }

    void size_decrement() {
        const u32 oldSize = m_size--;
        if (oldSize == m_bucketCount / 4 + 1 && m_bucketCount != 16) {
            rehash(m_bucketCount / 2);
        }
    }

    Allocator* m_allocator;
    u32 m_bucketCount = 0;
    u32 m_bucketCapacity = 0;
    Node** m_buckets = nullptr;
    HashTableDetail::NodeLinks m_list;
    u32 m_size = 0;
};

}  // namespace Morwel::Framework
