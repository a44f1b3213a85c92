#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
class UniqueNames final {
public:
    UniqueNames() = default;
    // The values the siblings hold under `key`; a sibling whose value is unset holds none, and
    // `except` (an object being renamed) is left out, as the rule leaves it out.
    template <class T>
    UniqueNames(const std::vector<std::shared_ptr<T>>& siblings, std::string_view key, const QEObject* except = nullptr)
    {
        m_taken.reserve(siblings.size());
        for (const auto& sibling : siblings) {
            if (!sibling || sibling.get() == except)
                continue;
            if (auto value = sibling->valueForKey(key))
                m_taken.insert(std::move(*value));
        }
    }

    void take(std::string value) { m_taken.insert(std::move(value)); }
    bool isTaken(std::string_view value) const { return m_taken.find(value) != m_taken.end(); }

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
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> m_taken;
    std::unordered_map<std::string, long long> m_next;
};

}  // namespace vantor
