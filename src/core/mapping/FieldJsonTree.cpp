// The JSON tree of a response, read straight from the body into the snapshot's node arrays.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <new>

#include "json/JsonWalk.h"
#include "mapping/FieldTreeBuilder.h"
#include "runtime/Log.h"

namespace vantor::fieldtree {

namespace {

constexpr std::size_t kTextBlock = 64 * 1024;
// The parser's buffers (four bytes for every structural character) are kept for the next
// build after bodies up to this size. Above it they are let go as soon as the JSON nodes are
// read, before the rows are laid out: the peak of a large build then holds the parser or the
// rows, never both.
constexpr std::size_t kKeepParserUpTo = std::size_t{16} << 20;
// A rebuild of trees that existed before (a mapping session rebuilds after every change) keeps
// them for bodies up to this size: setting them up again would cost a tenth of the rebuild.
constexpr std::size_t kKeepParserForRebuildsUpTo = std::size_t{1} << 30;

}  // namespace

int compareNames(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void appendElementName(std::string& out, std::string_view arrayName, std::uint32_t index, std::uint32_t width)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    const std::size_t padded = width == 2 ? 3 : width == 1 ? 2 : 1;
    out.append(arrayName);
    out.push_back('[');
    if (length < padded)
        out.append(padded - length, '0');
    out.append(digits, length);
    out.push_back(']');
}

// Equal texts, compared inline: member names are short and compared once for every member.
inline bool sameText(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    if (n >= 8 && n <= 16) {
        std::uint64_t x0, y0, x1, y1;
        std::memcpy(&x0, a.data(), 8);
        std::memcpy(&y0, b.data(), 8);
        std::memcpy(&x1, a.data() + n - 8, 8);
        std::memcpy(&y1, b.data() + n - 8, 8);
        return x0 == y0 && x1 == y1;
    }
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    return std::memcmp(a.data(), b.data(), n) == 0;
}

// ---------------------------------------------------------------- texts

TextTable::TextTable()
{
    // A seed of this table's own: a body cannot be made of keys that collide on purpose.
    m_seed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)) ^
             static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    m_slots.assign(1024, 0);
    // In the order of the fixed ids.
    m_texts.emplace_back();
    m_hashes.push_back(0);
    for (std::string_view word : {"Object", "Array", "String", "Number", "Null", "Empty", "_root_", ""})
        internName(word);
}

