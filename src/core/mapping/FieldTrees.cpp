/*
 * Turns a JSON response body into an immutable snapshot of rows that pair a JSON field with a
 * bean-side field, and reads names, values and keys back out of it. A build puts the body into a
 * new FieldTrees, lets a Builder fill its arrays, and hands it out as const; FieldTreesBuild
 * splits the same work into a constructor that takes the project and a run() that does the rest.
 * Readers resolve a row and a side to a source number, then decode text from the body or look it
 * up in the text table. FieldRef forwards to the snapshot it shares.
 */
#include "mapping/FieldTrees.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include "json/JsonReader.h"
#include "mapping/FieldTreeBuilder.h"
#include "runtime/Log.h"
#include "util/Hex.h"

namespace vantor {

using namespace fieldtree;

namespace {

unsigned hex4(const char* p)
{
    // The reader checked the escape; anything else counts as 0, as ever.
    auto digit = [](char c) { return std::max(0, hexDigitValue(static_cast<unsigned char>(c))); };
    // Each digit fills four bits, first digit highest: "00e9" gives 0 | 0 | 14 << 4 | 9 = 0xE9.
    return static_cast<unsigned>(digit(p[0]) << 12 | digit(p[1]) << 8 | digit(p[2]) << 4 | digit(p[3]));
}

// Writes the UTF-8 form of `cp` into `out` (room for four bytes); gives its length.
std::size_t encodeUtf8(unsigned cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Decodes the escape whose backslash is at `p` into `out` (room for four bytes); moves `p`
// past it and gives the length of what it stands for.
std::size_t decodeEscape(const char*& p, char* out)
{
    const char e = p[1];
    p += 2;
    switch (e) {
        case 'b':
            *out = '\b';
            return 1;
        case 'f':
            *out = '\f';
            return 1;
        case 'n':
            *out = '\n';
            return 1;
        case 'r':
            *out = '\r';
            return 1;
        case 't':
            *out = '\t';
            return 1;
        case 'u': {
            unsigned cp = hex4(p);
            p += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
                const unsigned low = hex4(p + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    // The second escape is consumed only when it completed the pair; otherwise it
                    // stays in place and is decoded by the next call.
                    p += 6;
                }
            }
            return encodeUtf8(cp, out);
        }
        // These escapes stand for the character itself, so the letter read above is the result.
        default:  // '"', '\\', '/'
            *out = e;
            return 1;
    }
}

// The text of the string whose opening quote is at `p`. The body was checked when the trees
// were built, so the string is closed and its escapes are valid.
void appendJsonString(std::string& out, const char* p)
{
    ++p;
    // Start of the stretch not yet copied. Plain characters only move p; the stretch is appended
    // in one go at an escape or at the closing quote.
    const char* run = p;
    for (;;) {
        const char c = *p;
        if (c == '"') {
            out.append(run, static_cast<std::size_t>(p - run));
            return;
        }
        if (c != '\\') {
            ++p;
            continue;
        }
        // The stretch must go out before decoding, because decodeEscape moves p and the bytes of
        // the escape must not be copied.
        out.append(run, static_cast<std::size_t>(p - run));
        char decoded[4];
        // The length argument is worked out before append runs, so the buffer is filled by the
        // time it is read.
        out.append(decoded, decodeEscape(p, decoded));
        run = p;
    }
}

// The text of the string whose opening quote is at `p`, handed to `piece` in pieces (runs
// without escapes as views into the body, each escape decoded) until it returns false; `end`
// is the end of the body. Runs are found with memchr, so a string of 100 MB is walked in a few
// milliseconds; the closing quote is looked for a window at a time, so that reading the start
// of such a string costs no more than that start. Gives whether the whole string went out.
template <class Piece>
bool forEachJsonStringPiece(const char* p, const char* end, Piece&& piece)
{
    constexpr std::ptrdiff_t kWindow = std::ptrdiff_t{64} << 10;
    ++p;
    auto find = [](const char* from, char c, const char* to) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(to - from));
        return at ? static_cast<const char*>(at) : nullptr;
    };
    // The next quote ahead once found (one that turns out to be escaped is passed and the search
    // goes on); until then, how far there is none.
    const char* quote = nullptr;
    // Together with `quote` this bounds the search: there is no quote between p and `clear`, so a
    // window is not searched again for every escape in it.
    const char* clear = p;
    for (;;) {
        // The quote found was the second half of an escape that has just been decoded. In "a\"b"
        // the first find stops at the inner quote; after the escape p is one past it, and the
        // search starts again at b. After an escaped backslash p stands right on the quote, which
        // then counts as the closing one.
        if (quote && quote < p) {
            quote = nullptr;
            clear = p;
        }
        // Nothing is known beyond p: at the start, after a window without a quote, or when an
        // escape reached across the end of a window.
        if (!quote && clear <= p) {
            const char* to = end - p > kWindow ? p + kWindow : end;
            quote = find(p, '"', to);
            clear = quote ? quote : to;
        }
        const char* stop = quote ? quote : clear;
        // Backslashes are looked for only up to the quote or the end of the window, as one beyond
        // the closing quote would belong to a later token.
        const char* slash = find(p, '\\', stop);
        if (!slash) {
            if (stop > p && !piece(std::string_view(p, static_cast<std::size_t>(stop - p))))
                return false;
            // At the end of the body without a quote: never in a checked body; stop all the same.
            if (quote || stop == end)
                return true;
            // The window held neither quote nor backslash; the next round searches the one after
            // it.
            p = stop;
            continue;
        }
        if (slash > p && !piece(std::string_view(p, static_cast<std::size_t>(slash - p))))
            return false;
        p = slash;
        // The buffer lives for this round only, so `piece` must use or copy the view before it
        // returns.
        char decoded[4];
        const std::size_t n = decodeEscape(p, decoded);
        if (!piece(std::string_view(decoded, n)))
            return false;
    }
}

