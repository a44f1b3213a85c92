#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mapping/BigArray.h"
#include "util/SharedText.h"

namespace vantor {

class QEProject;
class FieldTrees;
class FieldRef;
using FieldTreesPtr = std::shared_ptr<const FieldTrees>;
using FieldRefList = std::vector<FieldRef>;

// The two trees of a response as the mapping view shows them: the JSON tree on the left, the
// bean-side tree on the right. They face each other row by row, so both are stored as one tree
// of rows; each row holds the field of either side (a side may lack a row where the two trees
// differ in shape). A row's field on one side is the twin of its field on the other.
enum class FieldSide : std::uint8_t { Json = 0, Bean = 1 };
using FieldRow = std::uint32_t;
inline constexpr FieldRow kNoFieldRow = UINT32_MAX;

// A text read from a field: set or unset (an absent parent key, an unset beanName), and the
// text. Keys and names are put together on demand, so a field hands out owned text.
class FieldText final {
public:
    FieldText() = default;
    FieldText(std::string text) : m_text(std::move(text)), m_set(true) {}
    FieldText(std::string_view text) : m_text(text), m_set(true) {}
    FieldText(const char* text) : m_text(text), m_set(true) {}

    bool isSet() const noexcept { return m_set; }
    const std::string& str() const noexcept { return m_text; }
    std::string_view view() const noexcept { return m_text; }
    bool empty() const noexcept { return m_text.empty(); }
    operator const std::string&() const noexcept { return m_text; }

    friend bool operator==(const FieldText& a, const FieldText& b) noexcept
    {
        return a.m_set == b.m_set && a.m_text == b.m_text;
    }
    friend bool operator==(const FieldText& a, std::string_view b) noexcept { return a.m_text == b; }

private:
    std::string m_text;
    bool m_set = false;
};

// One field of a snapshot: a row and a side. It keeps the whole snapshot alive and unchanged,
// so a command walking the trees stays valid however often the Api rebuilds them meanwhile.
// It behaves like a pointer to the field: null when default-made, `ref->fieldName()`.
class FieldRef final {
public:
    FieldRef() = default;
    FieldRef(FieldTreesPtr trees, FieldRow row, FieldSide side);

    explicit operator bool() const noexcept { return m_trees != nullptr; }
    const FieldRef* operator->() const noexcept { return this; }
    const FieldRef& operator*() const noexcept { return *this; }

    const FieldTreesPtr& trees() const noexcept { return m_trees; }
    FieldRow row() const noexcept { return m_row; }
    FieldSide side() const noexcept { return m_side; }

    // The field's values (see QEField for their meaning).
    FieldText fieldName() const;
    FieldText fieldType() const;
    FieldText fieldValue() const;
    FieldText mappingKey() const;
    FieldText parentMappingKey() const;
    FieldText beanName() const;
    std::int64_t linkStatus() const;
    bool fromProperty() const;
    bool isType(std::string_view type) const;

    // The tree around it.
    FieldRef parentField() const;  // null at the top level
    std::size_t childCount() const;
    FieldRef child(std::size_t index) const;
    FieldRefList subFields() const;
    // The field in the same row of the other tree, or null.
    FieldRef twin() const;

    friend bool operator==(const FieldRef& a, const FieldRef& b) noexcept
    {
        return a.m_trees == b.m_trees && a.m_row == b.m_row && a.m_side == b.m_side;
    }

private:
    FieldTreesPtr m_trees;
    FieldRow m_row = kNoFieldRow;
    FieldSide m_side = FieldSide::Json;
};

namespace fieldtree {
class Builder;
class TextTable;
struct BuildControl;
}  // namespace fieldtree

// An immutable snapshot of an Api's field trees: the JSON tree of the selected result's body,
// the bean-side tree made from it and the project's Beans, and their alignment. Built in one
// go by the Api (QEApi::fieldTrees) and never changed afterwards; whoever holds it keeps all of
// it, the body included. A rebuild makes a new snapshot with a higher revision.
//
// Storage is compact: nodes live in flat arrays and refer to each other by index, texts are
// views into the kept body or interned once per snapshot, and a bean-side row that repeats a
// JSON field refers to it instead of copying it. Children of a row are consecutive, so a lazy
// item model gets a row's parent, its row among its siblings and its child count in constant
// time; an item model's internal id is the FieldRow.
class FieldTrees final : public std::enable_shared_from_this<FieldTrees> {
public:
    // How far a build goes: the JSON tree only (the bean side empty), both trees before the
    // alignment (top-level rows paired, each side as made), or the full alignment.
    enum class Stage { JsonTree, BeanSide, Aligned };

