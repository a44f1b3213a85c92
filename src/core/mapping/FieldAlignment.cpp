// The alignment: both trees laid out as one tree of rows, row g of the JSON tree facing row g
// of the bean-side tree, with "Empty" placeholders where one side has no counterpart and every
// bean-side row graded linked (2) or failed (3).

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "mapping/FieldTreeBuilder.h"
#include "model/QEField.h"
#include "runtime/Log.h"

namespace vantor::fieldtree {

namespace {

constexpr TextId kComposedName = 0xFFFFFFFFu;
constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
constexpr std::uint32_t kPlaceholder = 0xFFFFFFFEu;
constexpr std::uint32_t kTemplate = 0x80000000u;

bool isNode(std::uint32_t json)
{
    return json != kAbsent && json != kPlaceholder;
}

BeanKid placeholderKid()
{
    BeanKid kid;
    kid.mode = BeanKid::Placeholder;
    kid.type = kEmpty;
    return kid;
}

// Where the elements of an array of `count` elements go when sorted by name. Names are padded
// to three digits from 100 elements on, so up to 1000 elements index order is name order. Past
// that an index of four or more digits sorts right before the three-digit index it starts with
// ("items[1000]" before "items[100]"): each three-digit index from 100 on is preceded by the
// longer indexes that start with it, each of them again by its own, in a walk of the digits.
void appendLongerIndexes(std::vector<std::uint32_t>& order, std::uint64_t prefix, std::uint64_t count)
{
    for (std::uint64_t d = 0; d < 10; ++d) {
        const std::uint64_t n = prefix * 10 + d;
        if (n >= count)
            return;
        appendLongerIndexes(order, n, count);
        order.push_back(static_cast<std::uint32_t>(n));
    }
}

void elementOrder(std::uint64_t count, std::vector<std::uint32_t>& order)
{
    order.clear();
    order.reserve(count);
    for (std::uint64_t v = 0; v < 1000 && v < count; ++v) {
        if (v >= 100)
            appendLongerIndexes(order, v, count);
        order.push_back(static_cast<std::uint32_t>(v));
    }
}

// The first sixteen bytes of a name as compareNames() compares them (ASCII letters folded),
// big end first and padded with zeros, as one integer: two names whose integers differ compare
// as their integers do.
unsigned __int128 foldedPrefix(std::string_view name) noexcept
{
    unsigned __int128 key = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned c = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        key = (key << 8) | c;
    }
    return key;
}

}  // namespace

Builder::~Builder() = default;

// ---------------------------------------------------------------- the order of names

void Builder::rankNames()
{
    // Sorted by the first sixteen bytes of each name as compareNames() sees them (letters folded),
    // held beside the id: most comparisons are then one of two integers, and the sort stays in
    // one array instead of reaching for the texts of a hundred thousand names at random.
    struct Entry {
        unsigned __int128 prefix;
        TextId id;
    };
    std::vector<Entry> entries;
    for (TextId id = 0; id < m_texts.size(); ++id)
        if (m_texts.isName(id))
            entries.push_back({foldedPrefix(m_texts.text(id)), id});
    auto before = [&](TextId a, TextId b) { return compareNames(m_texts.text(a), m_texts.text(b)) < 0; };
    // Equal prefixes leave the order to the names; different ones decide it as compareNames()
    // would (a name that ends inside the prefix pads with zeros, so it sorts before its longer kin).
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : before(a.id, b.id);
    });
    std::vector<TextId> ids;
    ids.reserve(entries.size());
    for (const Entry& e : entries)
        ids.push_back(e.id);
    std::vector<Entry>().swap(entries);
    m_rank.assign(m_texts.size(), kUnranked);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0 && before(ids[i - 1], ids[i]))
            ++rank;
        m_rank[ids[i]] = rank;
    }
}

