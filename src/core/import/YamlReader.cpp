/*
 * Turns YAML or JSON text into one JsonValue. libyaml delivers the text as a run of events; the
 * builder keeps a stack of open sequences and mappings, gathers their finished children in two
 * shared vectors, and makes each run of children a value when its collection ends. Scalars are
 * typed on the way, and an anchored value is stored with its size, so that an alias is charged
 * against the limits before it is copied in. The combined entry point picks a reader by first
 * character and size, and may ask the YAML reader for the line of a JSON error.
 */
#include "import/YamlReader.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "json/JsonReader.h"
#include "json/JsonWalk.h"

namespace vantor {

namespace {

// Up to this many members a mapping is searched one by one; beyond it memberAt() builds a hash
// index.
constexpr std::size_t kSmallMapping = 24;
// JSON texts above this size are read by the streaming reader first.
constexpr std::size_t kStreamJsonFrom = std::size_t{1} << 20;
constexpr std::string_view kMergeKey = "<<";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// False for an empty text, so a prefix with no digits after it does not count as a number.
bool allOf(std::string_view s, bool (*pred)(char))
{
    return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}
bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Keeps the last digit, so "000" gives "0" and not an empty text. JSON allows no leading zeros.
std::string_view withoutLeadingZeros(std::string_view digits)
{
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

// 0o17 and 0xFF as decimal digits; nothing when the value passes 64 bits.
std::optional<std::string> radixToDecimal(std::string_view digits, int base)
{
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // from_chars stops at the first character it cannot use, so the end is checked as well as the
    // error code: "17" in base 8 gives "15", while a value past 64 bits gives nothing.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return std::to_string(v);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? as a JSON number's text ("+.5" gives
// "0.5", "1." gives "1", "007" gives "7"); nothing when the text is no such number.
std::optional<std::string> coreNumber(std::string_view s)
{
    std::string out;
    std::size_t i = 0;
    // JSON numbers take a leading minus but no plus, so a plus is stepped over without being
    // written.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        if (s[i] == '-')
            out.push_back('-');
        ++i;
    }
    std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    std::string_view intPart = s.substr(intStart, i - intStart);
    std::string_view fraction;
    bool dot = false;
    if (i < s.size() && s[i] == '.') {
        dot = true;
        const std::size_t fracStart = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        fraction = s.substr(fracStart, i - fracStart);
    }
    // A number needs a digit before or after the dot; "-", "+" and "." stop here and end up as
    // strings.
    if (intPart.empty() && fraction.empty())
        return std::nullopt;
    if (intPart.empty() && !dot)
        return std::nullopt;
    std::string_view exponent;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        const std::size_t expStart = i++;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        const std::size_t digitsStart = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        // An exponent mark without digits, as in "1e" or "1e+", makes the whole text no number.
        if (i == digitsStart)
            return std::nullopt;
        exponent = s.substr(expStart, i - expStart);
    }
    // Anything left over rejects the text: "1.2.3" stops at its second dot and stays a string.
    if (i != s.size())
        return std::nullopt;
    // Puts the parts together in JSON form: "-.5e+3" has an empty integer part, so it becomes
    // "-0.5e+3". A dot with no digits after it is dropped.
    out.append(intPart.empty() ? std::string_view("0") : withoutLeadingZeros(intPart));
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    out.append(exponent);
    if (!isJsonNumberText(out))
        return std::nullopt;
    return out;
}

// A plain scalar by the core schema.
JsonValue resolvePlain(std::string_view s)
{
    // A key with nothing after its colon arrives as an empty plain scalar, and so becomes null.
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL")
        return JsonValue();
    if (s == "true" || s == "True" || s == "TRUE")
        return JsonValue(true);
    if (s == "false" || s == "False" || s == "FALSE")
        return JsonValue(false);
    const char first = s.front();
    // Every number form below starts with a digit, a sign or a dot, so other texts skip the number
    // checks.
    if (!isDigit(first) && first != '-' && first != '+' && first != '.')
        return JsonValue(s);
    // The prefix must come first, without a sign: "-0o17" fails here and in coreNumber() and stays
    // a string. A value too large for 64 bits also keeps its text as a string.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s.substr(2), isOctalDigit)) {
        if (auto v = radixToDecimal(s.substr(2), 8))
            return JsonValue::number(*v);
        return JsonValue(s);
    }
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s.substr(2), isHexDigit)) {
        if (auto v = radixToDecimal(s.substr(2), 16))
            return JsonValue::number(*v);
        return JsonValue(s);
    }
    if (auto number = coreNumber(s))
        return JsonValue::number(*number);
    return JsonValue(s);
}

