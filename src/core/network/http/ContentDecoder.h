#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantor {

// Undoes the content coding of a response body (gzip, x-gzip, deflate) in steps of bounded
// output, so that a highly compressed body is decoded a few megabytes at a time instead of all
// at once inside one network callback. "deflate" is read as zlib data, or as raw deflate data
// when a server sends that instead; a gzip body of several members is read to its end. Bytes
// after the end of the compressed data are ignored.
class ContentDecoder final {
public:
    enum class Step {
        Done,     // all bytes given so far are decoded (more may follow)
        More,     // the output budget ran out before the input
        Corrupt,  // the data is not valid in its coding
        Refused,  // the receiver refused an output piece
    };
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // A decoder for a Content-Encoding value; nothing for "identity", no value, or a coding it
    // does not know (such a body is kept as it came).
    static std::unique_ptr<ContentDecoder> forEncoding(std::string_view contentEncoding);

    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    void add(const char* data, std::size_t size);
    // Input bytes not decoded yet.
    std::size_t pending() const { return m_input.size() - m_offset; }
    // Whether decode() has anything to do: input left, or output the last share had no room for.
    bool hasWork() const { return !m_ended && (m_betweenMembers ? pending() >= 2 : (pending() > 0 || m_outputHeld)); }
    // Decodes until `budget` output bytes were handed to `sink` or the input is used up.
    Step decode(std::uint64_t budget, const Sink& sink);

private:
    explicit ContentDecoder(bool deflate);
    bool start(int windowBits);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_deflate;
    bool m_triedRaw = false;
    bool m_ended = false;
    bool m_producedAny = false;
    bool m_outputHeld = false;
    bool m_betweenMembers =
        false;  // a gzip member ended; another may follow  // the last call filled its output: the stream may hold more
    std::string m_input;
    std::size_t m_offset = 0;
};

// A whole body decoded in one go (for tests and tools): nothing when the data is corrupt.
std::unique_ptr<std::string> decodeContent(std::string_view contentEncoding, std::string_view body);

}  // namespace vantor
