// Find in the JSON tree of a snapshot: member names and values, walked in the order the tree
// shows them. Names are interned, so each distinct name is matched once however often it
// repeats; values are read from the body.

#include <algorithm>
#include <cstring>

#include "mapping/FieldTreeBuilder.h"
#include "util/CaseFold.h"

namespace vantor {

using namespace fieldtree;

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// A needle, folded once, matched against many texts.
class Needle final {
public:
    explicit Needle(std::string_view needle) : m_folded(caseFolded(needle)), m_ascii(isAscii(m_folded)) {}

    bool empty() const { return m_folded.empty(); }

    bool foundIn(std::string_view text) const
    {
        if (text.size() < (m_ascii ? m_folded.size() : 1))
            return false;
        if (!isAscii(text))
            return containsFolded(text, m_folded);
        // A needle beyond ASCII is never found in ASCII text.
        if (!m_ascii)
            return false;
        const char first = m_folded[0];
        const std::size_t last = text.size() - m_folded.size();
        for (std::size_t i = 0; i <= last; ++i) {
            if (lowerAscii(text[i]) != first)
                continue;
            std::size_t j = 1;
            while (j < m_folded.size() && lowerAscii(text[i + j]) == m_folded[j])
                ++j;
            if (j == m_folded.size())
                return true;
        }
        return false;
    }

private:
    std::string m_folded;
    bool m_ascii;
};

}  // namespace

std::vector<FieldRow> FieldTrees::findJsonRows(std::string_view needleText, const std::atomic<bool>* cancel) const
{
    std::vector<FieldRow> found;
    const Needle needle(needleText);
    if (needle.empty() || m_topCount == 0)
        return found;

    // Whether an interned name holds the needle: 0 unknown, 1 no, 2 yes.
    std::vector<std::uint8_t> nameMatches(m_texts->size(), 0);
    std::string scratch;
    auto matches = [&](FieldRow row) {
        const std::uint32_t node = m_rows[row].json;
        if (node == kAbsent || node == kPlaceholder)
            return false;
        const std::uint32_t name = m_nodes[node].name;
        if (!(name & kElementName)) {
            std::uint8_t& known = nameMatches[name];
            if (known == 0)
                known = needle.foundIn(m_texts->text(name)) ? 2 : 1;
            if (known == 2)
                return true;
        } else {
            scratch.clear();
            appendJsonName(node, scratch);
            if (needle.foundIn(scratch))
                return true;
        }
        const std::uint8_t type = m_nodeType[node];
        if (type == kObject || type == kArray)
            return false;
        scratch.clear();
        appendJsonValue(node, scratch);
        return needle.foundIn(scratch);
    };

    // Depth first, as the tree shows its rows: a stack of (parent, next child index).
    std::vector<std::pair<FieldRow, std::uint32_t>> stack;
    std::uint32_t topIndex = 0;
    std::uint32_t sinceCheck = 0;
    while (true) {
        FieldRow row;
        if (stack.empty()) {
            if (topIndex == m_topCount)
                break;
            row = topIndex++;
        } else {
            auto& [parent, next] = stack.back();
            if (next == m_rows[parent].count) {
                stack.pop_back();
                continue;
            }
            row = m_rows[parent].first + next++;
        }
        if (++sinceCheck == 64 * 1024) {
            sinceCheck = 0;
            if (cancel && cancel->load(std::memory_order_relaxed))
                break;
        }
        if (matches(row))
            found.push_back(row);
        if (m_rows[row].count)
            stack.emplace_back(row, 0);
    }
    return found;
}

std::vector<FieldRow> FieldTrees::jsonObjectRowsSharingKey(FieldRow row) const
{
    const std::uint32_t node = row < m_rows.size() ? m_rows[row].json : kAbsent;
    if (node == kAbsent || node == kPlaceholder || m_nodeType[node] != kObject || (m_nodes[node].key & kDerivedKey))
        return {row};
    // Keys are interned, so equal keys are equal ids.
    const std::uint32_t key = m_nodes[node].key;
    const std::string_view target = m_texts->text(key);
    // Every object below a container keyed K is keyed K or K/...: a container whose key does not
    // lead to the target holds none of its objects. (A nested array's derived key says nothing:
    // its object elements take the key of the array around it.)
    auto mayHold = [&](std::uint32_t n) {
        const std::uint32_t k = m_nodes[n].key;
        if (k == key || (k & kDerivedKey))
            return true;
        const std::string_view own = m_texts->text(k);
        return target.size() > own.size() && target.compare(0, own.size(), own) == 0 && target[own.size()] == '/';
    };
    std::vector<FieldRow> found;
    std::vector<std::pair<FieldRow, std::uint32_t>> stack;
    std::uint32_t topIndex = 0;
    while (true) {
        FieldRow at;
        if (stack.empty()) {
            if (topIndex == m_topCount)
                break;
            at = topIndex++;
        } else {
            auto& [parent, next] = stack.back();
            if (next == m_rows[parent].count) {
                stack.pop_back();
                continue;
            }
            at = m_rows[parent].first + next++;
        }
        const std::uint32_t n = m_rows[at].json;
        if (n == kAbsent || n == kPlaceholder || !(m_nodeType[n] == kObject || m_nodeType[n] == kArray))
            continue;
        if (m_nodeType[n] == kObject && m_nodes[n].key == key)
            found.push_back(at);
        if (m_rows[at].count && mayHold(n))
            stack.emplace_back(at, 0);
    }
    return found;
}

}  // namespace vantor