    // Builds the trees of `body` for an Api named `apiName` against the project's Beans and
    // mappings (none without a project). A body that is not one JSON object or array gives
    // empty trees, as does a body of 4 GiB or more. Never throws; running out of memory gives
    // empty trees that say so (outOfMemory) and a diagnostic line.
    static FieldTreesPtr build(SharedText body, std::string_view apiName, const QEProject* project,
                               std::uint64_t revision, Stage stage = Stage::Aligned);
    // The same, reusing the memory of `previous` when nobody else holds it any more: the new
    // trees are laid out where the old ones were, without fresh pages for every rebuild.
    static FieldTreesPtr rebuild(FieldTreesPtr previous, SharedText body, std::string_view apiName,
                                 const QEProject* project, std::uint64_t revision);
    // Empty trees.
    static FieldTreesPtr empty(std::uint64_t revision);

    ~FieldTrees();
    FieldTrees(const FieldTrees&) = delete;
    FieldTrees& operator=(const FieldTrees&) = delete;

    // The Api's revision this snapshot was built for.
    std::uint64_t revision() const noexcept { return m_revision; }
    const SharedText& body() const noexcept { return m_body; }
    bool isEmpty() const noexcept { return m_topCount == 0; }
    // Whether the body was one JSON object or array (its trees may still be empty: "[]").
    bool isJson() const noexcept { return m_isJson; }
    // Whether the body could not be read for lack of memory (the trees are then empty and
    // isJson() is false, though the body may well be JSON); its size is unreadBytes().
    bool outOfMemory() const noexcept { return m_outOfMemory; }
    std::uint64_t unreadBytes() const noexcept { return m_unreadBytes; }
    // Rows in all, both sides.
    std::size_t rowCount() const noexcept { return m_rows.size(); }

    // ---- Structure, all in constant time. Top-level rows are rows 0 .. topCount()-1.
    std::size_t topCount() const noexcept { return m_topCount; }
    // The parent row, or kNoFieldRow at the top level.
    FieldRow parentRow(FieldRow row) const noexcept { return m_rows[row].parent; }
    // The row's index among its siblings (among the top-level rows for a top-level row).
    std::size_t rowInParent(FieldRow row) const noexcept
    {
        const FieldRow parent = m_rows[row].parent;
        return parent == kNoFieldRow ? row : row - m_rows[parent].first;
    }
    // Children of the row on one side; they are rows childRow(row, 0) .. childRow(row, n-1).
    std::size_t childCount(FieldRow row, FieldSide side) const;
    // Children of the row on either side (the larger count).
    std::size_t childRowCount(FieldRow row) const noexcept { return m_rows[row].count; }
    FieldRow childRow(FieldRow row, std::size_t index) const noexcept
    {
        return m_rows[row].first + static_cast<FieldRow>(index);
    }
    // Whether the row holds a field on that side.
    bool hasField(FieldRow row, FieldSide side) const noexcept;
    // A handle on one field (null when the row has none on that side).
    FieldRef field(FieldRow row, FieldSide side) const;
    FieldRefList topFields(FieldSide side) const;

    // ---- Values. Appending forms write into `out` without allocating per call (for writers
    // of many rows); the others hand out owned texts.
    void appendName(FieldRow row, FieldSide side, std::string& out) const;
    void appendValue(FieldRow row, FieldSide side, std::string& out) const;
    void appendMappingKey(FieldRow row, FieldSide side, std::string& out) const;
    // Type words and Bean names are interned: the view lives as long as the snapshot.
    std::string_view fieldType(FieldRow row, FieldSide side) const noexcept;
    // The same, unset where the type is (a row made for a property without one).
    FieldText fieldTypeText(FieldRow row, FieldSide side) const;
    FieldText fieldName(FieldRow row, FieldSide side) const;
    FieldText fieldValue(FieldRow row, FieldSide side) const;
    // The start of a value of any length, read no further than it goes: at most `limit` bytes,
    // cut at a character boundary; `complete` when that is all of it.
    struct ValueStart {
        std::string text;
        bool complete = true;
    };
    ValueStart fieldValueStart(FieldRow row, FieldSide side, std::size_t limit) const;
    // The length of the value in bytes, without making it.
    std::size_t fieldValueSize(FieldRow row, FieldSide side) const;
    // Hands the value to `sink` in pieces of up to 64 KiB or more, without making it whole; false
    // as soon as the sink refuses a piece.
    bool writeFieldValue(FieldRow row, FieldSide side, const std::function<bool(std::string_view)>& sink) const;
    FieldText mappingKey(FieldRow row, FieldSide side) const;
    FieldText parentMappingKey(FieldRow row, FieldSide side) const;
    FieldText beanName(FieldRow row, FieldSide side) const;
    std::int64_t linkStatus(FieldRow row, FieldSide side) const noexcept;
    bool fromProperty(FieldRow row, FieldSide side) const noexcept;

    // ---- Find. The rows whose JSON field has `needle` in its name or its value, letters
    // compared without regard to case (all of Unicode), in the order the JSON tree shows them
    // (depth first). When `cancel` turns true it stops and gives what it found so far.
    std::vector<FieldRow> findJsonRows(std::string_view needle, const std::atomic<bool>* cancel = nullptr) const;