int Builder::compareKids(const BeanKid& a, const BeanKid& b)
{
    const TextId x = kidName(a), y = kidName(b);
    if (x == y && x != kComposedName)
        return 0;
    if (x < m_rank.size() && y < m_rank.size() && m_rank[x] != kUnranked && m_rank[y] != kUnranked)
        return m_rank[x] < m_rank[y] ? -1 : m_rank[x] > m_rank[y] ? 1 : 0;
    return compareNames(kidNameText(a, m_scratchA), kidNameText(b, m_scratchB));
}

// The order of a bean-side field against a JSON field.
int Builder::compareNodeToKid(std::uint32_t node, const BeanKid& kid)
{
    BeanKid asKid;
    asKid.mode = BeanKid::Leaf;
    asKid.origin = node;
    return compareKids(asKid, kid);
}

bool Builder::sameKey(std::uint32_t node, const BeanKid& kid)
{
    if (kid.mode == BeanKid::Template) {
        const TextId key = m_t.m_propertyRows[kid.origin].key;
        if (keyIsText(node))
            return m_t.m_nodes[node].key == key;
        return nodeKey(node, m_scratchA) == m_texts.text(key);
    }
    if (kid.mode == BeanKid::Placeholder || kid.mode == BeanKid::Absent)
        return false;
    if (keyIsText(node) && keyIsText(kid.origin))
        return m_t.m_nodes[node].key == m_t.m_nodes[kid.origin].key;
    return nodeKey(node, m_scratchA) == nodeKey(kid.origin, m_scratchB);
}

void Builder::sortJsonKids(std::uint32_t node, std::vector<std::uint32_t>& kids)
{
    // Object members were sorted when they were read; array elements are in index order.
    if (nodeType(node) != kArray || kids.size() <= 1000)
        return;
    std::vector<std::uint32_t> order;
    elementOrder(kids.size(), order);
    const std::uint32_t first = nodeFirst(node);
    for (std::size_t i = 0; i < kids.size(); ++i)
        kids[i] = first + order[i];
}

void Builder::sortBeanKids(const BeanKid& parent, std::vector<BeanKid>& kids)
{
    if (kids.size() < 2)
        return;
    auto before = [&](const BeanKid& a, const BeanKid& b) { return compareKids(a, b) < 0; };
    const bool fromNode = parent.mode == BeanKid::Ruled || parent.mode == BeanKid::ArrayChild;
    if (fromNode && parent.mode == BeanKid::ArrayChild) {
        // The copies of all elements, in index order.
        if (kids.size() > 1000) {
            std::vector<std::uint32_t> order;
            elementOrder(kids.size(), order);
            std::vector<BeanKid> sorted(kids.size());
            for (std::size_t i = 0; i < kids.size(); ++i)
                sorted[i] = kids[order[i]];
            kids.swap(sorted);
        }
        return;
    }
    if (fromNode && nodeType(parent.origin) == kObject) {
        // Copies of the members, already in order, then the rows made for properties.
        const auto tail =
            std::find_if(kids.begin(), kids.end(), [](const BeanKid& k) { return k.mode == BeanKid::Template; });
        if (tail == kids.end())
            return;
        if (!std::is_sorted(tail, kids.end(), before))
            std::stable_sort(tail, kids.end(), before);
        if (tail != kids.begin() && before(*tail, *(tail - 1)))
            std::inplace_merge(kids.begin(), tail, kids.end(), before);
        return;
    }
    if (!std::is_sorted(kids.begin(), kids.end(), before))
        std::stable_sort(kids.begin(), kids.end(), before);
}

// ---------------------------------------------------------------- rows

