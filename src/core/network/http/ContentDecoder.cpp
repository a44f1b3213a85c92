/*
 * Decodes compressed response bodies piece by piece with zlib. add() appends received bytes to
 * m_input, and decode() inflates from m_offset onwards, handing output to the sink until the
 * budget or the input is used up. The state between calls lives in the zlib stream and a few
 * flags, so the two can alternate as data arrives. decodeContent runs the same steps once over a
 * whole body.
 */
#include "network/http/ContentDecoder.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vantor {

struct ContentDecoder::Stream {
    z_stream z{};
    // Set only when inflateInit2 succeeded, so that inflateEnd runs on an initialised stream
    // alone.
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool is(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool startsAGzipMember(std::string_view rest)
{
    return rest.size() >= 2 && static_cast<unsigned char>(rest[0]) == 0x1F &&
           static_cast<unsigned char>(rest[1]) == 0x8B;
}

}  // namespace

// The value must be a single coding: a list such as "gzip, br" matches no name here and gives
// null.
std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(std::string_view contentEncoding)
{
    const std::string_view coding = trimmed(contentEncoding);
    if (is(coding, "gzip") || is(coding, "x-gzip"))
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(false));
    if (is(coding, "deflate"))
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(true));
    return nullptr;
}

ContentDecoder::ContentDecoder(bool deflate) : m_stream(std::make_unique<Stream>()), m_deflate(deflate)
{
    // 15 window bits expect a zlib header, 15 + 16 a gzip header, and the -15 used in decode() no
    // header at all. If start() fails, open stays false and decode() answers Corrupt.
    start(deflate ? 15 : 15 + 16);
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::start(int windowBits)
{
    if (m_stream->open)
        inflateEnd(&m_stream->z);
    m_stream->z = z_stream{};
    m_stream->open = inflateInit2(&m_stream->z, windowBits) == Z_OK;
    return m_stream->open;
}

void ContentDecoder::add(const char* data, std::size_t size)
{
    if (m_ended)
        return;
    // Decoded input is dropped once it is more than half of what is kept (and never before the
    // first output, which the raw-deflate retry may need to read again).
    if (m_offset > 0 && m_offset >= m_input.size() / 2 && m_producedAny) {
        // With 1000 bytes held and 600 decoded, 400 stay. With only 400 decoded nothing is erased,
        // which avoids shifting a long remainder for a small gain.
        m_input.erase(0, m_offset);
        m_offset = 0;
    }
    m_input.append(data, size);
}

ContentDecoder::Step ContentDecoder::decode(std::uint64_t budget, const Sink& sink)
{
    if (!m_stream->open)
        return Step::Corrupt;
    char out[64 * 1024];
    z_stream& z = m_stream->z;
    while (hasWork()) {
        // hasWork() asks for two bytes in this state, so a lone trailing byte waits until add()
        // brings the next one.
        if (m_betweenMembers) {
            // Another member, or bytes after the end that are ignored.
            if (!startsAGzipMember(std::string_view(m_input.data() + m_offset, pending()))) {
                m_ended = true;
                m_input.clear();
                m_offset = 0;
                break;
            }
            inflateReset(&z);
            m_betweenMembers = false;
        }
        // Tested after the member check, so that ignored trailing bytes end in Done, not More,
        // even with no budget left.
        if (budget == 0)
            return Step::More;
        const std::size_t inSize = std::min<std::size_t>(pending(), UINT_MAX);
        const std::size_t outSize = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof out, budget));
        // Set anew on each pass, because add() may have moved the buffer.
        z.next_in = reinterpret_cast<Bytef*>(m_input.data() + m_offset);
        z.avail_in = static_cast<uInt>(inSize);
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(outSize);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t consumed = inSize - z.avail_in;
        const std::size_t produced = outSize - z.avail_out;
        // A full buffer may mean that zlib holds more output although the input is used up; the
        // flag keeps hasWork() true for another pass. With a budget of 100000 and full buffers,
        // the passes give 65536 and 34464 bytes, then More.
        m_outputHeld = produced == outSize;
        if (rc == Z_DATA_ERROR && m_deflate && !m_triedRaw && !m_producedAny) {
            // Not zlib data: many servers send raw deflate under this name. Start over on it.
            m_triedRaw = true;
            m_offset = 0;
            m_outputHeld = false;
            if (!start(-15))
                return Step::Corrupt;
            continue;
        }
        // Z_BUF_ERROR only says that no progress was possible, which the end of the loop handles.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return Step::Corrupt;
        // Advanced before the sink is asked, so a refused piece is not decoded again by a later
        // call.
        m_offset += consumed;
        if (produced > 0) {
            m_producedAny = true;
            if (!sink(out, produced))
                return Step::Refused;
            budget -= produced;
        }
        if (rc == Z_STREAM_END) {
            m_outputHeld = false;
            if (m_deflate) {
                m_ended = true;
                m_input.clear();
                m_offset = 0;
            } else {
                m_betweenMembers = true;
            }
        } else if (consumed == 0 && produced == 0) {
            m_outputHeld = false;
            break;  // needs more input than there is
        }
    }
    // Done says that the input is used up, not that the end of the compressed data was seen.
    return Step::Done;
}

std::unique_ptr<std::string> decodeContent(std::string_view contentEncoding, std::string_view body)
{
    auto out = std::make_unique<std::string>();
    auto decoder = ContentDecoder::forEncoding(contentEncoding);
    if (!decoder) {
        out->assign(body);
        return out;
    }
    decoder->add(body.data(), body.size());
    const auto step = decoder->decode(UINT64_MAX, [&](const char* data, std::size_t size) {
        out->append(data, size);
        return true;
    });
    // The sink accepts every piece and the budget is the largest possible, so another step here
    // means corrupt data. Null keeps that apart from an empty body.
    if (step != ContentDecoder::Step::Done)
        return nullptr;
    return out;
}

}  // namespace vantor