std::uint32_t TextTable::hash(std::string_view text) const noexcept
{
    auto mix = [](std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::uint64_t h = m_seed ^ (n * 0x9E3779B97F4A7C15ull);
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        h = mix(h ^ w, 0xa0761d6478bd642full);
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < n; ++i)
        tail |= std::uint64_t{p[i]} << (8 * i);
    h = mix(h ^ tail, 0xe7037ed1a0b428dbull);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void TextTable::grow()
{
    std::vector<std::uint32_t> slots(m_slots.size() * 2, 0);
    m_wide = m_wide || m_texts.size() >= kNarrowTexts;
    const std::size_t mask = slots.size() - 1;
    for (TextId id = 1; id < m_texts.size(); ++id) {
        std::size_t i = m_hashes[id] & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = slotValue(id, m_hashes[id]);
    }
    m_slots.swap(slots);
}

const char* TextTable::store(std::string_view text)
{
    if (text.size() > kTextBlock / 4) {
        m_blocks.emplace_back(new char[text.size()]);
        std::memcpy(m_blocks.back().get(), text.data(), text.size());
        return m_blocks.back().get();
    }
    if (m_left < text.size()) {
        m_blocks.emplace_back(new char[kTextBlock]);
        m_cursor = m_blocks.back().get();
        m_left = kTextBlock;
    }
    char* at = m_cursor;
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    m_cursor += text.size();
    m_left -= text.size();
    return at;
}

void TextTable::reserve(std::size_t count)
{
    const std::size_t total = m_texts.size() + count;
    m_texts.reserve(total);
    m_hashes.reserve(total);
    while (total * 2 > m_slots.size())
        grow();
}

TextId TextTable::intern(std::string_view text)
{
    const std::uint32_t h = hash(text);
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = h & kTagBits;
    std::size_t i = h & mask;
    for (std::uint32_t slot; (slot = m_slots[i]) != 0; i = (i + 1) & mask) {
        if (m_wide) {
            const TextId id = slot - 1;
            if (m_hashes[id] == h && m_texts[id] == text)
                return id;
        } else if ((slot & kTagBits) == tag) {
            // The tag stands for the hash: only a text whose hash shares its top byte is read.
            const TextId id = (slot & ~kTagBits) - 1;
            if (m_texts[id] == text)
                return id;
        }
    }
    const auto id = static_cast<TextId>(m_texts.size());
    m_texts.emplace_back(store(text), text.size());
    m_hashes.push_back(h);
    m_slots[i] = slotValue(id, h);
    if (m_texts.size() * 2 > m_slots.size() || (!m_wide && m_texts.size() >= kNarrowTexts))
        grow();
    return id;
}

TextId TextTable::internName(std::string_view text)
{
    const TextId id = intern(text);
    if (m_isName.size() <= id)
        m_isName.resize(id + 1);
    m_isName[id] = true;
    return id;
}

TextId TextTable::join(TextId key, std::string_view name)
{
    m_scratch.assign(key == kUnset ? std::string_view("(null)") : text(key));
    m_scratch.push_back('/');
    m_scratch.append(name);
    return intern(m_scratch);
}

void TextTable::dropLookup()
{
    std::vector<std::uint32_t>().swap(m_slots);
    std::vector<std::uint32_t>().swap(m_hashes);
    std::vector<bool>().swap(m_isName);
    std::string().swap(m_scratch);
}

// ---------------------------------------------------------------- reading the body

// Turns the walk over the body into JSON nodes. Children of a container are collected on a
// scratch stack while it is open; when it closes they are sorted (object members by name) and
// stored as one block of consecutive nodes, so a node's children are found by a range.
class JsonTreeVisitor final {
public:
    JsonTreeVisitor(Builder& b, const char* begin) : m_b(b), m_begin(begin) {}

    void beginObject(const char* token)
    {
        Open o;
        o.object = true;
        o.token = offset(token);
        o.base = m_kids.size();
        if (m_open.empty()) {
            o.name = kRootName;
            o.key = m_b.m_rootKey;
            o.parentKey = kUnset;
        } else if (m_open.back().object) {
            o.name = m_pendingName;
            o.key = m_pendingKey;
            o.parentKey = m_open.back().key;
        } else {
            const Open& array = m_open.back();
            o.name = elementName(array);
            o.key = array.key;
            o.parentKey = array.parentKey;
        }
        o.ownKey = o.key;
        o.shape = &shapeOf(o.key);
        m_open.push_back(o);
    }

    void key(std::string_view name)
    {
        Open& o = m_open.back();
        Shape& shape = *o.shape;
        const std::size_t i = o.members++;
        if (i < shape.names.size() && sameText(shape.names[i].raw, name)) {
            m_pendingName = shape.names[i].name;
            m_pendingKey = shape.names[i].key;
            return;
        }
        if (i >= shape.names.size())
            shape.names.resize(i + 1);
        ShapeName& entry = shape.names[i];
        entry.name = m_b.m_texts.internName(name);
        entry.key = m_b.m_texts.join(o.key, name);
        entry.raw = m_b.m_texts.text(entry.name);
        m_pendingName = entry.name;
        m_pendingKey = entry.key;
    }

    void endObject()
    {
        Open o = m_open.back();
        m_open.pop_back();
        const std::uint32_t first = m_b.nodeCount();
        storeMembers(o);
        const auto count = static_cast<std::uint32_t>(m_kids.size() - o.base);
        m_kids.resize(o.base);
        placeContainer(o, kObject, first, count);
    }

    void beginArray(const char* token)
    {
        Open o;
        o.object = false;
        o.token = offset(token);
        o.base = m_kids.size();
        if (m_open.empty()) {
            // The elements of a top-level array are the top-level fields.
            o.name = kRootName;
            o.key = m_b.m_rootKey;
            o.parentKey = kUnset;
            o.ownKey = kUnset;
        } else if (m_open.back().object) {
            o.name = m_pendingName;
            o.key = m_pendingKey;
            o.parentKey = m_open.back().key;
            o.ownKey = m_pendingKey;
        } else {
            // A nested array keeps the outer array's key for its object elements.
            const Open& outer = m_open.back();
            o.name = elementName(outer);
            o.key = outer.key;
            o.parentKey = outer.parentKey;
            o.ownKey = kDerivedKey | outer.parentKey;
        }
        m_open.push_back(o);
    }

    void endArray()
    {
        Open o = m_open.back();
        m_open.pop_back();
        const std::size_t count = m_kids.size() - o.base;
        if (count > kElementIndexMask)
            throw std::length_error("an array of the response is too long");
        const std::uint32_t width = elementWidth(count);
        for (std::size_t i = o.base; i < m_kids.size(); ++i)
            if (m_kids[i].name & kElementName)
                m_kids[i].name |= width << kWidthShift;
        const std::uint32_t first = m_b.nodeCount();
        for (std::size_t i = o.base; i < m_kids.size(); ++i)
            storeKid(m_kids[i]);
        m_kids.resize(o.base);
        placeContainer(o, kArray, first, static_cast<std::uint32_t>(count));
    }

    void string(std::string_view token, std::string_view) { scalar(kString, token.data()); }
    void number(std::string_view token) { scalar(kNumber, token.data()); }
    void boolean(bool, const char* token) { scalar(kNumber, token); }
    void null(const char* token) { scalar(kNull, token); }

private:
    struct ShapeName {
        std::string_view raw;
        TextId name = kUnset;
        TextId key = kUnset;
    };
    // What the last object under a key looked like: its member names with their texts, and the
    // order its members were sorted into. Objects under one key (the elements of an array)
    // nearly always look the same, so neither lookups nor sorting are repeated for them.
    struct Shape {
        std::vector<ShapeName> names;
        std::vector<TextId> order;        // name ids in text order, repeated keys taken out
        std::vector<std::uint32_t> perm;  // the sorted order as indexes into `order`
    };
    struct Open {
        bool object = false;
        std::uint32_t token = 0;
        std::size_t base = 0;
        std::size_t members = 0;
        std::uint32_t name = kUnset;
        TextId key = kUnset;        // objects: own key; arrays: the key of object elements
        TextId parentKey = kUnset;  // objects: parent key; arrays: the parent key of elements
        std::uint32_t ownKey = kUnset;
        Shape* shape = nullptr;
    };
    struct Kid {
        std::uint32_t name;
        std::uint32_t key;
        std::uint32_t token;
        std::uint32_t first;
        std::uint32_t count;
        std::uint8_t type;
    };

    std::uint32_t offset(const char* token) const { return static_cast<std::uint32_t>(token - m_begin); }

    Shape& shapeOf(TextId key)
    {
        if (key >= m_shapes.size())
            m_shapes.resize(std::max<std::size_t>(key + 1, m_shapes.size() * 2));
        if (!m_shapes[key])
            m_shapes[key] = std::make_unique<Shape>();
        return *m_shapes[key];
    }

    std::uint32_t elementName(const Open& array) const
    {
        const std::size_t index = m_kids.size() - array.base;
        if (index > kElementIndexMask)
            throw std::length_error("an array of the response is too long");
        return kElementName | static_cast<std::uint32_t>(index);
    }

    void scalar(TextId type, const char* token)
    {
        Kid kid{};
        kid.type = static_cast<std::uint8_t>(type);
        kid.token = offset(token);
        const Open& parent = m_open.back();
        if (parent.object) {
            kid.name = m_pendingName;
            kid.key = m_pendingKey;
        } else {
            kid.name = elementName(parent);
            kid.key = kDerivedKey | parent.parentKey;
        }
        m_kids.push_back(kid);
    }

    void storeKid(const Kid& kid) { m_b.storeNode(kid.token, kid.name, kid.key, kid.type, kid.first, kid.count); }

    // A closed container becomes a child of the one around it, or the top level.
    void placeContainer(const Open& o, TextId type, std::uint32_t first, std::uint32_t count)
    {
        if (m_open.empty()) {
            if (type == kArray) {
                m_b.m_topFirst = first;
                m_b.m_topCount = count;
            } else {
                m_b.m_topFirst = m_b.nodeCount();
                m_b.m_topCount = 1;
                storeKid(Kid{o.name, o.ownKey, o.token, first, count, static_cast<std::uint8_t>(type)});
            }
            return;
        }
        m_kids.push_back(Kid{o.name, o.ownKey, o.token, first, count, static_cast<std::uint8_t>(type)});
    }

    // The members of a closing object, a repeated key keeping its last value at the place of
    // its first occurrence, sorted by name (equal names keep their text order).
    void storeMembers(const Open& o)
    {
        Kid* kids = m_kids.data() + o.base;
        std::size_t n = m_kids.size() - o.base;
        Shape& shape = *o.shape;
        bool sameShape = shape.order.size() == n && !shape.perm.empty();
        for (std::size_t i = 0; sameShape && i < n; ++i)
            sameShape = shape.order[i] == kids[i].name;
        if (!sameShape) {
            n = removeRepeatedNames(kids, n);
            m_kids.resize(o.base + n);
            kids = m_kids.data() + o.base;
            shape.order.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                shape.order[i] = kids[i].name;
            shape.perm.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                shape.perm[i] = static_cast<std::uint32_t>(i);
            const TextTable& texts = m_b.m_texts;
            std::stable_sort(shape.perm.begin(), shape.perm.end(), [&](std::uint32_t a, std::uint32_t b) {
                return kids[a].name != kids[b].name &&
                       compareNames(texts.text(kids[a].name), texts.text(kids[b].name)) < 0;
            });
            if (n == 0)
                shape.perm.push_back(0);  // marks the shape as known
        }
        for (std::size_t i = 0; i < n; ++i)
            storeKid(kids[shape.perm[i]]);
    }

    // Moves the value of a repeated name onto its first occurrence and drops the repetition.
    std::size_t removeRepeatedNames(Kid* kids, std::size_t n)
    {
        if (n < 2)
            return n;
        bool repeated = false;
        std::vector<std::uint8_t> drop;
        auto takeOver = [&](std::size_t first, std::size_t later) {
            const std::uint32_t name = kids[first].name, key = kids[first].key;
            kids[first] = kids[later];
            kids[first].name = name;
            kids[first].key = key;
            if (drop.empty())
                drop.assign(n, 0);
            drop[later] = 1;
            repeated = true;
        };
        if (n <= 24) {
            std::uint64_t seen = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t bit = std::uint64_t{1} << (kids[i].name & 63);
                if (seen & bit) {
                    for (std::size_t j = 0; j < i; ++j) {
                        if ((drop.empty() || !drop[j]) && kids[j].name == kids[i].name) {
                            takeOver(j, i);
                            break;
                        }
                    }
                }
                seen |= bit;
            }
        } else {
            std::unordered_map<TextId, std::size_t> firstAt;
            firstAt.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                auto [it, fresh] = firstAt.emplace(kids[i].name, i);
                if (!fresh)
                    takeOver(it->second, i);
            }
        }
        if (!repeated)
            return n;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!drop[i])
                kids[kept++] = kids[i];
        return kept;
    }

    Builder& m_b;
    const char* m_begin;
    std::vector<Open> m_open;
    std::vector<Kid> m_kids;
    // Shapes by key: keys are small dense numbers, so a table indexed by them.
    std::vector<std::unique_ptr<Shape>> m_shapes;
    TextId m_pendingName = kUnset;
    TextId m_pendingKey = kUnset;
};

