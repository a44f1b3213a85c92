/*
 * Converts styled runs to an RTF document and back. The writer collects the colours first, because
 * the colour table precedes the text, then emits only the attributes that change from run to run.
 * The reader makes one pass over the bytes with a stack of group states: control words change the
 * top state, and characters pass through a destination filter and surrogate pairing into a pending
 * run, which moves to the result when the attributes change or the document ends. A syntax error
 * makes the whole read give nothing, not a partial text.
 */
#include "util/RtfCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/Hex.h"
#include "util/Utf8.h"

namespace vantor {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kDefaultHalfPoints = 24;  // RTF's default size, 12 points

// Decodes one UTF-8 sequence at `i` and advances past it; malformed input (overlong forms,
// surrogates, truncated sequences) yields U+FFFD for one byte.
char32_t nextCodePoint(std::string_view s, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The length test comes before the continuation bytes are read, so a sequence cut off at the
    // end of the text is not read past its end.
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    // The minimum for the length rejects overlong forms: C0 80 decodes to 0, below 0x80, so C0
    // gives U+FFFD, and the 80 left behind gives a second one on the next call.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the C1 code of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes outside 0x80-0x9F have the same value in Unicode, so E9 stays U+00E9, while 93 takes table
// entry 0x13, U+201C.
char32_t fromCp1252(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
}

// Gives a size the reader will accept: it ignores \fs below 1 and refuses a whole document with a
// parameter above the 32-bit maximum, so both ends are clamped. 12.25 points become 24.5, rounded
// to 25.
int halfPointsFor(double fontSize)
{
    // NaN fails both range comparisons below and would reach the cast to int, which is undefined
    // for it.
    if (std::isnan(fontSize))
        return kDefaultHalfPoints;
    const double hp = std::round(fontSize * 2);
    if (hp < 1)
        return 1;
    if (hp > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(hp);
}

// Components are plain ints and may hold anything; the reader clamps them to the same range.
RgbColor clamped(RgbColor c)
{
    return {std::clamp(c.red, 0, 255), std::clamp(c.green, 0, 255), std::clamp(c.blue, 0, 255)};
}

void writeUnit(std::string& out, char32_t unit)
{
    const int n = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
    out += "\\u";
    out += std::to_string(n);
    out += '?';
}

void writeText(std::string& out, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = nextCodePoint(text, i);
        switch (cp) {
            case '\\':
            case '{':
            case '}':
                out += '\\';
                out += static_cast<char>(cp);
                break;
            case '\n':
                // The line break ends the control word and is ignored on reading, so no space is
                // needed; after \tab the space is the delimiter and is swallowed.
                out += "\\par\n";
                break;
            case '\t':
                out += "\\tab ";
                break;
            default:
                if (cp >= 0x20 && cp < 0x7F) {
                    out += static_cast<char>(cp);
                } else if (cp > 0xFFFF) {
                    // U+1F600 leaves v = 0xF600, whose upper ten bits give 0xD83D and lower ten
                    // bits 0xDE00.
                    const char32_t v = cp - 0x10000;
                    writeUnit(out, 0xD800 + (v >> 10));
                    writeUnit(out, 0xDC00 + (v & 0x3FF));
                } else {
                    writeUnit(out, cp);  // also the other control characters, so they survive
                }
                break;
        }
    }
}

enum class Destination { Text, ColorTable, Skip };

// The attributes in force within one brace group. An opening brace copies the enclosing state and
// a closing brace drops the copy, so changes made in a group, including its destination, end with
// it.
struct GroupState {
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    std::optional<int> colorIndex;  // none until a \cf: the view's default colour
    int ucSkip = 1;
    Destination dest = Destination::Text;
};

// The lookup is exact and case-sensitive.
bool isSkippedDestination(std::string_view word)
{
    // Destinations whose content is not body text. Most writers also mark such groups with \*,
    // which skips any group anyway. Every control word is looked up here, so it is a set.
    static const std::unordered_set<std::string_view> kWords = {
        "fonttbl",
        "filetbl",
        "stylesheet",
        "info",
        "pict",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "atnid",
        "atnauthor",
        "xe",
        "tc",
        "txe",
        "rxe",
        "fldinst",
        "object",
        "objdata",
        "themedata",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "latentstyles",
        "datastore",
        "colorschememapping",
        "userprops",
        "docvar",
        "bkmkstart",
        "bkmkend",
        "author",
        "operator",
        "title",
        "subject",
        "keywords",
        "comment",
        "doccomm",
        "company",
        "creatim",
        "revtim",
        "printim",
        "buptim",
        "template",
        "falt",
        "panose",
        "leveltext",
        "levelnumbers",
        "pntext",
        "pntxta",
        "pntxtb",
        "nonshppict",
        "shpinst",
        "pgdsctbl",
        "mmathPr",
        "private",
    };
    return kWords.count(word) != 0;
}

// Reads a single document. Position, stack and result are members that read() uses up, so each
// document needs a new reader.
class RtfReader final {
public:
    explicit RtfReader(std::string_view in) : m_in(in) {}

    std::optional<RichText> read()
    {
        // This also guarantees that the first byte handled is an opening brace, which pushes the
        // first state; state() relies on a stack that is not empty.
        if (!m_in.starts_with("{\\rtf"))
            return std::nullopt;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '{') {
                // Tested before the push, so kMaxRtfDepth groups may be open at once and one more
                // fails the read.
                if (m_stack.size() >= kMaxRtfDepth)
                    return std::nullopt;
                // Fallback characters do not reach across a brace, so a count still open is
                // dropped here and at a closing brace.
                m_skipRemaining = 0;
                m_stack.push_back(m_stack.empty() ? GroupState() : m_stack.back());
            } else if (c == '}') {
                m_skipRemaining = 0;
                if (m_stack.size() == 1) {
                    // Flush while the document group's attributes are still there.
                    flushHighSurrogate();
                    flushPending();
                    m_stack.pop_back();
                    return finish();
                }
                m_stack.pop_back();
            } else if (c == '\\') {
                if (!readControl())
                    return std::nullopt;
            } else {
                plainByte(static_cast<unsigned char>(c));
            }
        }
        return std::nullopt;  // truncated: the outer group never closed
    }

private:
    // Valid only while a group is open.
    GroupState& state() { return m_stack.back(); }