// Display text of a number token: integers keep their digits (also past 64 bits), other
// numbers print as the shortest decimal that reads back to the same double.
void appendNumber(std::string& out, const char* p)
{
    // The token has no stored length. It ends at the first character that cannot be part of a
    // number, and one always follows because the number sits inside an object or array.
    const char* end = p;
    bool fraction = false;
    for (;; ++end) {
        const char c = *end;
        if (c >= '0' && c <= '9')
            continue;
        if (c == '-' || c == '+')
            continue;
        if (c == '.' || c == 'e' || c == 'E') {
            fraction = true;
            continue;
        }
        break;
    }
    const std::string_view token(p, static_cast<std::size_t>(end - p));
    // Without a point or exponent the digits are copied unparsed, so a 30-digit integer loses
    // nothing to double precision.
    if (!fraction) {
        out.append(token);
        return;
    }
    double d = 0;
    auto parsed = std::from_chars(token.data(), token.data() + token.size(), d);
    // A number a double cannot hold, such as 1e999, fails with a range error and is shown as
    // written.
    if (parsed.ec != std::errc() || parsed.ptr != token.data() + token.size()) {
        out.append(token);
        return;
    }
    char buf[64];
    // Without a format argument to_chars picks the shortest form that reads back the same: 1.50
    // prints as 1.5. Such a form is far shorter than 64 characters.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

}  // namespace

// ---------------------------------------------------------------- building

FieldTrees::FieldTrees() : m_texts(std::make_shared<TextTable>()) {}

FieldTrees::FieldTrees(NoRows)
{
    // Made once, on first use, and then shared by all snapshots built this way; initialisation of
    // a local static is thread-safe, so builds on several threads may meet here.
    static const std::shared_ptr<TextTable> fixedTexts = std::make_shared<TextTable>();
    m_texts = fixedTexts;
}

FieldTrees::~FieldTrees() = default;

