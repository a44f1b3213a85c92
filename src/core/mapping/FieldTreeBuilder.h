#pragma once

// Internal to the mapping engine: how a FieldTrees snapshot is made. The JSON tree is read
// straight from the body into flat node arrays (FieldJsonTree.cpp); the bean-side rows are
// derived from those nodes and the project's Beans (FieldBeanSide.cpp); the alignment lays both
// out as one tree of rows (FieldAlignment.cpp).

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mapping/FieldTrees.h"

namespace vantor {

class QEBean;

namespace fieldtree {

// What a build running on another thread shares with the thread that waits for it.
struct BuildControl {
    std::atomic<bool> cancel{false};
    std::atomic<unsigned> permille{0};
};
// Thrown inside a build that was asked to stop; caught where the build began.
struct BuildCancelled {};

// Texts are interned once per snapshot; these ids are fixed.
using TextId = std::uint32_t;
inline constexpr TextId kUnset = 0;  // no text at all (an absent parent key, an unset beanName)
inline constexpr TextId kObject = 1;
inline constexpr TextId kArray = 2;
inline constexpr TextId kString = 3;
inline constexpr TextId kNumber = 4;
inline constexpr TextId kNull = 5;
inline constexpr TextId kEmpty = 6;
inline constexpr TextId kRootName = 7;
inline constexpr TextId kEmptyText = 8;  // the text "", set

// A JSON node's name is an interned text, or for an array element its index and the padding
// of the array (the name is put together from the array's name when asked for).
inline constexpr std::uint32_t kElementName = 0x80000000u;
inline constexpr std::uint32_t kWidthShift = 29;
inline constexpr std::uint32_t kElementIndexMask = (1u << kWidthShift) - 1;
// A JSON node's key is an interned text, or for a scalar or array element of an array the
// parent key P (its key is P, a slash and its name).
inline constexpr std::uint32_t kDerivedKey = 0x80000000u;
inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// Row flags.
inline constexpr std::uint8_t kStatusMask = 0x03;  // the link status, 0, 2 or 3
inline constexpr std::uint8_t kFromProperty = 0x04;
inline constexpr std::uint8_t kUneven = 0x08;

// The order of names: lower-cased, compared case-insensitively (ASCII letters fold).
int compareNames(std::string_view a, std::string_view b) noexcept;

// The padded element name "%@[%d]", "%@[%02d]" or "%@[%03d]" (width code 0, 1, 2).
void appendElementName(std::string& out, std::string_view arrayName, std::uint32_t index, std::uint32_t width);
inline std::uint32_t elementWidth(std::size_t count)
{
    return count >= 100 ? 2 : count >= 10 ? 1 : 0;
}

class TextTable final {
public:
    TextTable();
    TextId intern(std::string_view text);
    // Room for `count` more texts, so that a build that can tell its size does not regrow.
    void reserve(std::size_t count);
    // The same for a text that names a field: names are put in order, other texts never are.
    TextId internName(std::string_view text);
    bool isName(TextId id) const noexcept { return id < m_isName.size() && m_isName[id]; }
    // "%@/%@" of a key and a name; an unset key formats as "(null)".
    TextId join(TextId key, std::string_view name);
    std::string_view text(TextId id) const noexcept { return m_texts[id]; }
    std::size_t size() const noexcept { return m_texts.size(); }
    // Equal texts, where an unset text reads as "".
    bool same(TextId a, TextId b) const noexcept
    {
        return a == b || ((a == kUnset || a == kEmptyText) && (b == kUnset || b == kEmptyText));
    }
    // The lookup is needed only while building.
    void dropLookup();

private:
    const char* store(std::string_view text);
    std::uint32_t hash(std::string_view text) const noexcept;
    void grow();