FieldRow Builder::appendRow(FieldRow parent, const RowPair& pair)
{
    const auto row = static_cast<FieldRow>(m_t.m_rows.size());
    if (--m_countdown == 0)
        checkpoint(static_cast<unsigned>(500 + std::min<std::size_t>(499, std::size_t{row} * 500 / m_expectedRows)));
    const BeanKid& b = pair.bean;
    std::uint32_t source = b.origin;
    TextId type = b.type;
    if (b.mode == BeanKid::Absent) {
        source = kAbsent;
        type = kUnset;
    } else if (b.mode == BeanKid::Placeholder) {
        source = kPlaceholder;
        type = kEmpty;
    } else if (b.mode == BeanKid::Template) {
        source = kTemplate | b.origin;
    }
    const auto flags = static_cast<std::uint32_t>((b.status & kStatusMask) | (b.fromProperty ? kFromProperty : 0));
    const std::uint32_t marks = b.marks != kNoNode ? b.marks : marksIndex(type, b.beanName);
    m_t.m_rows.push_back(FieldTrees::Row{parent, 0, 0, pair.json, source, marks | flags << 24});
    return row;
}

std::uint32_t Builder::marksIndex(TextId type, TextId beanName)
{
    if (type >= m_marksByType.size())
        m_marksByType.resize(std::max<std::size_t>(type + 1, m_texts.size()));
    auto& known = m_marksByType[type];
    for (const auto& [name, index] : known)
        if (name == beanName)
            return index;
    const auto index = static_cast<std::uint32_t>(m_t.m_marks.size());
    if (index > FieldTrees::kMarksMask)
        throw std::length_error("too many kinds of rows");
    m_t.m_marks.push_back(FieldTrees::Marks{type, beanName});
    known.emplace_back(beanName, index);
    return index;
}

void Builder::buildRows(FieldTrees::Stage stage)
{
    rankNames();
    const std::size_t expected = nodeCount() + nodeCount() / 2 + 16;
    m_t.m_rows.reserve(expected);
    m_expectedRows = std::max<std::size_t>(nodeCount(), 1);

    // The top level: one bean-side field per top-level JSON field, aligned pair by pair.
    const BeanInfo* rootBean = m_beans.forKey(m_rootKey);
    std::vector<RowPair> top;
    top.reserve(m_topCount);
    for (std::uint32_t i = 0; i < m_topCount; ++i) {
        const std::uint32_t node = m_topFirst + i;
        RowPair pair{node, {}, stage == FieldTrees::Stage::Aligned};
        if (stage != FieldTrees::Stage::JsonTree)
            pair.bean = topBeanKid(node, rootBean);
        top.push_back(pair);
        appendRow(kNoFieldRow, pair);
    }
    m_t.m_topCount = m_topCount;
    for (std::uint32_t i = 0; i < m_topCount; ++i) {
        m_uneven = false;
        fillChildren(i, top[i], 0);
        // The bean side outgrew the JSON side somewhere under this pair, so not every
        // bean-side field has a twin (as when the twin table could not be completed).
        if (m_uneven && stage == FieldTrees::Stage::Aligned)
            vlog("");
    }
}

// What decides how an aligned object's children come out, when the bean side is the object's
// own copy under its own key: the key, the copy's status, and per member its name, its type
// and (for an array) the kind of its last scalar element. False when it cannot be told so.
bool Builder::signatureOf(const RowPair& pair, std::vector<std::uint32_t>& out) const
{
    const std::uint32_t node = pair.json;
    if (!pair.aligned || !isNode(node) || nodeType(node) != kObject || pair.bean.mode != BeanKid::Ruled ||
        pair.bean.origin != node || m_t.m_nodes[node].key != pair.bean.ruleKey)
        return false;
    out.clear();
    out.push_back(pair.bean.status);
    const std::uint32_t first = nodeFirst(node), count = m_nodeCounts[node];
    out.push_back(count);
    for (std::uint32_t c = first; c < first + count; ++c) {
        if (!nameIsText(c) || !keyIsText(c))
            return false;
        out.push_back(m_t.m_nodes[c].name);
        out.push_back(nodeType(c));
        if (nodeType(c) == kArray)
            out.push_back(lastScalarElementType(c));
    }
    return true;
}