// isJson() and outOfMemory() both stay false here, which tells this snapshot from one for "[]" and
// from one made by unread().
FieldTreesPtr FieldTrees::empty(std::uint64_t revision)
{
    std::shared_ptr<FieldTrees> trees(new FieldTrees(NoRows{}));
    trees->m_revision = revision;
    return trees;
}

// Called from the handlers of std::bad_alloc, so it takes the constructor that borrows the shared
// text table and allocates little.
FieldTreesPtr FieldTrees::unread(std::uint64_t revision, std::uint64_t bytes)
{
    vlog(LogLevel::Warning, notEnoughMemoryText(bytes) + " into the field trees");
    std::shared_ptr<FieldTrees> trees(new FieldTrees(NoRows{}));
    trees->m_revision = revision;
    trees->m_outOfMemory = true;
    trees->m_unreadBytes = bytes;
    return trees;
}

FieldTreesPtr FieldTrees::rebuild(FieldTreesPtr previous, SharedText body, std::string_view apiName,
                                  const QEProject* project, std::uint64_t revision)
{
    // `previous` is moved all the way down so that no copy of it is left on the way. Its memory is
    // reused only if the caller moved its own pointer in too; otherwise the count is above 1 and
    // new arrays are made.
    return build(std::move(body), apiName, project, revision, Stage::Aligned, std::move(previous));
}

FieldTreesPtr FieldTrees::build(SharedText body, std::string_view apiName, const QEProject* project,
                                std::uint64_t revision, Stage stage)
{
    return build(std::move(body), apiName, project, revision, stage, nullptr);
}

FieldTreesPtr FieldTrees::build(SharedText body, std::string_view apiName, const QEProject* project,
                                std::uint64_t revision, Stage stage, FieldTreesPtr previous)
{
    // Taken before the body is moved into the snapshot, since the out-of-memory handler still
    // needs the size.
    const std::uint64_t bodyBytes = body.view().size();
    try {
        std::shared_ptr<FieldTrees> trees(new FieldTrees());
        // Must be read before `previous` is released below.
        const bool rebuild = previous && !previous->isEmpty();
        if (previous && previous.use_count() == 1) {
            // The last holder lets go of it: its arrays are taken over, emptied, their capacity
            // kept. (Snapshots are only ever made here, never as const objects.)
            auto& old = const_cast<FieldTrees&>(*previous);
            trees->m_nodes.swap(old.m_nodes);
            trees->m_nodeType.swap(old.m_nodeType);
            trees->m_rows.swap(old.m_rows);
            trees->m_nodes.clear();
            trees->m_nodeType.clear();
            trees->m_rows.clear();
        }
        // If this was the last holder, the old body and texts are freed before the new trees are
        // built, so the two snapshots do not fill memory together.
        previous.reset();
        trees->m_revision = revision;
        if (body.empty())
            return empty(revision);
        // Token offsets are 32 bits wide.
        if (body.str().size() >= std::numeric_limits<std::uint32_t>::max()) {
            vlog(LogLevel::Warning, "The response is too large for the field trees");
            return empty(revision);
        }
        trees->m_body = std::move(body);
        {
            Builder builder(*trees, project, apiName);
            // On false the partly filled trees are dropped and a new empty snapshot is given, so
            // no caller sees half a tree.
            if (!builder.buildJsonTree(rebuild))
                return empty(revision);
            trees->m_isJson = true;
            builder.buildRows(stage);
            // The Builder works on the snapshot by reference, and its scope ends before the
            // snapshot is returned; from then on readers rely on nothing being written.
            builder.finish();
        }
        return trees;
    } catch (const std::bad_alloc&) {
        // Whatever the build had made is gone by now.
        return unread(revision, bodyBytes);
    } catch (const std::exception& e) {
        vlog(LogLevel::Warning, std::string("The field trees could not be built: ") + e.what());
        return empty(revision);
    }
}

