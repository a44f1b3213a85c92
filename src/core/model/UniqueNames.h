#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/QEObject.h"

namespace vantor {

// The unique-name rule (QEObject::uniqueValue: value, else value_1, value_2, ... by "%@_%d",
// compared exactly) for the many new objects of one operation: a paste of 50,000 parameters, a
// Bean made from an object with as many keys. The names taken under one key are kept in a set for
// the whole operation, so each new name costs constant time instead of a scan of every sibling
// (which, repeated for every new object, made such an operation take minutes).
//
// Names are only ever added while the set lives, so the answers are exactly those of the scan
// over the same names.
//
// The set is flat: the texts sit back to back in a few large blocks, listed once with their
// hashes, and the table holds small numbers into that list. A node-based set of strings put a
// hundred thousand names at scattered addresses, so every lookup and the teardown chased cache
// misses, and the many small frees made the allocator consolidate; here a lookup reads one cache
// line of a small table and the teardown frees a handful of blocks.
class UniqueNames final {
public:
    UniqueNames() = default;
    // The values the siblings hold under `key`; a sibling whose value is unset holds none, and
    // `except` (an object being renamed) is left out, as the rule leaves it out.
    template <class T>
    UniqueNames(const std::vector<std::shared_ptr<T>>& siblings, std::string_view key, const QEObject* except = nullptr)
    {
        reserve(siblings.size());
        for (const auto& sibling : siblings) {
            if (!sibling || sibling.get() == except)
                continue;
            if (auto value = sibling->valueForKey(key))
                take(*value);
        }
    }
    UniqueNames(UniqueNames&&) noexcept = default;
    UniqueNames& operator=(UniqueNames&&) noexcept = default;

    // Room for `count` names in all, so that an operation that knows its size never regrows.
    void reserve(std::size_t count)
    {
        m_entries.reserve(count);
        std::size_t capacity = 16;
        while (count > capacity / 4 * 3)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

    void take(std::string_view value)
    {
        if (m_entries.size() + 1 > m_slots.size() / 4 * 3 || (!m_wide && m_entries.size() + 1 >= kNarrowLimit))
            rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        const std::uint32_t hash = hashOf(value);
        const std::size_t at = slotFor(value, hash);
        if (m_slots[at] != kEmpty)
            return;
        m_entries.push_back({store(value), static_cast<std::uint32_t>(value.size()), hash});
        m_slots[at] = slotValue(m_entries.size() - 1, hash);
    }
    bool isTaken(std::string_view value) const
    {
        return !m_slots.empty() && m_slots[slotFor(value, hashOf(value))] != kEmpty;
    }

    // The rule's answer for `value` against the names taken so far; nothing is taken.
    std::string unique(const std::string& value)
    {
        if (!isTaken(value))
            return value;
        // value_1 .. value_{n-1} were all taken when value was last asked for, and names are
        // never given back: the next free one is at n or later.
        long long& n = m_next.try_emplace(value, 1).first->second;
        for (;; ++n) {
            std::string candidate = QEObject::uniqueCandidate(value, n);
            if (!isTaken(candidate))
                return candidate;
        }
    }
    // The same, and the answer is taken.
    std::string claim(const std::string& value)
    {
        std::string answer = unique(value);
        take(answer);
        return answer;
    }

private:
    // Each name once, in the order taken, with its hash, so that growing never reads a text again.
    struct Entry {
        const char* data;  // an empty name points at kEmptyText
        std::uint32_t size;
        std::uint32_t hash;
    };
    // A slot is 0 (empty) or the entry's number plus one; while there are fewer than 2^24 names
    // its top byte holds the top byte of the name's hash, which settles almost every mismatch
    // without reading the entry. Four bytes a slot keep the table of a hundred thousand names
    // within the second-level cache, where a lookup is one cache line.
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::size_t kNarrowLimit = std::size_t{1} << 24;
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static inline const char kEmptyText[1] = {};

    static std::uint32_t hashOf(std::string_view text) noexcept
    {
        const std::uint64_t h = std::hash<std::string_view>{}(text);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
    std::uint32_t slotValue(std::size_t entry, std::uint32_t hash) const noexcept
    {
        const auto number = static_cast<std::uint32_t>(entry + 1);
        return m_wide ? number : (hash & 0xFF000000u) | number;
    }

    // The index of the slot holding `value`, or of the empty slot where it would go.
    std::size_t slotFor(std::string_view value, std::uint32_t hash) const
    {
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t tag = hash & 0xFF000000u;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = m_slots[i];
            if (slot == kEmpty)
                return i;
            if (!m_wide && (slot & 0xFF000000u) != tag)
                continue;
            const Entry& e = m_entries[(m_wide ? slot : slot & 0x00FFFFFFu) - 1];
            if (e.hash == hash && e.size == value.size() &&
                (value.empty() || std::memcmp(e.data, value.data(), value.size()) == 0))
                return i;
        }
    }
    void rehash(std::size_t capacity)
    {
        m_wide = m_wide || std::max(capacity / 4 * 3, m_entries.size() + 1) >= kNarrowLimit;
        m_slots.assign(capacity, kEmpty);
        const std::size_t mask = capacity - 1;
        for (std::size_t n = 0; n < m_entries.size(); ++n) {
            std::size_t i = m_entries[n].hash & mask;
            while (m_slots[i] != kEmpty)
                i = (i + 1) & mask;
            m_slots[i] = slotValue(n, m_entries[n].hash);
        }
    }
    // A stable copy of the text: blocks are never moved or freed while the set lives.
    const char* store(std::string_view value)
    {
        if (value.empty())
            return kEmptyText;
        if (value.size() > kBlockSize / 4) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(value.size()));
            std::memcpy(m_blocks.back().get(), value.data(), value.size());
            return m_blocks.back().get();
        }
        if (m_blockUsed + value.size() > kBlockSize || !m_block) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            m_block = m_blocks.back().get();
            m_blockUsed = 0;
        }
        char* at = m_block + m_blockUsed;
        std::memcpy(at, value.data(), value.size());
        m_blockUsed += value.size();
        return at;
    }

    std::vector<std::uint32_t> m_slots;  // a power of two in size, at most three quarters full
    std::vector<Entry> m_entries;
    bool m_wide = false;  // past 2^24 names the slots hold the entry's number alone
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_block = nullptr;
    std::size_t m_blockUsed = 0;
    std::unordered_map<std::string, long long> m_next;
};

}  // namespace vantor