void Builder::fillChildren(FieldRow row, const RowPair& pair, std::size_t depth)
{
    if (m_levels.size() <= depth)
        m_levels.push_back(std::make_unique<Level>());
    Level& level = *m_levels[depth];
    level.jsonKids.clear();
    level.beanKids.clear();
    level.pairs.clear();

    Plan* plan = nullptr;
    if (signatureOf(pair, m_signature)) {
        const TextId key = pair.bean.ruleKey;
        if (key >= m_plans.size())
            m_plans.resize(std::max<std::size_t>(key + 1, m_plans.size() * 2));
        if (!m_plans[key])
            m_plans[key] = std::make_unique<Plan>();
        plan = m_plans[key].get();
        if (plan->signature == m_signature) {
            const std::uint32_t first = nodeFirst(pair.json);
            for (RowPair p : plan->pairs) {
                if (isNode(p.json))
                    p.json += first;
                if (p.bean.mode == BeanKid::Leaf || p.bean.mode == BeanKid::Ruled || p.bean.mode == BeanKid::ArrayChild)
                    p.bean.origin += first;
                level.pairs.push_back(p);
            }
            emitChildren(row, pair, level, depth, level.pairs.size(), level.pairs.size());
            return;
        }
    }

    if (isNode(pair.json)) {
        const std::uint32_t first = nodeFirst(pair.json);
        for (std::uint32_t c = first; c < first + m_nodeCounts[pair.json]; ++c)
            level.jsonKids.push_back(c);
    }
    beanChildren(pair.bean, level.beanKids);

    std::size_t jsonCount = level.jsonKids.size(), beanCount = level.beanKids.size();
    if (pair.aligned) {
        alignChildren(pair, level);
        if (plan) {
            plan->signature = m_signature;
            plan->pairs = level.pairs;
            for (RowPair& p : plan->pairs) {
                const TextId type = p.bean.mode == BeanKid::Absent        ? kUnset
                                    : p.bean.mode == BeanKid::Placeholder ? kEmpty
                                                                          : p.bean.type;
                p.bean.marks = marksIndex(type, p.bean.beanName);
            }
            const std::uint32_t first = nodeFirst(pair.json);
            for (RowPair& p : plan->pairs) {
                if (isNode(p.json))
                    p.json -= first;
                if (p.bean.mode == BeanKid::Leaf || p.bean.mode == BeanKid::Ruled || p.bean.mode == BeanKid::ArrayChild)
                    p.bean.origin -= first;
            }
        }
    } else {
        // Side by side as they were made, pairing by index.
        const std::size_t n = std::max(jsonCount, beanCount);
        for (std::size_t i = 0; i < n; ++i)
            level.pairs.push_back(RowPair{i < jsonCount ? level.jsonKids[i] : kAbsent,
                                          i < beanCount ? level.beanKids[i] : BeanKid{}, false});
    }
    if (pair.aligned) {
        jsonCount = 0;
        beanCount = 0;
        for (const RowPair& p : level.pairs) {
            jsonCount += p.json != kAbsent;
            beanCount += p.bean.mode != BeanKid::Absent;
        }
    }
    emitChildren(row, pair, level, depth, jsonCount, beanCount);
}

void Builder::emitChildren(FieldRow row, const RowPair& pair, Level& level, std::size_t depth, std::size_t jsonCount,
                           std::size_t beanCount)
{
    if (level.pairs.empty())
        return;
    const auto first = static_cast<FieldRow>(m_t.m_rows.size());
    m_t.m_rows[row].first = first;
    m_t.m_rows[row].count = static_cast<std::uint32_t>(level.pairs.size());
    if (pair.json != kAbsent && pair.bean.mode != BeanKid::Absent && jsonCount != beanCount) {
        m_t.m_rows[row].marks |= std::uint32_t{kUneven} << 24;
        m_t.m_unevenRows.emplace(
            row, std::make_pair(static_cast<std::uint32_t>(jsonCount), static_cast<std::uint32_t>(beanCount)));
        if (beanCount > jsonCount)
            m_uneven = true;
    }
    for (const RowPair& p : level.pairs)
        appendRow(row, p);
    for (std::size_t i = 0; i < level.pairs.size(); ++i) {
        const RowPair& p = level.pairs[i];
        const bool jsonKids = isNode(p.json) && m_nodeCounts[p.json] > 0;
        const bool beanKids = p.bean.mode == BeanKid::Ruled || p.bean.mode == BeanKid::ArrayChild;
        if (jsonKids || beanKids)
            fillChildren(first + static_cast<FieldRow>(i), p, depth + 1);
    }
}