// ---------------------------------------------------------------- a build in two steps

FieldTreesBuild::FieldTreesBuild(SharedText body, std::string_view apiName, const QEProject* project,
                                 std::uint64_t revision)
    : m_revision(revision), m_control(std::make_unique<BuildControl>()), m_bodyBytes(body.view().size())
{
    // The control block is made before this point, so cancel(), isCancelled() and progress() can
    // use it without a null check whatever fails below. Failures in here are remembered rather
    // than thrown: run() reports them through m_outOfMemory or a null m_trees.
    try {
        // Without a body to read, run() gives an empty snapshot.
        if (body.empty())
            return;
        if (body.str().size() >= std::numeric_limits<std::uint32_t>::max()) {
            vlog(LogLevel::Warning, "The response is too large for the field trees");
            return;
        }
        m_trees.reset(new FieldTrees());
        m_trees->m_revision = revision;
        m_trees->m_body = std::move(body);
        // The only step that reads the project.
        m_builder = std::make_unique<Builder>(*m_trees, project, apiName);
        m_builder->setControl(m_control.get());
    } catch (const std::bad_alloc&) {
        // The Builder holds a reference to the trees, so it goes first.
        m_builder.reset();
        m_trees = nullptr;
        m_outOfMemory = true;
    } catch (const std::exception& e) {
        vlog(LogLevel::Warning, std::string("The field trees could not be built: ") + e.what());
        m_builder.reset();
        m_trees = nullptr;
    }
}

// Defined here because the header only declares Builder and BuildControl, and unique_ptr needs the
// full types to delete them. Members die in reverse order of declaration, so the Builder goes
// before the control block and the trees it was given.
FieldTreesBuild::~FieldTreesBuild() = default;

void FieldTreesBuild::cancel() noexcept
{
    // Relaxed order is enough: the flag stands alone and no other data is passed along with it.
    m_control->cancel.store(true, std::memory_order_relaxed);
}

bool FieldTreesBuild::isCancelled() const noexcept
{
    return m_control->cancel.load(std::memory_order_relaxed);
}

unsigned FieldTreesBuild::progress() const noexcept
{
    return m_control->permille.load(std::memory_order_relaxed);
}

FieldTreesPtr FieldTreesBuild::run()
{
    // The first run uses up the Builder and gives the snapshot away, so there is nothing left for
    // a second. m_ran is a plain bool, so run() must not be entered from two threads.
    if (m_ran)
        throw std::logic_error("a field-tree build runs once");
    m_ran = true;
    // A cancel before the start wins over every other outcome, an earlier lack of memory included.
    if (isCancelled())
        return nullptr;
    try {
        // Tested before m_trees, which is null in this case as well; the other way round the lack
        // of memory would be reported as plain empty trees.
        if (m_outOfMemory)
            return FieldTrees::unread(m_revision, m_bodyBytes);
        if (!m_trees)
            return FieldTrees::empty(m_revision);
        if (m_builder) {
            // There is no previous snapshot in a two-step build, hence false.
            if (!m_builder->buildJsonTree(false)) {
                m_builder.reset();
                return FieldTrees::empty(m_revision);
            }
            m_trees->m_isJson = true;
            m_builder->buildRows(FieldTrees::Stage::Aligned);
            m_builder->finish();
            // Nothing that can write to the trees may outlive this point, as the caller may share
            // them between threads.
            m_builder.reset();
        }
        m_control->permille.store(1000, std::memory_order_relaxed);
        // Moving leaves this object without a share. A kept one would hold the use count above 1
        // and stop a later rebuild() from taking over the arrays.
        return std::move(m_trees);
    } catch (const BuildCancelled&) {
        // A cancelled build gives null, unlike a failed one, which gives an empty snapshot.
        m_builder.reset();
        m_trees = nullptr;
        return nullptr;
    } catch (const std::bad_alloc&) {
        m_builder.reset();
        m_trees = nullptr;
        return FieldTrees::unread(m_revision, m_bodyBytes);
    } catch (const std::exception& e) {
        vlog(LogLevel::Warning, std::string("The field trees could not be built: ") + e.what());
        m_builder.reset();
        m_trees = nullptr;
        return FieldTrees::empty(m_revision);
    }
}