// An explicit tag decides before the quoting style does. The four core tags send even a quoted
// scalar through resolvePlain(), so !!int "12" is the number 12, and !!int "abc" still falls back
// to a string. Under any other tag the text stays a string.
JsonValue scalarValue(const yaml_event_t& event)
{
    const auto& scalar = event.data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(scalar.value), scalar.length);
    if (scalar.tag) {
        const std::string_view tag(reinterpret_cast<const char*>(scalar.tag));
        constexpr std::string_view core = "tag:yaml.org,2002:";
        if (tag.starts_with(core)) {
            const std::string_view kind = tag.substr(core.size());
            if (kind == "null" || kind == "bool" || kind == "int" || kind == "float")
                return resolvePlain(text);
        }
        return JsonValue(text);
    }
    // Only an unquoted, untagged scalar is typed by its text; "true" in quotes stays a string.
    if (scalar.style == YAML_PLAIN_SCALAR_STYLE && scalar.plain_implicit)
        return resolvePlain(text);
    return JsonValue(text);
}

// The view points into the event's memory and is valid only until the event is deleted. It is
// empty when the event carries no anchor.
std::string_view anchorOf(const yaml_event_t& event)
{
    const yaml_char_t* anchor = nullptr;
    switch (event.type) {
        case YAML_SCALAR_EVENT:
            anchor = event.data.scalar.anchor;
            break;
        case YAML_SEQUENCE_START_EVENT:
            anchor = event.data.sequence_start.anchor;
            break;
        case YAML_MAPPING_START_EVENT:
            anchor = event.data.mapping_start.anchor;
            break;
        default:
            break;
    }
    return anchor ? std::string_view(reinterpret_cast<const char*>(anchor)) : std::string_view();
}

// A scalar's text as a mapping key.
std::optional<std::string> keyText(const JsonValue& v)
{
    // The key is the text of the typed value, not of the source: 0x10 becomes "16", True becomes
    // "true" and ~ becomes "null". Two spellings of one value are thus the same key.
    switch (v.type()) {
        case JsonValue::Type::Null:
            return std::string("null");
        case JsonValue::Type::Bool:
            return std::string(v.boolValue() ? "true" : "false");
        case JsonValue::Type::Number:
        case JsonValue::Type::String:
            return std::string(v.stringView());
        default:
            return std::nullopt;
    }
}

// One value being read: how many values it made and how deep it goes, aliases expanded.
struct Made {
    JsonValue value;
    std::size_t nodes = 1;
    std::size_t depth = 1;
};

// Builds one value from parser events given in order. Call event() for each until it returns false
// or the stream ends, then take() once. The limits and the error are held by reference and must
// outlive the builder.
class YamlBuilder final {
public:
    YamlBuilder(const YamlLimits& limits, YamlReadError& error) : m_limits(limits), m_error(error) {}