bool Builder::buildJsonTree(bool rebuild)
{
    const std::string& body = m_t.m_body.str();
    JsonReadError failure;
    const bool ok = jsonwalk::withThreadParser(
        body, body.capacity(), failure,
        [&](jsonwalk::ParserState& state, std::string_view text, std::size_t capacity) {
            // A rough bound on the nodes to come keeps the arrays from being copied as they
            // grow; memory that is reserved and never touched costs nothing.
            try {
                reserveNodes(text.size() / 8 + 16);
            } catch (const std::bad_alloc&) {
                // Only a head start: the arrays grow as the nodes come.
            }
            JsonTreeVisitor visitor(*this, text.data());
            return jsonwalk::walkPadded(state, text, capacity, visitor, failure);
        },
        rebuild ? kKeepParserForRebuildsUpTo : kKeepParserUpTo);
    if (!ok)
        vlog("JSON not read: " + failure.message);
    // Lack of memory is not a verdict on the body: it leaves the build the way running out
    // anywhere else in it does.
    if (failure.outOfMemory)
        throw std::bad_alloc();
    return ok;
}

void Builder::checkpoint(unsigned permille)
{
    m_countdown = kCheckEvery;
    if (!m_control)
        return;
    if (m_control->cancel.load(std::memory_order_relaxed))
        throw BuildCancelled{};
    // Nodes are stored as their objects close, not quite in the order of the body: progress
    // only ever moves forward.
    permille = std::min(permille, 999u);
    if (permille > m_control->permille.load(std::memory_order_relaxed))
        m_control->permille.store(permille, std::memory_order_relaxed);
}