// ---------------------------------------------------------------- structure

std::size_t FieldTrees::childCount(FieldRow row, FieldSide side) const
{
    // The row itself stores only the larger count. With 3 JSON children and 5 on the bean side it
    // says 5, and the pair (3, 5) is kept in m_unevenRows. Flag and entry must be set together,
    // since at() throws when the entry is missing.
    if (rowFlags(row) & kUneven) {
        const auto& counts = m_unevenRows.at(row);
        return side == FieldSide::Json ? counts.first : counts.second;
    }
    return hasField(row, side) ? m_rows[row].count : 0;
}

bool FieldTrees::hasField(FieldRow row, FieldSide side) const noexcept
{
    return source(row, side) != kAbsent;
}

FieldRef FieldTrees::field(FieldRow row, FieldSide side) const
{
    // The range is checked here because hasField() indexes the rows unchecked.
    if (row >= rowCount() || !hasField(row, side))
        return {};
    // shared_from_this() needs a snapshot owned by a shared_ptr, which the private constructors
    // and the build functions see to.
    return FieldRef(shared_from_this(), row, side);
}

FieldRefList FieldTrees::topFields(FieldSide side) const
{
    FieldRefList out;
    out.reserve(m_topCount);
    // Rows without a field on this side are skipped, so a position in the result is not a row
    // number once a side has gaps.
    for (std::size_t i = 0; i < m_topCount; ++i)
        if (hasField(static_cast<FieldRow>(i), side))
            out.push_back(field(static_cast<FieldRow>(i), side));
    return out;
}

// ---------------------------------------------------------------- JSON node texts

void FieldTrees::appendJsonName(std::uint32_t node, std::string& out) const
{
    // An array element stores no text: the flag bit marks it, and the other bits hold its index
    // and a width. Its name is put together from the array's name on each call.
    const std::uint32_t name = m_nodes[node].name;
    if (!(name & kElementName)) {
        out.append(m_texts->text(name));
        return;
    }
    // In nested arrays the parent is itself an element, so its name is made first. The recursion
    // ends at a node with a stored name or at the root, which has a fixed one.
    const std::uint32_t parent = m_nodes[node].parent;
    std::string array;
    if (parent == kNoNode)
        array = m_texts->text(kRootName);
    else
        appendJsonName(parent, array);
    appendElementName(out, array, name & kElementIndexMask, (name & ~kElementName) >> kWidthShift);
}

void FieldTrees::appendJsonKey(std::uint32_t node, std::string& out) const
{
    const std::uint32_t key = m_nodes[node].key;
    if (!(key & kDerivedKey)) {
        out.append(m_texts->text(key));
        return;
    }
    // A derived key stores only the text id of the key it extends; the rest is the node's own
    // name. With parent key "A/b" and name "c" the result is "A/b/c", and without a parent key
    // "(null)/c".
    const TextId parentKey = key & ~kDerivedKey;
    out.append(parentKey == kUnset ? std::string_view("(null)") : m_texts->text(parentKey));
    out.push_back('/');
    appendJsonName(node, out);
}

// The result goes straight to the text table in parentMappingKey(), so an object's key has to be a
// plain text id, not a derived one.
std::uint32_t FieldTrees::jsonParentKey(std::uint32_t node) const noexcept
{
    // A member's parent key is its object's key; an element's is that of the array around it.
    for (std::uint32_t parent = m_nodes[node].parent; parent != kNoNode; parent = m_nodes[parent].parent)
        if (m_nodeType[parent] == kObject)
            return m_nodes[parent].key;
    // No object lies above the node: it is at the top level or has only arrays around it.
    return kUnset;
}