    std::vector<std::string_view> m_texts;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_cursor = nullptr;
    std::size_t m_left = 0;
    // The lookup: an open-addressing table of ids (plus one; 0 is free) and the hash of each
    // text. Hundreds of thousands of keys (an object with as many members) stay cheap. While
    // there are fewer than 2^24 texts a slot's top byte holds the top byte of its text's hash, so
    // a probe that passes another text settles it in the table itself: past the second-level
    // cache, each further read (the hash, the text) was a miss of its own.
    static constexpr std::uint32_t kTagBits = 0xFF000000u;
    static constexpr std::size_t kNarrowTexts = (std::size_t{1} << 24) - 1;
    std::uint32_t slotValue(TextId id, std::uint32_t hash) const noexcept
    {
        return m_wide ? id + 1 : (hash & kTagBits) | (id + 1);
    }
    bool m_wide = false;
    std::vector<std::uint32_t> m_slots;
    std::vector<std::uint32_t> m_hashes;
    std::uint64_t m_seed = 0;
    std::vector<bool> m_isName;
    std::string m_scratch;
};

// The project's Beans as the rebuild asks for them, by interned text: the rebuild of a large
// response asks millions of times and the project does not change meanwhile.
struct PropertyInfo {
    TextId name;      // fieldName
    TextId beanName;  // unset when the property has none
    TextId rowType;   // the type of the row made for it: beanName for "Object", else fieldType
    bool isArray;
    bool holdsBean;  // "Object" or a Bean type
};
struct BeanInfo {
    TextId name;
    std::vector<PropertyInfo> properties;
};

class BeanIndex final {
public:
    BeanIndex(const QEProject* project, TextTable& texts);
    // The Bean the mapping table records for a key, or none.
    const BeanInfo* forKey(TextId key);
    const BeanInfo* forKeyText(std::string_view key) const;
    // Whether a type is the name of a Bean of the project.
    bool isBeanName(TextId type) const noexcept { return type < m_isBeanName.size() && m_isBeanName[type]; }

private:
    std::vector<BeanInfo> m_beans;
    std::unordered_map<std::string, const BeanInfo*> m_byKey;
    std::vector<bool> m_isBeanName;
    std::vector<const BeanInfo*> m_keyCache;
    std::vector<bool> m_keyKnown;
    TextTable& m_texts;
};

// A bean-side field before it becomes a row: what it repeats or stands for, the key its own
// rows were made under, and its marks.
struct BeanKid {
    enum Mode : std::uint8_t {
        Absent,       // no field on this side
        Placeholder,  // an "Empty" row of the alignment
        Leaf,         // a copy of a JSON field whose children are not looked at
        Ruled,        // a copy of a JSON field made by the node rule under `ruleKey`
        ArrayChild,   // a copy of a JSON array whose elements are keyed by `ruleKey`
        Template,     // a row made for a property of a Bean
    };
    std::uint32_t origin = kNoNode;  // JSON node, or property row index for Template
    TextId ruleKey = kUnset;
    TextId type = kUnset;
    TextId beanName = kUnset;
    Mode mode = Absent;
    std::uint8_t status = 0;
    bool fromProperty = false;
    bool elementsFromProperty = false;
    // The row's marks index (see FieldTrees::Row) once known: kept with a replayed pairing.
    std::uint32_t marks = kNoNode;
};

// One row in the making: its JSON field (a node, FieldTrees::kPlaceholder or kAbsent), its
// bean-side field, and whether the pair's children are aligned or laid side by side as made.
struct RowPair {
    std::uint32_t json;
    BeanKid bean;
    bool aligned;
};

class Builder final {
public:
    Builder(FieldTrees& trees, const QEProject* project, std::string_view apiName);
    ~Builder();

    // Reads the body into the JSON nodes. False (with the reason logged) when the body is not
    // one JSON object or array; std::bad_alloc when there was not enough memory to read it. A
    // rebuild of trees that existed before keeps the parser warm.
    bool buildJsonTree(bool rebuild);
    // Lays out the rows up to `stage`.
    void buildRows(FieldTrees::Stage stage);
    // Lets the building aids go.
    void finish();
    // Reports progress to `control` and stops (BuildCancelled) when it says so; may be null.
    void setControl(BuildControl* control) { m_control = control; }

private:
    friend class JsonTreeVisitor;

    // ---- JSON nodes (FieldJsonTree.cpp)
    std::uint32_t nodeCount() const { return static_cast<std::uint32_t>(m_t.m_nodeType.size()); }
    TextId nodeType(std::uint32_t n) const { return m_t.m_nodeType[n]; }
    std::uint32_t nodeFirst(std::uint32_t n) const { return m_t.m_nodes[n].token; }
    bool nameIsText(std::uint32_t n) const { return (m_t.m_nodes[n].name & kElementName) == 0; }
    bool keyIsText(std::uint32_t n) const { return (m_t.m_nodes[n].key & kDerivedKey) == 0; }
    // The node's name as text (element names put together into `scratch`).
    std::string_view nodeName(std::uint32_t n, std::string& scratch) const;
    std::string_view nodeKey(std::uint32_t n, std::string& scratch) const;
    // The key of a node as interned text (elements' keys interned on demand).
    TextId nodeKeyId(std::uint32_t n);
    // The type of the last "Number" or "String" element of an array node, or unset.
    TextId lastScalarElementType(std::uint32_t array) const;