    std::optional<RichText> finish()
    {
        // Only blank space may follow the document (some writers end it with a line break or NUL).
        for (; m_pos < m_in.size(); ++m_pos) {
            const char c = m_in[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\0')
                return std::nullopt;
        }
        // The result is a member, so it needs an explicit move to avoid a copy.
        return std::move(m_result);
    }

    // True when a replacement character of an earlier \uN swallows this token.
    bool consumeSkipped()
    {
        if (m_skipRemaining <= 0)
            return false;
        --m_skipRemaining;
        return true;
    }

    void plainByte(unsigned char c)
    {
        if (c == '\r' || c == '\n')
            return;  // line breaks in the file carry no meaning
        if (consumeSkipped())
            return;
        // In the colour table only the semicolon matters, as it ends an entry; the components
        // arrive as control words.
        if (state().dest == Destination::ColorTable) {
            if (c == ';')
                endColorEntry();
            return;
        }
        if (c == '\t')
            emit('\t');
        else if (c >= 0x20)
            emit(fromCp1252(c));
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads what follows a backslash: a symbol, or a word of letters with an optional number and
    // one delimiting space. False means malformed input and ends the whole read.
    bool readControl()
    {
        if (m_pos >= m_in.size())
            return false;
        const char c = m_in[m_pos];
        if (!isLetter(c)) {
            ++m_pos;
            return controlSymbol(c);
        }
        const size_t start = m_pos;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
            ++m_pos;
        const std::string_view word = m_in.substr(start, m_pos - start);

        bool negative = false;
        // A minus sign belongs to the number only when a digit follows; otherwise it is left in
        // the input as text.
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        std::optional<std::int32_t> param;
        if (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            std::int64_t value = 0;
            while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
                value = value * 10 + (m_in[m_pos++] - '0');
                // The limit is one above the 32-bit maximum so that -2147483648 can still be read;
                // the positive 2147483648 is refused after the sign is applied. Testing at each
                // digit also keeps the 64-bit value from overflowing on a long row of digits.
                if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
                    return false;  // absurd parameter: not something a writer of this subset makes
            }
            if (negative)
                value = -value;
            if (value > std::numeric_limits<std::int32_t>::max())
                return false;
            param = static_cast<std::int32_t>(value);
        }
        // Only one space is the delimiter; a second one is text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;

        // Handled before the skip count, because the raw bytes must be jumped over even when the
        // word is itself a fallback token. They may contain braces and backslashes that would
        // upset the parse. Word and data count as one token.
        if (word == "bin") {
            // Raw bytes follow; they are never text of this subset.
            const std::int64_t n = param.value_or(0);
            // Comparing with the bytes that remain avoids adding an unchecked length to the
            // position.
            if (n < 0 || static_cast<std::uint64_t>(n) > m_in.size() - m_pos)
                return false;
            m_pos += static_cast<size_t>(n);
            consumeSkipped();
            return true;
        }
        // A whole control word, with its number and space, counts as one fallback character.
        if (consumeSkipped())
            return true;
        controlWord(word, param);
        return true;
    }

    bool controlSymbol(char c)
    {
        // The two hex digits have to be consumed along with the escape even when it is skipped, so
        // this case comes before the general skip test. An escape with bad digits fails the read
        // in a skipped group too.
        if (c == '\'') {
            if (m_pos + 2 > m_in.size())
                return false;
            const int hi = hexDigitValue(static_cast<unsigned char>(m_in[m_pos]));
            const int lo = hexDigitValue(static_cast<unsigned char>(m_in[m_pos + 1]));
            if (hi < 0 || lo < 0)
                return false;
            m_pos += 2;
            if (consumeSkipped())
                return true;
            const auto byte = static_cast<unsigned char>(hi * 16 + lo);
            if (state().dest == Destination::ColorTable) {
                if (byte == ';')
                    endColorEntry();
            } else {
                emit(fromCp1252(byte));
            }
            return true;
        }
        if (consumeSkipped())
            return true;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                emit(static_cast<unsigned char>(c));
                break;
            case '\n':
            case '\r':  // a backslash before a line break is a paragraph end
                emit('\n');
                break;
            case '~':
                emit(0x00A0);
                break;
            case '_':
                emit(0x2011);
                break;
            case '*':
                // Applies to the rest of this group and to groups opened inside it, which copy the
                // state; the closing brace brings the old destination back.
                state().dest = Destination::Skip;
                break;
            default:  // \- optional hyphen, \| \: and the like add nothing visible
                break;
        }
        return true;
    }