void Builder::alignChildren(const RowPair& pair, Level& level)
{
    std::vector<std::uint32_t>& json = level.jsonKids;
    std::vector<BeanKid>& bean = level.beanKids;
    std::vector<RowPair>& out = level.pairs;
    if (isNode(pair.json))
        sortJsonKids(pair.json, json);
    sortBeanKids(pair.bean, bean);
    const TextId jsonType = isNode(pair.json) ? nodeType(pair.json) : kEmpty;

    if (jsonType == kArray) {
        // Elements pair by index. The bean side has fewer elements only when a nested array
        // lies under a key that has a Bean (its scalars were stripped): the shorter side is
        // padded so that every row still has a partner and the rebuild completes.
        const std::size_t n = std::max(json.size(), bean.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t l = i < json.size() ? json[i] : kPlaceholder;
            const bool deep = isNode(l) && (nodeType(l) == kObject || nodeType(l) == kArray);
            out.push_back(RowPair{l, i < bean.size() ? bean[i] : placeholderKid(), deep});
        }
        return;
    }
    if (jsonType != kObject) {
        const std::size_t n = std::max(json.size(), bean.size());
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(RowPair{i < json.size() ? json[i] : kAbsent, i < bean.size() ? bean[i] : BeanKid{}, false});
        return;
    }

    // An object without a Bean shows no scalars on the bean side.
    if (pair.bean.status == QEField::kUnlinked)
        std::erase_if(bean,
                      [&](const BeanKid& k) { return k.type != kArray && k.type != kObject && !isBeanType(k.type); });

    // The walk of the alignment, written as a merge into a new list: inserting placeholders in
    // place would make a large object quadratic.
    out.reserve(json.size() + bean.size());
    std::size_t i = 0, j = 0;
    auto beanOnly = [&](BeanKid m) {
        m.status = QEField::kFailed;
        out.push_back(RowPair{kPlaceholder, m, false});
        ++j;
    };
    auto jsonOnly = [&](std::uint32_t l) {
        out.push_back(RowPair{l, placeholderKid(), false});
        ++i;
    };
    while (i < json.size() || j < bean.size()) {
        if (i >= json.size()) {
            beanOnly(bean[j]);
            continue;
        }
        if (j >= bean.size()) {
            jsonOnly(json[i]);
            continue;
        }
        const std::uint32_t l = json[i];
        BeanKid m = bean[j];
        const bool same = sameKey(l, m);
        const TextId lType = nodeType(l);
        bool deep = false;
        if (same && lType == kObject && (m.type == kObject || isBeanType(m.type))) {
            deep = true;
        } else if (same && lType == kArray && m.type == kArray) {
            if (nodeName(l, m_scratchA) != kidNameText(m, m_scratchB))
                m.status = QEField::kFailed;
            deep = true;
        } else {
            const int order = -compareNodeToKid(l, m);
            if (order < 0) {
                beanOnly(m);
                continue;
            }
            if (order > 0) {
                jsonOnly(l);
                continue;
            }
            if (!same) {
                // Same name, other key: two rows, (placeholder, m) then (l, placeholder).
                beanOnly(m);
                jsonOnly(l);
                continue;
            }
            m.status = m.type == lType ? QEField::kLinked : QEField::kFailed;
        }
        out.push_back(RowPair{l, m, deep});
        ++i;
        ++j;
    }
}

}  // namespace vantor::fieldtree