void Builder::reserveNodes(std::size_t count)
{
    m_t.m_nodes.reserve(count);
    m_t.m_nodeType.reserve(count);
    m_nodeCounts.reserve(count);
}

std::uint32_t Builder::storeNode(std::uint32_t token, std::uint32_t name, std::uint32_t key, std::uint8_t type,
                                 std::uint32_t first, std::uint32_t count)
{
    const std::uint32_t node = nodeCount();
    // A container has no token of its own to show; its slot holds its first child.
    const bool container = type == kObject || type == kArray;
    if (--m_countdown == 0) {
        if (container) {
            m_countdown = 1;  // a container has no place in the body to tell; the next node does
        } else {
            // Reading the body is the first half of the work.
            const std::size_t size = std::max<std::size_t>(m_t.m_body.str().size(), 1);
            checkpoint(static_cast<unsigned>(std::min<std::size_t>(500, std::size_t{token} * 500 / size)));
        }
    }
    m_t.m_nodes.push_back(FieldTrees::JsonNode{container ? first : token, name, key, kNoNode});
    m_t.m_nodeType.push_back(type);
    m_nodeCounts.push_back(count);
    for (std::uint32_t c = first; c < first + count; ++c)
        m_t.m_nodes[c].parent = node;
    return node;
}

// ---------------------------------------------------------------- node texts

std::string_view Builder::nodeName(std::uint32_t n, std::string& scratch) const
{
    if (nameIsText(n))
        return m_texts.text(m_t.m_nodes[n].name);
    scratch.clear();
    m_t.appendJsonName(n, scratch);
    return scratch;
}

std::string_view Builder::nodeKey(std::uint32_t n, std::string& scratch) const
{
    if (keyIsText(n))
        return m_texts.text(m_t.m_nodes[n].key);
    scratch.clear();
    m_t.appendJsonKey(n, scratch);
    return scratch;
}

TextId Builder::nodeKeyId(std::uint32_t n)
{
    if (keyIsText(n))
        return m_t.m_nodes[n].key;
    return m_texts.intern(nodeKey(n, m_scratchA));
}

TextId Builder::lastScalarElementType(std::uint32_t array) const
{
    const std::uint32_t first = nodeFirst(array);
    for (std::uint32_t c = first + m_nodeCounts[array]; c > first; --c) {
        const TextId type = nodeType(c - 1);
        if (type == kNumber || type == kString)
            return type;
    }
    return kUnset;
}

}  // namespace vantor::fieldtree