void FieldTrees::appendJsonValue(std::uint32_t node, std::string& out) const
{
    // A token offset for scalars only. For containers the field served another purpose during the
    // build, so the pointer must not be read in their case.
    const char* token = m_body.str().data() + m_nodes[node].token;
    switch (m_nodeType[node]) {
        case kString:
            appendJsonString(out, token);
            break;
        case kNumber:
            // Booleans share the number type and are told apart by their first letter; true shows
            // as 1 and false as 0.
            if (*token == 't')
                out.push_back('1');
            else if (*token == 'f')
                out.push_back('0');
            else
                appendNumber(out, token);
            break;
        case kNull:
            out.append("Null");
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- values

void FieldTrees::appendName(FieldRow row, FieldSide side, std::string& out) const
{
    // The source is one number with several meanings. kAbsent and kPlaceholder have the kTemplate
    // bit set too, so they must be ruled out before that bit is tested. Property row 5 is stored
    // as 0x80000005, and a value without the top bit is a JSON node index.
    const std::uint32_t src = source(row, side);
    if (src == kAbsent)
        return;
    if (src == kPlaceholder)
        out.append(m_texts->text(kEmpty));
    else if (src & kTemplate)
        out.append(m_texts->text(m_propertyRows[src & ~kTemplate].name));
    else
        appendJsonName(src, out);
}

void FieldTrees::appendValue(FieldRow row, FieldSide side, std::string& out) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder || (src & kTemplate))
        return;
    appendJsonValue(src, out);
}

void FieldTrees::appendMappingKey(FieldRow row, FieldSide side, std::string& out) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder)
        return;
    if (src & kTemplate)
        out.append(m_texts->text(m_propertyRows[src & ~kTemplate].key));
    else
        appendJsonKey(src, out);
}

std::string_view FieldTrees::fieldType(FieldRow row, FieldSide side) const noexcept
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent)
        return {};
    // The bean side has its own type in the row's marks, even where its name and value come from a
    // JSON node.
    if (side == FieldSide::Bean)
        return m_texts->text(rowMarks(row).type);
    if (src == kPlaceholder)
        return m_texts->text(kEmpty);
    // Node types double as text ids, so the type constants and the fixed entries of the text table
    // have to stay in step.
    return m_texts->text(m_nodeType[src]);
}

FieldText FieldTrees::fieldTypeText(FieldRow row, FieldSide side) const
{
    // Keeps a type that was never set apart from one that is set but empty, which the plain view
    // of fieldType() does not show.
    if (!hasField(row, side) || (side == FieldSide::Bean && rowMarks(row).type == kUnset))
        return {};
    return FieldText(fieldType(row, side));
}

FieldText FieldTrees::fieldName(FieldRow row, FieldSide side) const
{
    if (!hasField(row, side))
        return {};
    std::string out;
    appendName(row, side, out);
    return FieldText(std::move(out));
}

FieldText FieldTrees::fieldValue(FieldRow row, FieldSide side) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder)
        return {};
    std::string out;
    appendValue(row, side, out);
    // Fields without a value (containers, property rows) have it unset, as a new field has.
    if (out.empty() && ((src & kTemplate) || m_nodeType[src] == kObject || m_nodeType[src] == kArray))
        return {};
    // An empty JSON string ends up here too and gives a set, empty text, unlike a container.
    return FieldText(std::move(out));
}