    void controlWord(std::string_view w, std::optional<std::int32_t> param)
    {
        GroupState& s = state();
        if (w == "b") {
            // A bare \b switches bold on and \b0 switches it off.
            s.bold = param.value_or(1) != 0;
        } else if (w == "fs") {
            const std::int32_t hp = param.value_or(kDefaultHalfPoints);
            if (hp >= 1)
                s.halfPoints = hp;
        } else if (w == "cf") {
            const std::int32_t index = param.value_or(0);
            // An index beyond the table is kept here and falls back to the default colour when a
            // character is added.
            s.colorIndex = index >= 0 ? std::optional<int>(index) : std::nullopt;
        } else if (w == "plain") {
            s.halfPoints = kDefaultHalfPoints;
            s.bold = false;
            s.colorIndex.reset();
        } else if (w == "uc") {
            s.ucSkip = std::max(0, param.value_or(1));
        } else if (w == "u") {
            if (param)
                unicodeUnit(*param);
        } else if (s.dest == Destination::ColorTable) {
            int* component = w == "red"     ? &m_color.red
                             : w == "green" ? &m_color.green
                             : w == "blue"  ? &m_color.blue
                                            : nullptr;
            if (component) {
                *component = std::clamp(param.value_or(0), 0, 255);
                m_colorHasComponent = true;
            }
        } else if (w == "colortbl") {
            s.dest = Destination::ColorTable;
            // A further colour table replaces the earlier one instead of extending it.
            m_colorTable.clear();
            m_color = {};
            m_colorHasComponent = false;
        } else if (isSkippedDestination(w)) {
            s.dest = Destination::Skip;
        } else if (w == "par" || w == "line" || w == "sect" || w == "page" || w == "row") {
            emit('\n');
        } else if (w == "tab" || w == "cell") {
            emit('\t');
        } else if (w == "emdash") {
            emit(0x2014);
        } else if (w == "endash") {
            emit(0x2013);
        } else if (w == "lquote") {
            emit(0x2018);
        } else if (w == "rquote") {
            emit(0x2019);
        } else if (w == "ldblquote") {
            emit(0x201C);
        } else if (w == "rdblquote") {
            emit(0x201D);
        } else if (w == "bullet") {
            emit(0x2022);
        } else if (w == "emspace") {
            emit(0x2003);
        } else if (w == "enspace") {
            emit(0x2002);
        }
        // Everything else (\pard, \f, \i, \rtf, \ansi, layout words, ...) does not change the runs.
    }