    // ---- Bean side (FieldBeanSide.cpp)
    BeanKid topBeanKid(std::uint32_t node, const BeanInfo* rootBean);
    // The bean-side children of a field, in the order the node rule leaves them.
    void beanChildren(const BeanKid& field, std::vector<BeanKid>& out);
    void applyBean(TextId key, const BeanInfo& bean, std::vector<BeanKid>& kids);
    TextId childKey(std::uint32_t child, TextId key, std::uint32_t parent);
    TextId kidKey(const BeanKid& kid);
    TextId kidName(const BeanKid& kid) const;  // kUnset when put together on demand
    std::string_view kidNameText(const BeanKid& kid, std::string& scratch) const;
    std::uint32_t propertyRow(TextId key, const BeanInfo& bean, std::size_t property);

    void reserveNodes(std::size_t count);
    // Every so many nodes or rows: progress and the cancel check.
    static constexpr std::uint32_t kCheckEvery = 32 * 1024;
    void checkpoint(unsigned permille);
    // Stores one JSON node; its children (a block stored before) get it as their parent.
    std::uint32_t storeNode(std::uint32_t token, std::uint32_t name, std::uint32_t key, std::uint8_t type,
                            std::uint32_t first, std::uint32_t count);

    // ---- Rows (FieldAlignment.cpp)
    // Scratch lists of one depth of the row walk.
    struct Level {
        std::vector<std::uint32_t> jsonKids;
        std::vector<BeanKid> beanKids;
        std::vector<RowPair> pairs;
    };
    // How the children of an object and its bean-side copy came out, replayed for every object
    // of the same shape under the same key (the elements of an array): which member faces
    // which bean-side field, with what marks. Members and bean-side copies are kept as their
    // index among the object's members.
    struct Plan {
        std::vector<std::uint32_t> signature;
        std::vector<RowPair> pairs;
    };
    bool signatureOf(const RowPair& pair, std::vector<std::uint32_t>& out) const;
    void fillChildren(FieldRow row, const RowPair& pair, std::size_t depth);
    void emitChildren(FieldRow row, const RowPair& pair, Level& level, std::size_t depth, std::size_t jsonCount,
                      std::size_t beanCount);
    void alignChildren(const RowPair& pair, Level& level);
    void sortJsonKids(std::uint32_t node, std::vector<std::uint32_t>& kids);
    void sortBeanKids(const BeanKid& parent, std::vector<BeanKid>& kids);
    int compareKids(const BeanKid& a, const BeanKid& b);
    int compareNodeToKid(std::uint32_t node, const BeanKid& kid);
    bool sameKey(std::uint32_t node, const BeanKid& kid);
    bool isBeanType(TextId type) const { return m_beans.isBeanName(type); }
    void rankNames();
    FieldRow appendRow(FieldRow parent, const RowPair& pair);
    std::uint32_t marksIndex(TextId type, TextId beanName);

    FieldTrees& m_t;
    BuildControl* m_control = nullptr;
    std::uint32_t m_countdown = kCheckEvery;
    std::size_t m_expectedRows = 1;
    TextTable& m_texts;
    BeanIndex m_beans;
    std::string m_apiName;
    TextId m_rootKey = kUnset;
    // Phase one's child ranges of the JSON nodes.
    // The child count of every JSON node while building (its first child is kept in the node).
    BigArray<std::uint32_t> m_nodeCounts;
    // The index of each (type, beanName) pair of the rows' marks, by type.
    std::vector<std::vector<std::pair<TextId, std::uint32_t>>> m_marksByType;
    std::uint32_t m_topFirst = 0;
    std::uint32_t m_topCount = 0;
    // Property rows already made, per key: the index of the first (one per property of the
    // key's Bean, in order).
    std::unordered_map<TextId, std::uint32_t> m_propertyRowsByKey;
    // The order of names as ranks over the interned names (equal ranks: equal in that order);
    // kUnranked for other texts and for names interned later.
    static constexpr std::uint32_t kUnranked = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_rank;
    std::vector<std::unique_ptr<Level>> m_levels;
    std::vector<std::unique_ptr<Plan>> m_plans;  // by key
    std::vector<std::uint32_t> m_signature;
    std::string m_scratchA, m_scratchB;
    // Top-level pairs whose bean side grew more children than the JSON side somewhere.
    bool m_uneven = false;
};

}  // namespace fieldtree
}  // namespace vantor