FieldTrees::ValueStart FieldTrees::fieldValueStart(FieldRow row, FieldSide side, std::size_t limit) const
{
    ValueStart start;
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder || (src & kTemplate))
        return start;
    // Numbers, booleans and null are made whole and cut below like any other text; only strings
    // are worth stopping early.
    if (m_nodeType[src] != kString) {
        appendJsonValue(src, start.text);
    } else {
        const char* token = m_body.str().data() + m_nodes[src].token;
        const char* end = m_body.str().data() + m_body.str().size();
        // One byte past the limit tells a value of exactly `limit` bytes from a longer one.
        start.complete = forEachJsonStringPiece(token, end, [&](std::string_view piece) {
            // With a limit of 5, room starts at 6: "hello" leaves one byte free and counts as
            // complete, while a sixth byte fills it and ends the walk. Stopping when it is full
            // also keeps room from reaching 0.
            const std::size_t room = limit + 1 - start.text.size();
            start.text.append(piece.substr(0, room));
            return piece.size() < room;
        });
    }
    if (start.text.size() > limit) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it
        // stands at the start of one. With a limit of 2, the bytes 61 C3 A9 are cut to 61 alone;
        // the result may even be empty.
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(start.text[cut]) & 0xC0) == 0x80)
            --cut;
        start.text.resize(cut);
        start.complete = false;
    }
    return start;
}

std::size_t FieldTrees::fieldValueSize(FieldRow row, FieldSide side) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder || (src & kTemplate))
        return 0;
    if (m_nodeType[src] != kString) {
        std::string value;
        appendJsonValue(src, value);
        return value.size();
    }
    std::size_t size = 0;
    forEachJsonStringPiece(m_body.str().data() + m_nodes[src].token, m_body.str().data() + m_body.str().size(),
                           [&size](std::string_view piece) {
                               size += piece.size();
                               return true;
                           });
    return size;
}

bool FieldTrees::writeFieldValue(FieldRow row, FieldSide side, const std::function<bool(std::string_view)>& sink) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder || (src & kTemplate))
        return true;
    if (m_nodeType[src] != kString) {
        std::string value;
        appendJsonValue(src, value);
        // The sink is not called for an empty value, and having nothing to write counts as
        // success.
        return value.empty() || sink(value);
    }
    // Escapes come out a few bytes at a time: they are gathered, long runs go out as they are.
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    // Reused from one chunk to the next, so the sink must finish with a view before it returns.
    std::string pending;
    const bool whole = forEachJsonStringPiece(m_body.str().data() + m_nodes[src].token,
                                              m_body.str().data() + m_body.str().size(), [&](std::string_view piece) {
                                                  // With 40 KiB gathered, a run of 30 KiB no longer
                                                  // fits: the 40 go out first, which keeps the order,
                                                  // and the 30 start the next chunk.
                                                  if (pending.size() + piece.size() <= kChunk) {
                                                      pending.append(piece);
                                                      return true;
                                                  }
                                                  if (!pending.empty() && !sink(pending))
                                                      return false;
                                                  pending.clear();
                                                  // A run this long goes out as a view into the body,
                                                  // without a copy.
                                                  if (piece.size() >= kChunk)
                                                      return sink(piece);
                                                  pending.append(piece);
                                                  return true;
                                              });
    // What is still gathered goes out last, but not after a refusal, so a sink that returned false
    // is not called again.
    return whole && (pending.empty() || sink(pending));
}

FieldText FieldTrees::mappingKey(FieldRow row, FieldSide side) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder)
        return {};
    std::string out;
    appendMappingKey(row, side, out);
    return FieldText(std::move(out));
}

FieldText FieldTrees::parentMappingKey(FieldRow row, FieldSide side) const
{
    const std::uint32_t src = source(row, side);
    if (src == kAbsent || src == kPlaceholder)
        return {};
    // A property row carries its parent key with it; for a JSON node it is found by walking up to
    // the nearest object.
    const TextId key = (src & kTemplate) ? m_propertyRows[src & ~kTemplate].parentKey : jsonParentKey(src);
    if (key == kUnset)
        return {};
    return FieldText(m_texts->text(key));
}

FieldText FieldTrees::beanName(FieldRow row, FieldSide side) const
{
    // Only bean-side fields have a Bean. The marks belong to that side, so they must not be read
    // for the JSON field of the same row.
    if (side == FieldSide::Json || !hasField(row, side))
        return {};
    const TextId name = rowMarks(row).beanName;
    if (name == kUnset)
        return {};
    return FieldText(m_texts->text(name));
}