    void unicodeUnit(std::int32_t n)
    {
        m_skipRemaining = state().ucSkip;
        if (state().dest != Destination::Text)
            return;
        // Undoes the signed form: -10179 + 65536 = 55357, which is 0xD83D. Numbers still outside
        // 16 bits become U+FFFD.
        if (n < 0)
            n += 0x10000;
        if (n < 0 || n > 0xFFFF) {
            emit(kReplacement);
            return;
        }
        const auto unit = static_cast<char32_t>(n);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate waits for its partner; one already waiting has none and becomes
            // U+FFFD first.
            flushHighSurrogate();
            m_highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (m_highSurrogate) {
                // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600. The waiting unit is
                // cleared before emit, which would otherwise turn it into U+FFFD.
                const char32_t cp = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
                m_highSurrogate = 0;
                emit(cp);
            } else {
                emit(kReplacement);
            }
        } else {
            emit(unit);
        }
    }

    // Appends directly instead of through emit, because the unit was accepted as body text and
    // must leave its mark even if the current group collects none.
    void flushHighSurrogate()
    {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            appendToPending(kReplacement);
        }
    }

    void endColorEntry()
    {
        // An entry without any component stands for the default colour, as the lone semicolon that
        // opens the table the writer makes. It still takes a place, so that later indexes match.
        m_colorTable.push_back(m_colorHasComponent ? std::optional<RgbColor>(m_color) : std::nullopt);
        m_color = {};
        m_colorHasComponent = false;
    }

    // The gate for body text: characters of other destinations are dropped here, and an unpaired
    // surrogate is written out before the character that follows it.
    void emit(char32_t cp)
    {
        if (state().dest != Destination::Text)
            return;
        flushHighSurrogate();
        appendToPending(cp);
    }

    // Adds a character to the pending run, closing that run first when the attributes in force
    // differ. Comparing here, not at each control word, means that attribute changes without text
    // between them create no runs.
    void appendToPending(char32_t cp)
    {
        const GroupState& s = state();
        std::optional<RgbColor> color;
        // The index is resolved for each character, so the table must come before the text that
        // uses it.
        if (s.colorIndex && static_cast<size_t>(*s.colorIndex) < m_colorTable.size())
            color = m_colorTable[static_cast<size_t>(*s.colorIndex)];
        const double fontSize = s.halfPoints / 2.0;
        if (m_pending.fontSize != fontSize || m_pending.bold != s.bold || m_pending.color != color) {
            flushPending();
            m_pending.fontSize = fontSize;
            m_pending.bold = s.bold;
            m_pending.color = color;
        }
        appendUtf8(m_pending.text, cp);
    }

    void flushPending()
    {
        if (!m_pending.text.empty()) {
            m_result.append(std::move(m_pending));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            m_pending.text.clear();
        }
    }

    std::string_view m_in;
    size_t m_pos = 0;
    std::vector<GroupState> m_stack;
    std::vector<std::optional<RgbColor>> m_colorTable;
    RgbColor m_color;
    bool m_colorHasComponent = false;
    int m_skipRemaining = 0;
    // High surrogate waiting for its partner; 0 means none, as 0 is not a surrogate.
    char32_t m_highSurrogate = 0;
    TextRun m_pending;
    RichText m_result;
};

}  // namespace

std::string writeRtf(const RichText& text)
{
    std::vector<RgbColor> colors;
    for (const TextRun& run : text.runs()) {
        // Colours are clamped before they are compared, so red 255 and red 300 with equal other
        // components share one entry.
        if (run.color && std::find(colors.begin(), colors.end(), clamped(*run.color)) == colors.end())
            colors.push_back(clamped(*run.color));
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}}\n";
    out += "{\\colortbl;";
    for (const RgbColor& c : colors) {
        out += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
               std::to_string(c.blue) + ';';
    }
    // Sets the same state as the three variables below, which hold what a reader has in force;
    // they must change together.
    out += "}\n\\pard\\plain\\f0\\fs24\\cf0 ";

    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    size_t colorIndex = 0;
    for (const TextRun& run : text.runs()) {
        const int hp = halfPointsFor(run.fontSize);
        // Entry 0 is the default colour, so the first colour collected has index 1 and a run
        // without colour gets 0.
        const size_t ci =
            run.color
                ? static_cast<size_t>(std::find(colors.begin(), colors.end(), clamped(*run.color)) - colors.begin()) + 1
                : 0;
        std::string words;
        if (hp != halfPoints)
            words += "\\fs" + std::to_string(hp);
        if (run.bold != bold)
            words += run.bold ? "\\b" : "\\b0";
        if (ci != colorIndex)
            words += "\\cf" + std::to_string(ci);
        // The space ends the last control word. Without it, bold text "old" would read as the
        // unknown word \bold and vanish.
        if (!words.empty())
            out += words + ' ';
        halfPoints = hp;
        bold = run.bold;
        colorIndex = ci;
        writeText(out, run.text);
    }
    out += '}';
    return out;
}

std::optional<RichText> readRtf(std::string_view rtf)
{
    return RtfReader(rtf).read();
}

}  // namespace vantor
