/*
 * Turns pasted shell text into a project with one Api per curl command. importCurl drives it in
 * stages: the Tokenizer splits the text into commands and words, a CommandReader turns a curl
 * command's words into a CurlRequest, and buildApi writes that request into the model through the
 * ProjectBuilder. What the model cannot hold is skipped with a line-numbered note in a shared
 * list, whereas an unclosed quote, text that is not UTF-8 or a curl without an address refuses the
 * import as a whole. The variables seen while tokenizing must be registered before the first Api
 * is built, and the environment is asked for after the last one, because buildApi hands over
 * secrets on the way.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "import/Import.h"
#include "import/ImportSupport.h"
#include "json/JsonTextCheck.h"
#include "model/QEParamGroup.h"
#include "network/http/HttpClient.h"
#include "network/http/HttpFormEncoding.h"
#include "util/Base64.h"
#include "util/Format.h"
#include "util/Hex.h"
#include "util/Utf8.h"
#include "util/Variables.h"

namespace vantor {

namespace {

using namespace importsupport;

// ---- The shell's words

struct Word {
    // The text after quotes and escapes are gone. It may be empty, as for a bare "" argument,
    // which still counts as a word.
    std::string text;
    // The 1-based line on which the word begins, even if a quoted part carries it over further
    // lines. The UTF-8 refusal points here.
    std::size_t line = 1;
};

// One simple command. The Tokenizer stores it with at least one word, so words.front(), the
// program's name, can be read without a check.
struct ShellCommand {
    std::vector<Word> words;
    // The line of the first word. Notes about any option of the command carry this line, not the
    // option's own.
    std::size_t line = 1;
};

// The tokenizer's whole result. The strings are copies, so it does not depend on the text it was
// read from.
struct Tokens {
    std::vector<ShellCommand> commands;
    // The variables the comment lines of the cURL copy name ("# Set TOKEN to ...").
    std::set<std::string> announcedSecrets;
    // Every variable the words refer to.
    std::set<std::string> variables;
    // Set to the first fault met. The commands gathered so far are then incomplete, so the caller
    // has to look here before using them.
    std::optional<ImportError> error;
};

// Compares against ASCII ranges, so the answer does not depend on the locale and the bytes of a
// multi-byte UTF-8 character never count as part of a name.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Reads a shell text as POSIX sh reads a simple command line: words split at blanks, quotes and
// escapes taken away, commands ended by a line end, ";", "&" or "|". Nothing is run and nothing
// is expanded but variables: "$NAME" and "${NAME}" become the model's "${NAME}".
class Tokenizer {
public:
    // Keeps a view of the text: the characters must outlive the tokenizer.
    explicit Tokenizer(std::string_view text) : m_text(text) {}

    // Walks the text once and lets the first character of each construct choose the method that
    // consumes it. Each of those methods moves m_at past what it read or sets the error, which is
    // what ends the loop. The result is moved out at the end, so a tokenizer serves one call.
    Tokens run()
    {
        while (m_at < m_text.size() && !m_tokens.error) {
            const char c = m_text[m_at];
            if (c == '\\') {
                escapeOutsideQuotes();
            } else if (c == '\'') {
                singleQuoted();
            } else if (c == '$' && peek(1) == '\'') {
                // This branch has to stand before the plain "$" one. Otherwise $'a\nb' would
                // become a literal "$" followed by a single-quoted text whose \n stays two
                // characters.
                ansiQuoted();
            } else if (c == '"') {
                doubleQuoted();
            } else if (c == '$') {
                ++m_at;
                // expansion() expects m_at behind the "$", so the step over it comes first.
                expansion();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                // A carriage return counts as a blank, so text with CRLF line ends does not leave
                // one at the end of the last word.
                endWord();
                ++m_at;
            } else if (c == '\n' || c == ';' || c == '&' || c == '|') {
                // The second character of "&&" or "||" ends a command that has no words, which
                // endCommand() drops. A line end behind a backslash does not come here:
                // escapeOutsideQuotes() has consumed it, so the command goes on.
                endCommand();
                if (c == '\n')
                    ++m_line;
                ++m_at;
            } else if (c == '>' || c == '<') {
                redirection();
            } else if (c == '#' && !m_inWord) {
                comment();
            } else {
                add(c);
                ++m_at;
            }
        }
        // The last command may end with the text instead of a line end, so it is closed here.
        if (!m_tokens.error)
            endCommand();
        return std::move(m_tokens);
    }

private:
    // Answers '\0' past the end, which lets callers look ahead without a bounds check. Where a
    // real NUL must be told from the end, the caller compares the position too.
    char peek(std::size_t ahead) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }

    // The first piece of a word fixes its line. Later pieces append to it, so a"b"'c' becomes the
    // single word abc.
    void add(char c)
    {
        if (!m_inWord)
            m_wordLine = m_line;
        m_inWord = true;
        m_word += c;
    }
    // Also called with an empty view. That opens a word without adding a character, and it is how
    // "" and $'' become empty arguments instead of vanishing.
    void add(std::string_view text)
    {
        if (!m_inWord)
            m_wordLine = m_line;
        m_inWord = true;
        m_word += text;
    }

    // Asks m_inWord and not whether m_word is empty, because a quoted empty argument is a word
    // too. Without an open word nothing happens, so a run of blanks costs nothing.
    void endWord()
    {
        if (!m_inWord)
            return;
        if (m_dropWord) {
            // The file of a redirection: the shell's business, not curl's.
            m_dropWord = false;
            // A redirection's target is thrown away here, after it was read by the usual rules, so
            // a quoted file name with blanks goes as one word.
            m_word.clear();
            m_inWord = false;
            return;
        }
        if (m_command.words.empty())
            m_command.line = m_wordLine;
        m_command.words.push_back({std::move(m_word), m_wordLine});
        // A moved-from string has an unspecified content. It is cleared so that the next word
        // starts empty.
        m_word.clear();
        m_inWord = false;
    }

    // Closes the open word first, so that it still belongs to this command. A command without
    // words, such as a blank line, is not stored.
    void endCommand()
    {
        endWord();
        if (!m_command.words.empty())
            m_tokens.commands.push_back(std::move(m_command));
        m_command = {};
        // A redirection whose target is missing at the line's end must not swallow the first word
        // of the next command.
        m_dropWord = false;
    }

    // "> file", "2>&1", "< file": the operator and its target are no words of the command.
    void redirection()
    {
        // With "2>&1" the open word is "2", which is all digits and so a file descriptor, not an
        // argument. With "out2>log" the word holds letters and is kept. In "2 >log" the blank has
        // already closed the word, so "2" stays an argument.
        if (m_inWord && !m_word.empty() && m_word.find_first_not_of("0123456789") == std::string::npos) {
            m_word.clear();  // the descriptor of "2>"
            m_inWord = false;
        }
        endWord();
        ++m_at;
        // Takes the rest of operators such as ">>", ">&" and ">|". The "&" of "2>&1" has to be
        // consumed here, since run() would read it as the end of the command.
        while (peek(0) == '>' || peek(0) == '&' || peek(0) == '|')
            ++m_at;
        m_dropWord = true;
    }

    // Keeps the first error and ignores later ones. It moves nothing: run() stops because the
    // error is set.
    void refuse(std::string message, std::size_t line)
    {
        if (!m_tokens.error)
            m_tokens.error = ImportError{std::move(message), line};
    }

    void escapeOutsideQuotes()
    {
        const char next = peek(1);
        if (next == '\n') {
            m_at += 2;
            ++m_line;
        } else if (next == '\r' && peek(2) == '\n') {
            m_at += 3;
            ++m_line;
        } else if (next == '\0' && m_at + 1 >= m_text.size()) {
            ++m_at;
        } else {
            // A real NUL in the text also lands here, because the test above asks for the position
            // as well as for the character.
            add(next);
            m_at += 2;
        }
    }

    // Nothing inside single quotes has a meaning but the closing quote, so the stretch is copied
    // in one piece, backslashes and "$" included.
    void singleQuoted()
    {
        const std::size_t start = m_line;
        const std::size_t close = m_text.find('\'', m_at + 1);
        if (close == std::string_view::npos)
            return refuse("The command has a single quote that is never closed.", start);
        const std::string_view inside = m_text.substr(m_at + 1, close - m_at - 1);
        // Added before m_line moves on, so that a word opening with this quote gets the line of
        // the quote and not that of its end.
        add(inside);
        m_line += static_cast<std::size_t>(std::count(inside.begin(), inside.end(), '\n'));
        m_at = close + 1;
    }

    // The start line is kept for the error, since by the time the end of the text shows the quote
    // is unclosed, m_line may be far below it.
    void doubleQuoted()
    {
        const std::size_t start = m_line;
        // Opens the word at the quote's own line, before any line end inside it is counted.
        add(std::string_view());
        ++m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return;
            }
            if (c == '\\') {
                const char next = peek(1);
                if (next == '\n') {
                    ++m_line;
                    m_at += 2;
                } else if (next == '$' || next == '`' || next == '"' || next == '\\') {
                    // In double quotes a backslash takes away the meaning of these four characters
                    // only. "\$5" becomes $5, whereas "a\n" keeps both the backslash and the n.
                    add(next);
                    m_at += 2;
                } else {
                    add(c);
                    ++m_at;
                }
            } else if (c == '$') {
                ++m_at;
                expansion();
            } else {
                if (c == '\n')
                    ++m_line;
                add(c);
                ++m_at;
            }
        }
        refuse("The command has a double quote that is never closed.", start);
    }

    // Reads $'...', where backslash escapes stand for characters, so one word can carry line ends
    // and control bytes.
    void ansiQuoted()
    {
        const std::size_t start = m_line;
        add(std::string_view());
        // Steps over the "$" and the opening quote.
        m_at += 2;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\'') {
                ++m_at;
                return;
            }
            if (c != '\\') {
                if (c == '\n')
                    ++m_line;
                add(c);
                ++m_at;
                continue;
            }
            const char e = peek(1);
            // Steps over the backslash and the character after it, so the cases below go on from
            // what follows. With a backslash as the last character m_at ends one past the text,
            // which the loop's condition and peek() both bear.
            m_at += 2;
            switch (e) {
                case 'n':
                    add('\n');
                    break;
                case 't':
                    add('\t');
                    break;
                case 'r':
                    add('\r');
                    break;
                case 'a':
                    add('\a');
                    break;
                case 'b':
                    add('\b');
                    break;
                case 'f':
                    add('\f');
                    break;
                case 'v':
                    add('\v');
                    break;
                case 'e':
                case 'E':
                    add('\x1b');
                    break;
                case 'x': {
                    int value = 0, digits = 0;
                    // At most two hex digits belong to the escape: \x41B gives 4 * 16 + 1 = 65, an
                    // "A", and then the letter B. A character of several bytes takes several
                    // escapes, as \xc3\xa9 for "é", so whether the bytes are UTF-8 can be judged
                    // only on the finished word.
                    while (digits < 2 && hexDigitValue(peek(0)) >= 0) {
                        value = value * 16 + hexDigitValue(peek(0));
                        ++m_at;
                        ++digits;
                    }
                    if (digits == 0)
                        add("\\x");
                    else
                        add(static_cast<char>(value));
                    break;
                }
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7': {
                    // The digit that chose the case is already consumed, so up to two more follow.
                    // \101 runs 1, then 1 * 8 + 0 = 8, then 8 * 8 + 1 = 65, an "A".
                    int value = e - '0', digits = 1;
                    while (digits < 3 && peek(0) >= '0' && peek(0) <= '7') {
                        value = value * 8 + (peek(0) - '0');
                        ++m_at;
                        ++digits;
                    }
                    // Three octal digits reach 511, more than a byte holds, so the low eight bits
                    // are kept: \777 gives 255.
                    add(static_cast<char>(value & 0xff));
                    break;
                }
                // The text ended behind the backslash. Nothing is added, and the loop ends in the
                // error below.
                case '\0':
                    break;
                default:
                    // \\ \' \" \? stand for the character; anything else keeps its backslash.
                    if (e != '\\' && e != '\'' && e != '"' && e != '?')
                        add('\\');
                    add(e);
            }
        }
        refuse("The command has a $'...' quote that is never closed.", start);
    }

    // After a "$": a variable's name (bare or in braces) becomes a reference to it.
    void expansion()
    {
        // A braced text that isVariableName() rejects, such as ${A:-b}, is not evaluated. The "$"
        // is added below and the brace and the rest follow as plain characters.
        if (peek(0) == '{') {
            const std::size_t close = m_text.find('}', m_at);
            if (close != std::string_view::npos) {
                const std::string_view name = m_text.substr(m_at + 1, close - m_at - 1);
                if (isVariableName(name)) {
                    reference(name);
                    m_at = close + 1;
                    return;
                }
            }
        } else if (isNameStart(peek(0))) {
            std::size_t end = m_at;
            while (end < m_text.size() && isNameChar(m_text[end]))
                ++end;
            const std::string_view name = m_text.substr(m_at, end - m_at);
            if (isVariableName(name)) {
                reference(name);
                m_at = end;
                return;
            }
        }
        // No name follows, as in "$5" or a "$" at the end of a word: the sign stays literal, and
        // m_at already stands on the character after it.
        add('$');
    }

    // Both spellings end up the same here, so $HOST/a and ${HOST}/a yield one text. The name is
    // recorded as well, for importCurl to pass on.
    void reference(std::string_view name)
    {
        add("${" + std::string(name) + "}");
        m_tokens.variables.insert(std::string(name));
    }

    // Drops the comment, but first looks for the announcement of a secret.
    void comment()
    {
        const std::size_t end = m_text.find('\n', m_at);
        const std::string_view line =
            m_text.substr(m_at, end == std::string_view::npos ? std::string_view::npos : end - m_at);
        // "# Set TOKEN to the bearer token first: ..." names a variable that holds a secret.
        constexpr std::string_view kSet = "# Set ";
        if (line.starts_with(kSet)) {
            std::size_t n = kSet.size();
            while (n < line.size() && isNameChar(line[n]))
                ++n;
            const std::string_view name = line.substr(kSet.size(), n - kSet.size());
            // The name must be followed by " to " directly, so that an ordinary remark beginning
            // with "# Set " does not turn its next word into a secret.
            if (isVariableName(name) && line.substr(n).starts_with(" to "))
                m_tokens.announcedSecrets.insert(std::string(name));
        }
        // Stops on the line end and not behind it: run() must still see it to end the command and
        // count the line.
        m_at = end == std::string_view::npos ? m_text.size() : end;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    // Every place that steps over a line end has to raise this itself, since the quotes and the
    // line continuation consume theirs without returning to run().
    std::size_t m_line = 1;
    std::size_t m_wordLine = 1;
    std::string m_word;
    // Kept apart from m_word, which can be empty while a word is open.
    bool m_inWord = false;
    // Set by a redirection until its target has been read: the next word to end is discarded.
    bool m_dropWord = false;
    ShellCommand m_command;
    Tokens m_tokens;
};

// ---- curl's options

enum class Opt {
    // Names an effect and not a spelling, so several options of the table can share one value, as
    // --data and --data-ascii do.
    Request,
    Header,
    Data,
    DataRaw,
    DataBinary,
    DataUrlencode,
    Json,
    Get,
    Form,
    FormString,
    User,
    UserAgent,
    Cookie,
    Referer,
    Url,
    Head,
    OAuth2Bearer,
    MaxRedirs,
    Insecure,
    // Options that change nothing the request carries (output, progress, following redirects,
    // which a run always does, decoding, which it always does).
    Quiet,
    // The argument is of no interest but has to be consumed. Otherwise the file of "-o out.json"
    // would be read as an address.
    QuietWithArgument,
    // Options whose effect the model has no place for: left out with a note.
    LeftOut,
    // As above, but the note shows the argument together with the option.
    LeftOutWithArgument,
};

struct CurlOption {
    std::string_view longName;
    // 0 where the option has a long name only.
    char shortName;
    Opt opt;
};

// Searched from the front by both lookups, so neither a long name nor a letter may stand here
// twice. The chosen Opt also decides whether read() takes the next word as a value: a wrong class
// would either swallow an address or mistake a value for one.
constexpr CurlOption kOptions[] = {
    {"request", 'X', Opt::Request},
    {"header", 'H', Opt::Header},
    {"data", 'd', Opt::Data},
    {"data-ascii", 0, Opt::Data},
    {"data-raw", 0, Opt::DataRaw},
    {"data-binary", 0, Opt::DataBinary},
    {"data-urlencode", 0, Opt::DataUrlencode},
    {"json", 0, Opt::Json},
    {"get", 'G', Opt::Get},
    {"form", 'F', Opt::Form},
    {"form-string", 0, Opt::FormString},
    {"user", 'u', Opt::User},
    {"user-agent", 'A', Opt::UserAgent},
    {"cookie", 'b', Opt::Cookie},
    {"referer", 'e', Opt::Referer},
    {"url", 0, Opt::Url},
    {"head", 'I', Opt::Head},
    {"oauth2-bearer", 0, Opt::OAuth2Bearer},
    {"max-redirs", 0, Opt::MaxRedirs},
    {"insecure", 'k', Opt::Insecure},
    {"compressed", 0, Opt::Quiet},
    {"location", 'L', Opt::Quiet},
    {"location-trusted", 0, Opt::Quiet},
    {"silent", 's', Opt::Quiet},
    {"show-error", 'S', Opt::Quiet},
    {"verbose", 'v', Opt::Quiet},
    {"include", 'i', Opt::Quiet},
    {"globoff", 'g', Opt::Quiet},
    {"fail", 'f', Opt::Quiet},
    {"fail-with-body", 0, Opt::Quiet},
    {"no-buffer", 'N', Opt::Quiet},
    {"progress-bar", '#', Opt::Quiet},
    {"basic", 0, Opt::Quiet},
    {"http1.1", 0, Opt::Quiet},
    {"proto", 0, Opt::QuietWithArgument},
    {"proto-redir", 0, Opt::QuietWithArgument},
    {"output", 'o', Opt::QuietWithArgument},
    {"write-out", 'w', Opt::QuietWithArgument},
    {"stderr", 0, Opt::QuietWithArgument},
    {"trace-ascii", 0, Opt::QuietWithArgument},
    {"max-time", 'm', Opt::LeftOutWithArgument},
    {"connect-timeout", 0, Opt::LeftOutWithArgument},
    {"retry", 0, Opt::LeftOutWithArgument},
    {"cacert", 0, Opt::LeftOutWithArgument},
    {"capath", 0, Opt::LeftOutWithArgument},
    {"cert", 'E', Opt::LeftOutWithArgument},
    {"key", 0, Opt::LeftOutWithArgument},
    {"proxy", 'x', Opt::LeftOutWithArgument},
    {"resolve", 0, Opt::LeftOutWithArgument},
    {"connect-to", 0, Opt::LeftOutWithArgument},
    {"upload-file", 'T', Opt::LeftOutWithArgument},
    {"cookie-jar", 'c', Opt::LeftOutWithArgument},
    {"range", 'r', Opt::LeftOutWithArgument},
    {"limit-rate", 0, Opt::LeftOutWithArgument},
    {"interface", 0, Opt::LeftOutWithArgument},
    {"config", 'K', Opt::LeftOutWithArgument},
    {"netrc", 'n', Opt::LeftOut},
    {"digest", 0, Opt::LeftOut},
    {"ntlm", 0, Opt::LeftOut},
    {"negotiate", 0, Opt::LeftOut},
    {"http1.0", '0', Opt::LeftOut},
    {"http2", 0, Opt::LeftOut},
    {"ipv4", '4', Opt::LeftOut},
    {"ipv6", '6', Opt::LeftOut},
};

// Lists the options without an argument, and the rest take one. A new Opt that takes none has to
// be added here, or read() would consume the word after it.
bool takesArgument(Opt opt)
{
    switch (opt) {
        case Opt::Get:
        case Opt::Head:
        case Opt::Insecure:
        case Opt::Quiet:
        case Opt::LeftOut:
            return false;
        default:
            return true;
    }
}

// Matches the full name, so a shortened spelling counts as unknown and is noted. The pointer leads
// into the constant table and stays valid.
const CurlOption* longOption(std::string_view name)
{
    for (const auto& known : kOptions)
        if (known.longName == name)
            return &known;
    return nullptr;
}

const CurlOption* shortOption(char c)
{
    for (const auto& known : kOptions)
        if (known.shortName == c)
            return &known;
    return nullptr;
}

// The length is compared first, so a text shorter than the prefix fails without a further look.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameHeaderName(text.substr(0, prefix.size()), prefix);
}

// Returns a view into the caller's text, which has to live as long as the result is used. The same
// holds for trimmed().
std::string_view leadingBlanksOff(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// curl's --data-urlencode: "content", "=content", "name=content"; "@file" and "name@file" read a
// file, which an import never does.
std::optional<std::string> urlencodedData(std::string_view value)
{
    // An "@" means a file only when no "=" stands before it. "mail@list" has none and gives
    // nullopt, while in "to=a@b" the "=" at 2 precedes the "@" at 4, so it is a value.
    const std::size_t eq = value.find('=');
    const std::size_t at = value.find('@');
    if (at != std::string_view::npos && (eq == std::string_view::npos || at < eq))
        return std::nullopt;
    if (eq == std::string_view::npos)
        return percentEncodeFormComponent(value);
    if (eq == 0)
        return percentEncodeFormComponent(value.substr(1));
    // The name goes through as written and only the content is encoded. The caller passes the name
    // already encoded, as curl expects it.
    return std::string(value.substr(0, eq)) + "=" + percentEncodeFormComponent(value.substr(eq + 1));
}

// One part of a multipart form. With isFile set, value holds the file's path and not its content.
struct FormPart {
    std::string name;
    std::string value;
    bool isFile = false;
};

// What one curl command asks for, gathered from its options.
struct CurlRequest {
    std::size_t line = 1;
    // Unset while no -X was given, so that buildApi can choose the method from the rest. A
    // repeated -X replaces the earlier one.
    std::optional<std::string> method;
    bool head = false;
    bool get = false;
    // The words that are no options as well as the --url values, in order. The value of an unknown
    // option can be among them, so buildApi has to choose.
    std::vector<std::string> addresses;
    std::vector<std::pair<std::string, std::string>> headers;
    // One entry for each data option, in order and not yet joined.
    std::vector<std::string> data;
    // Marks --json, which also implies a content type and an Accept header. buildApi adds those
    // once it knows which headers the command sets itself.
    bool json = false;
    std::vector<FormPart> form;
    // A body was asked for (data or a form), though all of it may be left out: curl posts it all
    // the same.
    bool bodyGiven = false;
    std::optional<std::string> user;
    std::optional<std::string> bearer;
    std::vector<std::string> leftOut;
};

// Sorts the words of one command into a CurlRequest. It holds references to the command and the
// list of notes, and read() moves the result out, so it is made for a single use.
class CommandReader {
public:
    CommandReader(const ShellCommand& command, std::vector<std::string>& leftOut)
        : m_command(command), m_leftOut(leftOut)
    {
        m_request.line = command.line;
    }

    // Starts behind the program's name. The loop's index is shared with the lambda below, which is
    // how an option's value is skipped as a word of its own.
    CurlRequest read()
    {
        const auto& words = m_command.words;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i].text;
            auto argument = [&](std::string_view option) -> std::optional<std::string> {
                // Takes the next word whatever it looks like, so in "-d -5" the value is "-5".
                // With no word left the option is dropped with a note and nothing is applied.
                if (i + 1 < words.size())
                    return words[++i].text;
                note(format("%@ has no value: it is left out.", option));
                return std::nullopt;
            };
            if (word.starts_with("--") && word.size() > 2) {
                std::string name = word.substr(2);
                std::optional<std::string> attached;
                // The whole word is looked up first, and it is split at a "=" only when that
                // fails. "--request=PUT" becomes the name "request" with the attached value "PUT".
                const CurlOption* known = longOption(name);
                if (!known) {
                    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
                        known = longOption(std::string_view(name).substr(0, eq));
                        if (known && takesArgument(known->opt)) {
                            attached = name.substr(eq + 1);
                            name.resize(eq);
                        } else {
                            // An option without an argument cannot carry "=value", so "--get=1" is
                            // treated as unknown.
                            known = nullptr;
                        }
                    }
                }
                if (!known) {
                    note(format("The option %@ is left out.", word));
                    continue;
                }
                if (!takesArgument(known->opt)) {
                    apply(*known, "--" + name, {});
                    continue;
                }
                std::optional<std::string> value = attached ? attached : argument(word);
                if (value)
                    apply(*known, "--" + name, *value);
            } else if (word.size() > 1 && word[0] == '-' && word != "--") {
                // Letters can share one dash. In "-sSd x=1" the s and S are applied, and the d,
                // being last, takes the next word. In "-XPOST" the X takes the rest of the word,
                // "POST".
                for (std::size_t k = 1; k < word.size(); ++k) {
                    const char letter = word[k];
                    const CurlOption* known = shortOption(letter);
                    const std::string shown = std::string("-") + letter;
                    if (!known) {
                        note(format("The option %@ is left out.", shown));
                        // An unknown letter costs a note and the remaining letters are still read.
                        continue;
                    }
                    if (!takesArgument(known->opt)) {
                        apply(*known, shown, {});
                        continue;
                    }
                    std::optional<std::string> value;
                    if (k + 1 < word.size())
                        value = word.substr(k + 1);
                    else
                        value = argument(shown);
                    if (value)
                        apply(*known, shown, *value);
                    // The rest of the word was the value, or there was none: no further letters
                    // are left to read.
                    break;
                }
            } else {
                // A lone "-" comes here too, as it has no letter to look up.
                m_request.addresses.push_back(word);
            }
        }
        return std::move(m_request);
    }

private:
    void note(std::string text)
    {
        m_leftOut.push_back(format("line %ld: %@", static_cast<long>(m_request.line), text));
    }

    // Carries out one option. Single values such as the method or the user are overwritten by a
    // later option, while headers, data, parts and addresses pile up in order. The text in shown
    // is the spelling used, so a note repeats what the command says.
    void apply(const CurlOption& known, const std::string& shown, const std::string& value)
    {
        CurlRequest& r = m_request;
        switch (known.opt) {
            case Opt::Request:
                r.method = value;
                break;
            case Opt::Header: {
                const std::size_t colon = value.find(':');
                if (colon == std::string::npos) {
                    // "Name;" sends the header empty, which an Api's header cannot do.
                    note(format("The header %@ is left out: an Api's header has a value.", value));
                    break;
                }
                // curl sends the value from its first non-blank on, trailing blanks and all.
                r.headers.emplace_back(std::string(trimmed(std::string_view(value).substr(0, colon))),
                                       std::string(leadingBlanksOff(std::string_view(value).substr(colon + 1))));
                break;
            }
            case Opt::Data:
            case Opt::DataBinary:
                // Set before the test for a file, so that data left out here still make the
                // request a POST later.
                r.bodyGiven = true;
                if (value.starts_with("@")) {
                    note(format("%@ %@ reads a file: the data are left out.", shown, value));
                    break;
                }
                r.data.push_back(value);
                break;
            case Opt::DataRaw:
                r.bodyGiven = true;
                // --data-raw gives a leading "@" no meaning, so no file is suspected.
                r.data.push_back(value);
                break;
            case Opt::DataUrlencode:
                r.bodyGiven = true;
                if (auto encoded = urlencodedData(value))
                    r.data.push_back(*encoded);
                else
                    note(format("%@ %@ reads a file: the data are left out.", shown, value));
                break;
            case Opt::Json:
                r.bodyGiven = true;
                r.json = true;
                if (value.starts_with("@")) {
                    note(format("%@ %@ reads a file: the data are left out.", shown, value));
                    break;
                }
                r.data.push_back(value);
                break;
            case Opt::Get:
                r.get = true;
                break;
            case Opt::Form:
            case Opt::FormString:
                r.bodyGiven = true;
                formPart(known.opt == Opt::FormString, shown, value);
                break;
            case Opt::User:
                r.user = value;
                break;
            case Opt::UserAgent:
                r.headers.emplace_back("User-Agent", std::string(leadingBlanksOff(value)));
                break;
            case Opt::Cookie:
                // A cookie has the form name=value. An argument without "=" names a file.
                if (value.find('=') == std::string::npos) {
                    note(format("%@ %@ reads cookies from a file: they are left out.", shown, value));
                    break;
                }
                r.headers.emplace_back("Cookie", value);
                break;
            case Opt::Referer:
                // ";auto" asks curl to follow with the Referer; the address is what is sent.
                r.headers.emplace_back("Referer", std::string(leadingBlanksOff(value.substr(0, value.find(";auto")))));
                break;
            case Opt::Url:
                r.addresses.push_back(value);
                break;
            case Opt::Head:
                r.head = true;
                break;
            case Opt::OAuth2Bearer:
                r.bearer = value;
                break;
            case Opt::MaxRedirs:
                // A limit equal to the client's own changes nothing and passes without a note.
                if (value != std::to_string(HttpClient::kMaxRedirects))
                    note(format("%@ %@ is left out: a run follows up to %ld redirects.", shown, value,
                                static_cast<long>(HttpClient::kMaxRedirects)));
                break;
            case Opt::Insecure:
                note(format("%@ is left out: a run always checks the server's certificate.", shown));
                break;
            case Opt::Quiet:
            case Opt::QuietWithArgument:
                break;
            case Opt::LeftOut:
                note(format("The option %@ is left out.", shown));
                break;
            case Opt::LeftOutWithArgument:
                note(format("The option %@ %@ is left out.", shown, value));
                break;
        }
    }

    // "name=value", "name=@file;type=...;filename=...", "name=<file"; --form-string takes the value
    // as it is.
    void formPart(bool isString, const std::string& shown, const std::string& value)
    {
        const std::size_t eq = value.find('=');
        // A part needs a name, so "=x" is left out just like a text without "=".
        if (eq == std::string::npos || eq == 0) {
            note(format("%@ %@ is no name=value part: it is left out.", shown, value));
            return;
        }
        FormPart part{value.substr(0, eq), value.substr(eq + 1), false};
        if (isString) {
            m_request.form.push_back(std::move(part));
            return;
        }
        if (part.value.starts_with("<")) {
            note(format("%@ %@ reads a file into a value: the part is left out.", shown, value));
            return;
        }
        // The attributes after ";": a file's type and name, a value's type.
        std::string attributes;
        // Splits a file part into path and attributes. For doc=@a.txt;type=text/x the path is
        // "a.txt" and the attributes are ";type=text/x".
        if (part.value.starts_with("@")) {
            part.isFile = true;
            std::string path;
            std::string_view rest = std::string_view(part.value).substr(1);
            if (rest.starts_with("\"")) {
                std::size_t k = 1;
                // A quoted path may hold ";" and escaped characters: a backslash is skipped and
                // the character behind it taken as it is, so \" does not end the path.
                for (; k < rest.size() && rest[k] != '"'; ++k) {
                    if (rest[k] == '\\' && k + 1 < rest.size())
                        ++k;
                    path += rest[k];
                }
                // k stands on the closing quote, and one more takes it off as well. If the quote
                // is missing, k equals the size, and the minimum keeps remove_prefix within the
                // text.
                rest.remove_prefix(std::min(rest.size(), k + 1));
            } else {
                const std::size_t semi = rest.find(';');
                path = std::string(rest.substr(0, semi));
                rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi);
            }
            attributes = std::string(rest);
            part.value = path;
            const std::string fileName = std::filesystem::path(path).filename().string();
            // The client names the part after the file and guesses its type from the name: other
            // attributes cannot be kept.
            std::string quoted;
            // Writes the file's name as it would stand inside quotes, so that the attribute can be
            // compared as text.
            for (char c : fileName) {
                if (c == '"' || c == '\\')
                    quoted += '\\';
                quoted += c;
            }
            // Takes out the attributes that say what a run sends anyway: the file's own name,
            // quoted or bare, and the type guessed from it. What is left afterwards goes into the
            // note.
            for (const std::string& expected : {";filename=\"" + quoted + "\"", ";filename=" + fileName,
                                                ";type=" + std::string(guessContentType(fileName))})
                if (const std::size_t at = attributes.find(expected); at != std::string::npos)
                    attributes.erase(at, expected.size());
        } else if (const std::size_t semi = part.value.find(';');
                   semi != std::string::npos && part.value.find("type=", semi) != std::string::npos) {
            // A ";" splits a plain value only if "type=" comes after it. From "hi;type=text/plain"
            // the value "hi" remains, while "a;b" stays whole.
            attributes = part.value.substr(semi);
            part.value.resize(semi);
        }
        if (!attributes.empty())
            note(format("The form part %@ keeps its value, but %@ is left out.", part.name, attributes));
        m_request.form.push_back(std::move(part));
    }

    const ShellCommand& m_command;
    std::vector<std::string>& m_leftOut;
    CurlRequest m_request;
};

// ---- From a command to an Api

bool isFormType(std::string_view type)
{
    // Compares the beginning only, so a type with parameters such as "; charset=utf-8" still
    // counts as a form.
    return startsWithNoCase(type, "application/x-www-form-urlencoded");
}

// "post" becomes "POST", but a method that is unknown even in capitals is returned exactly as
// written, since its spelling may matter to the server.
std::string upperMethod(const std::string& method)
{
    std::string upper = method;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return requestMethodFromText(upper) == RequestMethod::Unknown ? method : upper;
}

// An Api holds text: a run escapes a "%" it holds, where the command sent the byte.
constexpr std::string_view kKeptEscapesNote =
    "Escapes that decode to bytes which are no UTF-8 text are kept as written: a run sends them as those characters.";

// Writes one request into a new Api. The steps depend on each other: the headers yield the content
// type and the authentication, the type decides how the body is kept, and the body decides whether
// the method must be named. Strings are moved out of r, so the request is used up afterwards.
void buildApi(ProjectBuilder& builder, CurlRequest& r, ImportedVariables& variables, std::vector<std::string>& leftOut)
{
    auto note = [&](const std::string& text) {
        leftOut.push_back(format("line %ld: %@", static_cast<long>(r.line), text));
    };
    // The address: --url or the first word that is one (a value of an unknown option may stand
    // before it).
    std::string address;
    for (const auto& candidate : r.addresses)
        if (address.empty() && candidate.find("://") != std::string::npos)
            address = candidate;
    for (const auto& candidate : r.addresses)
        if (address.empty())
            address = candidate;
    // Compares by text, so the same address given twice causes no note.
    for (const auto& other : r.addresses)
        if (other != address && !other.empty())
            note(format("The command's other address %@ is left out: an Api has one.", other));
    SplitAddress split = splitAddress(address);
    if (split.keptEscapes)
        note(std::string(kKeptEscapesNote));
    // A user in the address is treated as if --user had named it. The option wins when both are
    // there.
    if (!split.userInfo.empty()) {
        if (!r.user)
            r.user = split.userInfo;
        else
            note("The user in the address is left out: --user names another.");
    }
    auto api = builder.addApi(apiNameForPath(split.path, split.host), split);
    QEParamGroup& group = *api->selectedParamGroup();

    // Headers: those the body, the authentication or the client say anyway are taken out.
    std::optional<std::string> contentType;
    // Collects what stays a header. They are added to the Api at the very end, because the steps
    // between may still append to the list.
    std::vector<std::pair<std::string, std::string>> headers;
    for (auto& [name, value] : r.headers) {
        // Held back because it belongs to the body. The last one counts, and an empty value is
        // kept apart from none: "Content-Type:" says that no type shall be sent.
        if (sameHeaderName(name, "Content-Type")) {
            contentType = value;
            continue;
        }
        // Credentials go into the authentication fields, where their secret passes through the
        // variables. If an option already named a user or a token, the header stays a header.
        if (sameHeaderName(name, "Authorization") && !r.bearer && !r.user) {
            if (startsWithNoCase(value, "Bearer ")) {
                r.bearer = std::string(trimmed(std::string_view(value).substr(7)));
                continue;
            }
            if (startsWithNoCase(value, "Basic ")) {
                // The part after "Basic " is user:password in Base64: "dTpw" gives "u:p". A value
                // that does not decode, or decodes to a text without a colon, is kept as an
                // ordinary header.
                if (auto decoded = base64Decode(trimmed(std::string_view(value).substr(6)));
                    decoded && decoded->find(':') != std::string::npos) {
                    r.user = *decoded;
                    continue;
                }
            }
        }
        if (value.empty()) {
            // "Name:" takes one of curl's own headers away; the client sends its own.
            if (!sameHeaderName(name, "Expect") && !sameHeaderName(name, "Accept") &&
                !sameHeaderName(name, "User-Agent"))
                note(format("The empty header %@ is left out.", name));
            continue;
        }
        if ((sameHeaderName(name, "User-Agent") && value == HttpClient::kUserAgent) ||
            (sameHeaderName(name, "Accept-Encoding") && value == HttpClient::kAcceptEncoding))
            continue;  // what a run sends anyway
        headers.emplace_back(std::move(name), std::move(value));
    }
    // --json fills in the two headers only where the command did not give them itself.
    if (r.json) {
        if (!contentType)
            contentType = std::string(kJsonContentType);
        const bool hasAccept = std::any_of(headers.begin(), headers.end(),
                                           [](const auto& h) { return sameHeaderName(h.first, "Accept"); });
        if (!hasAccept)
            headers.emplace_back("Accept", std::string(kJsonContentType));
    }

    // The body.
    bool hasBody = false;
    // True where a run with the method left on Automatic already sends a POST. Where it is false
    // although a body was given, the method has to be written out below.
    bool automaticPosts = false;
    if (!r.form.empty()) {
        if (!r.data.empty())
            note("The command has both form parts and data: the data are left out.");
        // Repeated keys are allowed in a form, but the parameters need names of their own: the
        // name is claimed, while the key stays the one sent.
        UniqueNames names;
        bool anyFile = false;
        for (const auto& part : r.form) {
            if (part.isFile) {
                auto param = QEParam::makeUnnamed(true);
                param->setName(names.claim(part.name));
                param->setParamKey(part.name);
                param->setParamType("File");
                // For a file the path goes here and the value stays empty.
                param->setFilename(part.value);
                param->setParamValue("");
                param->setParentGroup(&group);
                group.appendParam(param, true);
                anyFile = true;
            } else {
                addParam(group, part.name, part.value, true, names);
            }
        }
        if (!anyFile)
            note("The form has no file: a run sends it URL-encoded, not as multipart/form-data.");
        hasBody = true;
        automaticPosts = true;
    } else if (!r.data.empty()) {
        std::string joined;
        // Pieces are joined with "&": -d a=1 -d b=2 gives "a=1&b=2".
        for (const auto& piece : r.data)
            joined += (joined.empty() ? "" : "&") + piece;
        if (r.get) {
            // -G: the data go into the query.
            UniqueNames names;
            // Starts as true if the address already brought this note, so that it appears once for
            // a command.
            bool keptNoted = split.keptEscapes;
            // The parameters already in the group keep their names. They are registered first, so
            // that a name from the data does not collide with one of them.
            for (const auto& p : group.getParams())
                names.take(p->name());
            for (std::string_view rest = joined; !rest.empty();) {
                const std::size_t amp = rest.find('&');
                const std::string_view piece = rest.substr(0, amp);
                const std::size_t eq = piece.find('=');
                bool kept = false;
                // Empty pieces, as between the signs of "a&&b", are skipped. A piece without "="
                // becomes a parameter with an empty value, because substr(0, npos) takes the whole
                // piece as its key.
                if (!piece.empty())
                    addParam(
                        group, percentDecode(piece.substr(0, eq), true, &kept),
                        eq == std::string_view::npos ? std::string() : percentDecode(piece.substr(eq + 1), true, &kept),
                        false, names);
                if (kept && !keptNoted) {
                    keptNoted = true;
                    note(std::string(kKeptEscapesNote));
                }
                if (amp == std::string_view::npos)
                    break;
                rest.remove_prefix(amp + 1);
            }
        } else {
            hasBody = true;
            // checkJsonText() answers with something only for a faulty text, hence the negation.
            // The empty text is excluded first.
            const bool parsesAsJson = !joined.empty() && !checkJsonText(joined);
            const std::optional<std::vector<std::pair<std::string, std::string>>> pairs = formPairs(joined);
            // A type the command names decides alone. Without one, data that parse as JSON are
            // kept as raw JSON, and other data are tried as a form.
            const bool formType = contentType ? isFormType(*contentType) : !parsesAsJson;
            if (formType && pairs && !pairs->empty()) {
                UniqueNames names;
                // Each pair becomes a parameter that can be edited. If the data cannot be split
                // into pairs, the text is kept raw further down.
                for (const auto& [key, value] : *pairs)
                    addParam(group, key, value, true, names);
                automaticPosts = true;
                if (contentType && !startsWithNoCase(*contentType, std::string(kFormUrlEncodedContentType)) &&
                    !sameHeaderName(*contentType, "application/x-www-form-urlencoded"))
                    note(format("The form's type %@ is left out: a run sends its own.", *contentType));
            } else if (joined.empty() && (!contentType || isFormType(*contentType))) {
                // An empty form, as curl sends -d ''.
            } else if (joined.empty() && contentType && contentType->empty()) {
                // The command took the type away and sends no data, so there is no body to
                // describe. The method still becomes POST, as automaticPosts stays false.
                group.assignValue("bodyKind", "none");
            } else {
                // Keeps the text as it was given. Without a type from the command, it is JSON
                // where the text parses as such, and otherwise the form type, which curl sends
                // with -d.
                group.assignValue("bodyKind", "raw");
                group.assignValue(
                    "bodyContentType",
                    contentType ? *contentType
                                : std::string(parsesAsJson ? kJsonContentType : "application/x-www-form-urlencoded"));
                group.setBodyText(SharedText(joined));
                automaticPosts = true;
            }
        }
    }
    // Without a body the type stays a header of the Api; it goes with the body left out.
    if (contentType && !hasBody && !r.bodyGiven && !contentType->empty())
        headers.emplace_back("Content-Type", *contentType);

    // The method: Automatic where it sends the same.
    std::string method;
    // In order of weight: -X, then -I, then a body that Automatic would not post. That last case
    // is an empty form, or a body whose data were all left out; with -G the data moved into the
    // query, so no POST follows.
    if (r.method)
        method = upperMethod(*r.method);
    else if (r.head)
        method = "HEAD";
    else if ((hasBody && !automaticPosts) || (r.bodyGiven && !hasBody && !r.get))
        method = "POST";
    if (r.method && requestMethodFromText(method) == RequestMethod::Unknown)
        note(format("The method %@ is kept, but a run refuses it.", method));
    // An empty method means Automatic, which is what stays when nothing is assigned.
    if (!method.empty())
        api->assignValue("requestMethod", method);

    // The authentication.
    if (r.bearer) {
        // A bearer token takes precedence over a user when the command gives both.
        api->assignValue("authType", "bearer");
        api->assignValue("authToken", variables.secret(*r.bearer, kTokenVariable));
    } else if (r.user) {
        // The first colon separates the two, so a password may contain more: "u:a:b" is the user
        // "u" with the password "a:b". Without a colon, substr(0, npos) keeps the whole text as
        // the user.
        const std::size_t colon = r.user->find(':');
        api->assignValue("authType", "basic");
        api->assignValue("authUser", r.user->substr(0, colon));
        if (colon == std::string::npos) {
            note("The command asks for the password: it is the variable PASSWORD.");
            api->assignValue("authPassword",
                             variables.secret("${" + std::string(kPasswordVariable) + "}", kPasswordVariable));
        } else {
            api->assignValue("authPassword", variables.secret(r.user->substr(colon + 1), kPasswordVariable));
        }
    }
    for (auto& [name, value] : headers)
        addHeader(*api, std::move(name), std::move(value));
}

// Prefers the source file's name without folder and extension, "login" for "dir/login.sh", then
// the host, then a fixed word. A source called "-" names no file and is passed over.
std::string projectNameFor(const ImportOptions& options, const std::string& host)
{
    if (!options.sourceName.empty() && options.sourceName != "-") {
        const std::string stem = std::filesystem::path(options.sourceName).stem().string();
        if (!stem.empty())
            return stem;
    }
    return host.empty() ? std::string("Imported") : host;
}

}  // namespace

// The entry point. It checks the bytes, tokenizes, reads every curl command and only then builds,
// so that a refusal never leaves a half-built project behind.
ImportResult importCurl(std::string_view text, const ImportOptions& options)
{
    // A workspace holds UTF-8 only.
    if (const std::size_t valid = validUtf8Length(text); valid < text.size())
        return ImportResult::refused("The command is not UTF-8 text.",
                                     1 + static_cast<std::size_t>(std::count(
                                             text.begin(), text.begin() + static_cast<std::ptrdiff_t>(valid), '\n')));
    // The text itself passed the UTF-8 check, but \x and octal escapes can produce any byte. The
    // finished words are therefore checked again below.
    Tokens tokens = Tokenizer(text).run();
    if (tokens.error)
        return ImportResult{std::nullopt, tokens.error};
    for (const auto& command : tokens.commands)
        for (const auto& word : command.words)
            if (!isValidUtf8(word.text))
                return ImportResult::refused("An escape of the command makes text that is not UTF-8.", word.line);
    ImportOutcome outcome;
    std::vector<CurlRequest> requests;
    for (const auto& command : tokens.commands) {
        const std::string& program = command.words.front().text;
        // Accepts a path such as /usr/bin/curl but not a name that merely ends in "curl". In "curl
        // ... | jq ." the second command is jq: it is noted, and the curl before it is still
        // imported.
        if (program != "curl" && !program.ends_with("/curl")) {
            outcome.leftOut.push_back(format("line %ld: The command %@ is not curl: it is left out.",
                                             static_cast<long>(command.line), program));
            continue;
        }
        // The notes go straight into the outcome's list, so they keep the order of the commands.
        requests.push_back(CommandReader(command, outcome.leftOut).read());
        const auto& addresses = requests.back().addresses;
        // A --url with an empty value or a quoted empty word is in the list but is no address, so
        // a list of nothing but those is refused too.
        if (addresses.empty() ||
            std::all_of(addresses.begin(), addresses.end(), [](const auto& a) { return a.empty(); }))
            return ImportResult::refused("The curl command has no address.", command.line);
    }
    if (requests.empty())
        return ImportResult::refused("The text holds no curl command.", tokens.commands.empty() ? 0 : 1);

    const SplitAddress first = splitAddress(requests.front().addresses.front());
    ProjectBuilder builder(projectNameFor(options, first.host));
    // The announced names come from the comment lines. The variables in use are registered next,
    // before buildApi hands over its first secret.
    ImportedVariables variables(tokens.announcedSecrets);
    variables.used(tokens.variables);
    for (auto& request : requests)
        buildApi(builder, request, variables, outcome.leftOut);
    // Asked for after the last Api, when the secrets of all requests are known. It may add notes
    // of its own, and without an environment the project goes on as it is.
    if (auto environment = variables.environment(outcome.leftOut)) {
        builder.project().appendEnvironment(environment);
        builder.project().selectEnvironment(environment);
    }
    outcome.projects.push_back(builder.finish());
    return ImportResult::made(std::move(outcome));
}

}  // namespace vantor