std::int64_t FieldTrees::linkStatus(FieldRow row, FieldSide side) const noexcept
{
    if (side == FieldSide::Json || !hasField(row, side))
        return 0;
    // The status shares its byte with the kUneven and kFromProperty flags, so those are masked
    // off.
    return rowFlags(row) & kStatusMask;
}

bool FieldTrees::fromProperty(FieldRow row, FieldSide side) const noexcept
{
    return side == FieldSide::Bean && hasField(row, side) && (rowFlags(row) & kFromProperty) != 0;
}

// ---------------------------------------------------------------- FieldRef

FieldRef::FieldRef(FieldTreesPtr trees, FieldRow row, FieldSide side)
    : m_trees(std::move(trees)), m_row(row), m_side(side)
{
}

FieldText FieldRef::fieldName() const
{
    // A null handle answers like a field with nothing set, here and in the readers below, so
    // callers can chain calls without testing each step.
    return m_trees ? m_trees->fieldName(m_row, m_side) : FieldText();
}

FieldText FieldRef::fieldType() const
{
    return m_trees ? m_trees->fieldTypeText(m_row, m_side) : FieldText();
}

FieldText FieldRef::fieldValue() const
{
    return m_trees ? m_trees->fieldValue(m_row, m_side) : FieldText();
}

FieldText FieldRef::mappingKey() const
{
    return m_trees ? m_trees->mappingKey(m_row, m_side) : FieldText();
}

FieldText FieldRef::parentMappingKey() const
{
    return m_trees ? m_trees->parentMappingKey(m_row, m_side) : FieldText();
}

FieldText FieldRef::beanName() const
{
    return m_trees ? m_trees->beanName(m_row, m_side) : FieldText();
}

std::int64_t FieldRef::linkStatus() const
{
    return m_trees ? m_trees->linkStatus(m_row, m_side) : 0;
}

bool FieldRef::fromProperty() const
{
    return m_trees && m_trees->fromProperty(m_row, m_side);
}

bool FieldRef::isType(std::string_view type) const
{
    return m_trees && m_trees->fieldType(m_row, m_side) == type;
}

FieldRef FieldRef::parentField() const
{
    if (!m_trees)
        return {};
    const FieldRow parent = m_trees->parentRow(m_row);
    if (parent == kNoFieldRow)
        return {};
    // Parent and child stay on the same side; twin() is the way across.
    return FieldRef(m_trees, parent, m_side);
}

std::size_t FieldRef::childCount() const
{
    return m_trees ? m_trees->childCount(m_row, m_side) : 0;
}

FieldRef FieldRef::child(std::size_t index) const
{
    // The count is that of this side. In a row with 3 JSON and 5 bean-side children, index 4 gives
    // null for JSON and a field for the bean side.
    if (!m_trees || index >= m_trees->childCount(m_row, m_side))
        return {};
    return FieldRef(m_trees, m_trees->childRow(m_row, index), m_side);
}

FieldRefList FieldRef::subFields() const
{
    FieldRefList out;
    const std::size_t n = childCount();
    out.reserve(n);
    // A null handle has a count of 0, so m_trees is not touched then. Each handle made here shares
    // ownership of the snapshot, and while one is held rebuild() cannot reuse its memory.
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(m_trees, m_trees->childRow(m_row, i), m_side);
    return out;
}

FieldRef FieldRef::twin() const
{
    if (!m_trees)
        return {};
    const FieldSide other = m_side == FieldSide::Json ? FieldSide::Bean : FieldSide::Json;
    // Both sides share the row number, so the twin needs no search, only a check that the other
    // side has a field there.
    if (!m_trees->hasField(m_row, other))
        return {};
    return FieldRef(m_trees, m_row, other);
}

}  // namespace vantor