    // Returns false once reading has to stop; the error is filled in by then, and no further event
    // should be given.
    bool event(const yaml_event_t& event)
    {
        // libyaml counts lines from 0, errors count them from 1.
        const std::size_t line = event.start_mark.line + 1;
        switch (event.type) {
            case YAML_DOCUMENT_START_EVENT:
                if (m_documents++ > 0)
                    return fail("the text holds more than one YAML document", line);
                return true;
            case YAML_SCALAR_EVENT: {
                if (!count(1, line))
                    return false;
                Made made{scalarValue(event), 1, 1};
                remember(anchorOf(event), made);
                return add(std::move(made), line);
            }
            case YAML_ALIAS_EVENT: {
                const std::string name(reinterpret_cast<const char*>(event.data.alias.anchor));
                auto it = m_anchors.find(name);
                // An anchor is remembered only when its value is complete, so an alias inside the
                // collection it names, as in "&a [*a]", is unknown here and cannot form a cycle.
                if (it == m_anchors.end())
                    return fail("unknown alias '*" + name + "'", line);
                const Made& anchored = it->second;
                // The alias is charged with everything it expands to, before the copy is made: an
                // alias of a list of three scalars counts 4, the list included.
                if (!count(anchored.nodes, line))
                    return false;
                // The open frames are the levels above the alias and the stored depth those it
                // brings along: two open sequences and an alias of depth 3 reach level 5.
                if (m_frames.size() + anchored.depth > m_limits.maxDepth)
                    return fail(depthText(), line);
                return add(Made{anchored.value, anchored.nodes, anchored.depth}, line);
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: {
                Frame* top = m_frames.empty() ? nullptr : &m_frames.back();
                // In a mapping with no key pending the next value is a key, so a collection
                // starting there is refused at once. An alias of a collection in that place is
                // caught by add().
                if (top && top->mapping && !top->key)
                    return fail("a mapping key must be a scalar", line);
                if (!count(1, line))
                    return false;
                if (m_frames.size() + 1 > m_limits.maxDepth)
                    return fail(depthText(), line);
                Frame frame;
                frame.mapping = event.type == YAML_MAPPING_START_EVENT;
                frame.anchor = std::string(anchorOf(event));
                // Marks where the children of this collection begin in the shared vector. Children
                // of nested collections are stacked above and taken off before their parent
                // receives its next one, so each collection's own run stays unbroken.
                frame.start = frame.mapping ? m_members.size() : m_values.size();
                m_frames.push_back(std::move(frame));
                return true;
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
                // The parser reports an end only after its matching start, so there is a frame to
                // close.
                Frame frame = std::move(m_frames.back());
                m_frames.pop_back();
                Made made;
                if (frame.mapping) {
                    made.value = JsonValue::objectMovingFrom(std::span(m_members).subspan(frame.start));
                    // The members have been moved out; cutting the vector back leaves the parent's
                    // run at the top again.
                    m_members.resize(frame.start);
                } else {
                    made.value = JsonValue::arrayMovingFrom(std::span(m_values).subspan(frame.start));
                    m_values.resize(frame.start);
                }
                made.nodes = frame.nodes;
                made.depth = frame.depth;
                // Has to come before add(), which takes the value away.
                remember(frame.anchor, made);
                return add(std::move(made), line);
            }
            default:
                return true;
        }
    }

    // Moves the result out, so it can be called once. A text that is empty or holds only comments
    // never set a root and ends in an error without a line.
    std::optional<JsonValue> take()
    {
        if (!m_root) {
            fail("the text holds no YAML document", 0);
            return std::nullopt;
        }
        return std::move(m_root);
    }

private:
    // An open sequence or mapping. nodes and depth start at 1 for the collection itself and grow
    // as add() receives children, so both are final when it closes: [[1]] has 3 nodes and depth 3.
    struct Frame {
        bool mapping = false;
        std::string anchor;
        std::size_t start = 0;
        std::size_t nodes = 1;
        std::size_t depth = 1;
        // The key waiting for its value; empty when the next value of the mapping is a key.
        std::optional<std::string> key;
        bool mergeKey = false;
        // Member positions by name, once the mapping is too large to search.
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    std::string depthText() const
    {
        return "the document nests deeper than " + std::to_string(m_limits.maxDepth) + " levels";
    }

    // Returns false in every case, so that callers can report and stop in one statement.
    bool fail(std::string message, std::size_t line)
    {
        m_error.message = std::move(message);
        m_error.line = line;
        return false;
    }

    // Adds to the running total for the whole text. Callers count before they build or copy, so a
    // refused value costs nothing.
    bool count(std::size_t nodes, std::size_t line)
    {
        m_made += nodes;
        if (m_made <= m_limits.maxNodes)
            return true;
        return fail("the document expands to more than " + std::to_string(m_limits.maxNodes) +
                        " values (its aliases repeat what their anchors hold)",
                    line);
    }

    // An anchor name used again replaces the earlier value, so an alias gets the latest one
    // defined before it.
    void remember(std::string_view anchor, const Made& made)
    {
        if (!anchor.empty())
            m_anchors.insert_or_assign(std::string(anchor), made);
    }

    // The position of the member of that name in the mapping being read, if it has one.
    std::optional<std::size_t> memberAt(Frame& frame, const std::string& key)
    {
        // Members from frame.start on belong to this mapping, because nested mappings have already
        // been removed.
        const std::size_t size = m_members.size() - frame.start;
        if (!frame.index && size > kSmallMapping) {
            frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = frame.start; i < m_members.size(); ++i)
                frame.index->emplace(std::string(m_members[i].name()), i);
        }
        if (frame.index) {
            auto it = frame.index->find(key);
            return it == frame.index->end() ? std::nullopt : std::optional(it->second);
        }
        for (std::size_t i = frame.start; i < m_members.size(); ++i)
            if (m_members[i].name() == key)
                return i;
        return std::nullopt;
    }

    // Adds a member, or settles a clash of names. The mapping's own keys come with replace set,
    // merged ones without. With d as {a: 0, b: 2}, both {a: 1, <<: *d} and {<<: *d, a: 1} end up
    // with a as 1 and b as 2.
    void putMember(Frame& frame, std::string key, JsonValue value, bool replace)
    {
        if (auto at = memberAt(frame, key)) {
            if (replace)
                m_members[*at].value = std::move(value);
            return;
        }
        // Done before the push, while the size is still the position the new member will take.
        if (frame.index)
            frame.index->emplace(key, m_members.size());
        m_members.push_back(JsonMember{JsonValue(std::string_view(key)), std::move(value)});
    }

    // Gives a finished value its place: the root, the next element of a sequence, a key, or the
    // value of the pending key. In a mapping, keys and values take turns through top.key.
    bool add(Made made, std::size_t line)
    {
        if (m_frames.empty()) {
            m_root = std::move(made.value);
            return true;
        }
        Frame& top = m_frames.back();
        // Keys count as values too, so {a: 1} makes 3 nodes.
        top.nodes += made.nodes;
        top.depth = std::max(top.depth, made.depth + 1);
        if (!top.mapping) {
            m_values.push_back(std::move(made.value));
            return true;
        }
        if (!top.key) {
            auto key = keyText(made.value);
            if (!key)
                return fail("a mapping key must be a scalar", line);
            top.mergeKey = *key == kMergeKey && made.value.isString();
            top.key = std::move(*key);
            return true;
        }
        std::string key = std::move(*top.key);
        // Cleared before the value is placed, so that the next value is read as a key again.
        top.key.reset();
        // A "<<" with a scalar value merges nothing and is stored below as an ordinary member of
        // that name.
        if (top.mergeKey && (made.value.isObject() || made.value.isArray())) {
            // Keys of the mapping itself win over merged ones; of several merged mappings the
            // first to name a key wins.
            auto mergeOne = [&](const JsonValue& source) {
                for (const JsonMember& m : source.members())
                    putMember(top, std::string(m.name()), m.value, false);
            };
            if (made.value.isObject()) {
                mergeOne(made.value);
            } else {
                for (const JsonValue& element : made.value.elements()) {
                    if (!element.isObject())
                        return fail("'<<' merges mappings only", line);
                    mergeOne(element);
                }
            }
            return true;
        }
        putMember(top, std::move(key), std::move(made.value), true);
        return true;
    }

    const YamlLimits& m_limits;
    YamlReadError& m_error;
    std::vector<Frame> m_frames;
    // Elements of all open sequences, one run per frame; m_members does the same for mappings.
    std::vector<JsonValue> m_values;
    std::vector<JsonMember> m_members;
    std::unordered_map<std::string, Made> m_anchors;
    std::optional<JsonValue> m_root;
    // Values made so far, with aliases counted at their full size.
    std::size_t m_made = 0;
    int m_documents = 0;
};

// Frees the parser on every way out of parseYaml(), but only if it was set up. Copying is barred
// because two holders would free the same parser.
struct ParserHolder {
    yaml_parser_t parser;
    bool ready;
    ParserHolder() { ready = yaml_parser_initialize(&parser) != 0; }
    ~ParserHolder()
    {
        if (ready)
            yaml_parser_delete(&parser);
    }
    ParserHolder(const ParserHolder&) = delete;
    ParserHolder& operator=(const ParserHolder&) = delete;
};

// One event per turn of the loop. Its text and anchors are freed when the turn ends, so views into
// it must not be kept longer.
struct EventHolder {
    yaml_event_t event{};
    ~EventHolder() { yaml_event_delete(&event); }
};

std::size_t lineOfOffset(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return static_cast<std::size_t>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) +
           1;
}

}  // namespace