    // ---- The rows whose JSON field is an "Object" under the same mapping key as the JSON field
    // of `row`: the object elements of one array, and the same member of each of them (one Bean
    // stands for all of them). In the order the JSON tree shows them (depth first), `row` among
    // them; just `row` when its JSON field is no "Object".
    std::vector<FieldRow> jsonObjectRowsSharingKey(FieldRow row) const;

private:
    friend class fieldtree::Builder;
    friend class FieldTreesBuild;
    FieldTrees();
    struct NoRows {};
    // A snapshot that never gets rows: it borrows one table of the fixed texts, which keeps an
    // empty snapshot (a response that is not JSON, no response) small.
    explicit FieldTrees(NoRows);
    static FieldTreesPtr build(SharedText body, std::string_view apiName, const QEProject* project,
                               std::uint64_t revision, Stage stage, FieldTreesPtr previous);
    // Empty trees for a body of `bytes` there was no memory to read.
    static FieldTreesPtr unread(std::uint64_t revision, std::uint64_t bytes);

    // Where a row's field comes from (m_rowJson, m_rowBean): a JSON node, a property row
    // template (bean side), a placeholder, or nothing.
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    static constexpr std::uint32_t kPlaceholder = 0xFFFFFFFEu;
    static constexpr std::uint32_t kTemplate = 0x80000000u;

    struct PropertyRow {
        std::uint32_t name, key, parentKey;
    };

    void appendJsonName(std::uint32_t node, std::string& out) const;
    void appendJsonKey(std::uint32_t node, std::string& out) const;
    void appendJsonValue(std::uint32_t node, std::string& out) const;
    std::uint32_t jsonParentKey(std::uint32_t node) const noexcept;
    // The JSON node or property row a field repeats (see kAbsent...).
    std::uint32_t source(FieldRow row, FieldSide side) const noexcept
    {
        return side == FieldSide::Json ? m_rows[row].json : m_rows[row].bean;
    }

    std::uint64_t m_revision = 0;
    SharedText m_body;
    bool m_isJson = false;
    bool m_outOfMemory = false;
    std::uint64_t m_unreadBytes = 0;
    // Shared only by empty snapshots, which all read the same table and never write it.
    std::shared_ptr<fieldtree::TextTable> m_texts;

    // JSON nodes: for a scalar the offset of its token in the body, for a container its first
    // child (while building); name, key and parent node; their types.
    struct JsonNode {
        std::uint32_t token, name, key, parent;
    };
    BigArray<JsonNode> m_nodes;
    BigArray<std::uint8_t> m_nodeType;
    std::vector<PropertyRow> m_propertyRows;

    // Rows: parent, first child and child count, the JSON field, the bean-side field, and the
    // bean-side field's marks: its type and Bean as an index into m_marks (few distinct pairs
    // exist), with link status and flags in the top byte.
    struct Row {
        FieldRow parent, first;
        std::uint32_t count, json, bean, marks;
    };
    struct Marks {
        std::uint32_t type, beanName;
    };
    static constexpr std::uint32_t kMarksMask = 0x00FFFFFFu;
    std::uint8_t rowFlags(FieldRow row) const noexcept { return static_cast<std::uint8_t>(m_rows[row].marks >> 24); }
    const Marks& rowMarks(FieldRow row) const noexcept { return m_marks[m_rows[row].marks & kMarksMask]; }
    std::vector<Marks> m_marks;
    std::size_t m_topCount = 0;
    BigArray<Row> m_rows;
    // Rows whose two sides have different numbers of children: (JSON count, bean-side count).
    std::unordered_map<FieldRow, std::pair<std::uint32_t, std::uint32_t>> m_unevenRows;
};

// A build of the same trees in two steps, so that the long part runs off the thread that owns
// the model: the constructor reads the project's Beans and mappings (on the model's thread),
// run() reads the body and lays out the rows (on any thread, once). The snapshot that run()
// gives is exactly what FieldTrees::build gives for the same body and project. progress() and
// cancel() may be called from any thread while run() works.
class FieldTreesBuild final {
public:
    FieldTreesBuild(SharedText body, std::string_view apiName, const QEProject* project, std::uint64_t revision);
    ~FieldTreesBuild();
    FieldTreesBuild(const FieldTreesBuild&) = delete;
    FieldTreesBuild& operator=(const FieldTreesBuild&) = delete;

    std::uint64_t revision() const noexcept { return m_revision; }
    // The snapshot, or null when the build was cancelled.
    FieldTreesPtr run();
    // Asks run() to stop soon; it then gives null.
    void cancel() noexcept;
    bool isCancelled() const noexcept;
    // How far run() has come, 0 to 1000.
    unsigned progress() const noexcept;

private:
    std::uint64_t m_revision;
    std::shared_ptr<FieldTrees> m_trees;
    std::unique_ptr<fieldtree::BuildControl> m_control;
    std::unique_ptr<fieldtree::Builder> m_builder;
    std::uint64_t m_bodyBytes = 0;
    // The constructor already ran out of memory: run() says so.
    bool m_outOfMemory = false;
    bool m_ran = false;
};

}  // namespace vantor