std::optional<JsonValue> parseYaml(std::string_view text, YamlReadError& error, const YamlLimits& limits)
{
    ParserHolder holder;
    if (!holder.ready) {
        error = YamlReadError{"not enough memory to read YAML", 0};
        return std::nullopt;
    }
    // libyaml reads from the caller's text without copying it, so the text must stay in place
    // while the parser is in use.
    yaml_parser_set_input_string(&holder.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    YamlBuilder builder(limits, error);
    for (;;) {
        EventHolder e;
        if (!yaml_parser_parse(&holder.parser, &e.event)) {
            // yaml_parser_parse leaves the event empty on failure; deleting it is harmless.
            const yaml_parser_t& p = holder.parser;
            std::string message = p.problem ? p.problem : "the text is not YAML";
            // The context says what was being read, and goes in front of the problem found there.
            if (p.context)
                message = std::string(p.context) + ": " + message;
            error = YamlReadError{std::move(message), p.problem_mark.line + 1};
            return std::nullopt;
        }
        if (e.event.type == YAML_STREAM_END_EVENT)
            break;
        // The builder writes to the same error object, so there is nothing to add here.
        if (!builder.event(e.event))
            return std::nullopt;
    }
    return builder.take();
}

std::optional<JsonValue> parseJsonOrYaml(std::string_view text, YamlReadError& error, const YamlLimits& limits)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // A blank text goes to the YAML reader too, which reports that there is no document.
    if (first == std::string_view::npos || (text[first] != '{' && text[first] != '['))
        return parseYaml(text, error, limits);
    if (text.size() > kStreamJsonFrom) {
        // JSON is YAML as well, and the YAML reader streams: it needs next to nothing beside the
        // value it builds, where the JSON reader's buffers take several times the text. Both
        // give the same value for a JSON text; what the YAML reader cannot take (a surrogate
        // pair in an escape, more values than its limit) goes to the JSON reader.
        YamlReadError ignored;
        if (auto value = parseYaml(text, ignored, limits); value && (value->isObject() || value->isArray()))
            return value;
    }
    std::string message;
    auto value = parseJson(text, &message);
    if (text.size() > kStreamJsonFrom) {
        // The reader keeps its buffers for the next document of the thread; a description is
        // read once, and the project made from it needs the room.
        jsonwalk::ParserState& state = jsonwalk::threadParserState();
        jsonwalk::releaseAfter(state, text.size(), 0);
        // The buffer and its recorded capacity are cleared together, so that the state does not
        // claim room it no longer has.
        state.copy.reset();
        state.copyCapacity = 0;
    }
    if (value)
        return value;
    error.message = message;
    error.line = 0;
    // Relies on the wording of the JSON reader's message. If that wording changes, the line comes
    // from the YAML reader below instead.
    constexpr std::string_view at = " at offset ";
    if (const std::size_t pos = message.rfind(at); pos != std::string::npos) {
        std::size_t offset = 0;
        const char* begin = message.data() + pos + at.size();
        if (std::from_chars(begin, message.data() + message.size(), offset).ec == std::errc())
            error.line = lineOfOffset(text, offset);
    }
    if (error.line == 0) {
        // The JSON reader does not always say where; JSON is YAML too, and the YAML reader does.
        YamlReadError where;
        // Only the line is taken; the message stays the JSON reader's. When YAML accepts what JSON
        // refused, such as a trailing comma in a list, the line stays 0.
        if (!parseYaml(text, where, limits))
            error.line = where.line;
    }
    return std::nullopt;
}

}  // namespace vantor
