/*
 * Runs an httplib server on a loopback port in a thread of its own, so tests can see what a client
 * sent and make it face redirects, delays, dropped connections and compressed bodies. Requests go
 * through dispatch, which logs them and then hands them to the newest matching route. m_mutex
 * guards the log, the routes and the counters. Handlers that wait do so on a second mutex and
 * condition variable, which the destructor signals before it joins the thread.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "TestCertificate.h"
#include "network/http/HttpTextDecoding.h"

namespace vantor::test {

namespace {

// httplib parses multipart bodies into parts and leaves the raw body empty; the tests need the
// bytes as sent, so the Content-Type is parked under this name until the body has been read.
constexpr const char* kParkedContentType = "X-Test-Server-Multipart-Content-Type";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, as a string_view need not end in a null character and
    // strncasecmp must not read past the shorter one.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string jsonString(std::string_view text)
{
    // Non-UTF-8 bytes are shown as the Latin-1 characters of the same value.
    const bool utf8 = vantor::repairUtf8(std::string(text)) == text;
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || (c >= 0x80 && !utf8)) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string gzipCompress(std::string_view data)
{
    z_stream stream{};
    // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer instead of its
    // own format.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // With deflateBound's room a single Z_FINISH call can complete the stream, so no loop is
    // needed; the unused rest is cut off afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Shuts down the server's socket of one connection, found by its two ports, so the client sees
// the connection close without an answer. httplib gives handlers no access to the socket.
// The server's socket of one connection, found by its two ports; -1 when none. httplib gives
// handlers no access to the socket.
int connectionSocket(int localPort, int remotePort)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        // Entries whose names are not plain numbers are passed over, so stoi gets digits only.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int fd = std::stoi(name);
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Files and pipes fail getsockname, and the listening socket fails getpeername because it
        // has no peer; what remains is connected IPv4 sockets.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || local.ss_family != AF_INET)
            continue;
        const auto* l = reinterpret_cast<const sockaddr_in*>(&local);
        const auto* p = reinterpret_cast<const sockaddr_in*>(&peer);
        // The order of the ports matters when the client lives in this same process. With server
        // port 4000 and client port 5000, the client's own socket has local 5000 and peer 4000, so
        // it does not match.
        if (ntohs(l->sin_port) == localPort && ntohs(p->sin_port) == remotePort)
            return fd;
    }
    return -1;
}

// Shuts the connection down, so the client sees it close without an answer.
void dropConnection(int localPort, int remotePort)
{
    // The socket is shut down but not closed: the descriptor still belongs to httplib, which
    // closes it later. Closing it here would free the number for another file in the meantime.
    const int fd = connectionSocket(localPort, remotePort);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// A gzip stream of `total` zero bytes, made without compressing them all: one mebibyte of
// zeros deflated after a full flush always gives the same bytes, so the stream is that piece
// repeated, with the checksum combined arithmetically.
class GzipZeros final {
public:
    explicit GzipZeros(std::uint64_t total) : m_total(total)
    {
        z_stream stream{};
        // Negative window bits give raw deflate data without header or trailer, which at() and the
        // code below supply themselves.
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        const std::string zeros(kPiece, '\0');
        // The full flush ends the piece on a byte boundary and makes later data independent of it,
        // so copies can be put one after another. The tail is then only the final block that ends
        // the deflate data.
        m_piece = run(stream, zeros, Z_FULL_FLUSH);
        m_tail = run(stream, {}, Z_FINISH);
        deflateEnd(&stream);
        const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kPiece);
        uLong crc = crc32(0, nullptr, 0);
        // Combines checksums from their values and the piece length alone, so the cost per piece
        // does not include going over its mebibyte of zeros.
        for (std::uint64_t i = 0; i < pieces(); ++i)
            crc = crc32_combine(crc, pieceCrc, kPiece);
        m_tail += le32(static_cast<std::uint32_t>(crc));
        // The gzip trailer is the checksum and then the uncompressed length modulo 2^32, both
        // little-endian. The length is the rounded-up one, as that is what the pieces unpack to.
        m_tail += le32(static_cast<std::uint32_t>(pieces() * kPiece));
    }

    std::uint64_t size() const { return 10 + m_piece.size() * pieces() + m_tail.size(); }

    // The next bytes of the stream from `offset`; empty at its end.
    std::string_view at(std::uint64_t offset) const
    {
        // The length is given because the header contains zero bytes, at which a plain C string
        // would end.
        static const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        if (offset < header.size())
            return std::string_view(header).substr(offset);
        offset -= header.size();
        const std::uint64_t body = m_piece.size() * pieces();
        // The view runs to the end of the current piece at most, so a reader has to call again
        // with a higher offset. If a piece had 1000 bytes, body offset 2500 would give the last
        // 500 bytes of the third copy. The view points into this object and must not outlive it.
        if (offset < body)
            return std::string_view(m_piece).substr(offset % m_piece.size());
        offset -= body;
        return offset < m_tail.size() ? std::string_view(m_tail).substr(offset) : std::string_view();
    }

private:
    static constexpr std::size_t kPiece = 1 << 20;
    // Rounds up to whole mebibytes: 0 bytes give no piece, 1 byte gives one, and 2^20 + 1 bytes
    // give two.
    std::uint64_t pieces() const { return (m_total + kPiece - 1) / kPiece; }

    static std::string run(z_stream& stream, std::string_view in, int flush)
    {
        // The extra 64 bytes leave room for the flush marker, which comes on top of the compressed
        // data.
        std::string out(deflateBound(&stream, static_cast<uLong>(in.size())) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        // Uses the room left over, not total_out, because the stream is shared by two calls and
        // total_out would include the first one's output.
        out.resize(out.size() - stream.avail_out);
        return out;
    }
    // Lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
    static std::string le32(std::uint32_t v)
    {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    }

    std::uint64_t m_total;
    std::string m_piece;
    std::string m_tail;
};

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The value of a parameter (name="value" or name=value) in a header value like
// Content-Disposition or Content-Type.
std::optional<std::string> headerParameter(std::string_view value, std::string_view name)
{
    std::size_t pos = 0;
    // The search starts at the first semicolon, so the leading value, such as form-data, is never
    // taken for a parameter.
    while ((pos = value.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view rest = trim(value.substr(pos));
        // The = must follow the name at once, so asking for "file" does not find "filename=...".
        if (!startsWithIgnoringCase(rest, name) || rest.size() <= name.size() || rest[name.size()] != '=')
            continue;
        rest.remove_prefix(name.size() + 1);
        if (!rest.empty() && rest.front() == '"') {
            const auto end = rest.find('"', 1);
            // A quoted value without its closing quote runs to the end of the header.
            return std::string(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
        }
        return std::string(trim(rest.substr(0, rest.find(';'))));
    }
    return std::nullopt;
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    // An absent header and an empty one look the same here; headerCount tells them apart.
    return {};
}

std::size_t ReceivedRequest::headerCount(std::string_view name) const
{
    std::size_t count = 0;
    for (const auto& header : headers)
        count += equalsIgnoringCase(header.first, name) ? 1 : 0;
    return count;
}

void TestHttpServer::replyRaw(const httplib::Request& request, std::string_view bytes)
{
    // Writes past httplib, straight to the socket, so a test can send a malformed or cut-off
    // response. Without a matching socket nothing is sent.
    const int fd = connectionSocket(request.local_port, request.remote_port);
    if (fd < 0)
        return;
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a client that has hung up into an error return.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(fd, SHUT_RDWR);
}

// Strict on purpose of comparison: a missing boundary, text before the first delimiter, a wrong
// line end or a missing closing delimiter gives an empty list, even when earlier parts were read
// well.
std::vector<MultipartPart> parseMultipart(std::string_view body, std::string_view contentType)
{
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->empty())
        return {};
    const std::string delimiter = "--" + *boundary;
    std::vector<MultipartPart> parts;
    if (!body.starts_with(delimiter))
        return {};
    std::size_t pos = delimiter.size();
    while (true) {
        // pos stands right behind a delimiter here and never beyond the end of the body, so substr
        // cannot throw. At the very end it gives an empty view, which fails both checks and
        // rejects the body.
        if (body.substr(pos, 2) == "--")
            return parts;  // the closing delimiter
        if (body.substr(pos, 2) != "\r\n")
            return {};
        pos += 2;
        const auto headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string_view::npos)
            return {};
        MultipartPart part;
        std::string_view headerBlock = body.substr(pos, headerEnd - pos);
        while (!headerBlock.empty()) {
            const auto lineEnd = headerBlock.find("\r\n");
            // The last header line has no line end, since the block was cut before the blank line;
            // lineEnd is then npos and substr takes all that is left.
            const std::string_view line = headerBlock.substr(0, lineEnd);
            const auto colon = line.find(':');
            if (colon != std::string_view::npos)
                part.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                          std::string(trim(line.substr(colon + 1))));
            headerBlock = lineEnd == std::string_view::npos ? std::string_view() : headerBlock.substr(lineEnd + 2);
        }
        for (const auto& [name, value] : part.headers) {
            if (equalsIgnoringCase(name, "Content-Disposition")) {
                part.name = headerParameter(value, "name").value_or("");
                // Kept optional, so a part without a filename differs from one whose filename is
                // empty.
                part.fileName = headerParameter(value, "filename");
            } else if (equalsIgnoringCase(name, "Content-Type")) {
                part.contentType = value;
            }
        }
        const std::size_t dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. Data "ab"
        // followed by a line break and the delimiter yields just "ab", and a line break that is
        // part of the data itself is kept.
        const auto next = body.find("\r\n" + delimiter, dataStart);
        if (next == std::string_view::npos)
            return {};
        part.data = std::string(body.substr(dataStart, next - dataStart));
        parts.push_back(std::move(part));
        pos = next + 2 + delimiter.size();
    }
}

TestHttpServer::TestHttpServer() : TestHttpServer(Options{}) {}

TestHttpServer::TestHttpServer(Options options) : m_options(std::move(options))
{
    // httplib writes without MSG_NOSIGNAL; a client that hangs up early must not kill the tests.
    std::signal(SIGPIPE, SIG_IGN);

    if (m_options.https) {
        const TestCertificate certificate =
            makeSelfSignedCertificate(m_certificateDir.path(), m_options.certificateNames);
        m_caBundlePath = certificate.certificatePath;
        m_server =
            std::make_unique<httplib::SSLServer>(certificate.certificatePath.c_str(), certificate.keyPath.c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    if (!m_server->is_valid())
        throw std::runtime_error("the test server could not be set up");

    // A handler that waits holds its thread, so up to 16 connections can be served at the same
    // time before more have to queue.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Idle keep-alive connections hold a pool thread and delay stopping; keep that short.
    m_server->set_keep_alive_timeout(1);
    m_server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // The request object is httplib's own non-const one; see kParkedContentType.
        auto& mutableRequest = const_cast<httplib::Request&>(request);
        const auto it = mutableRequest.headers.find("Content-Type");
        if (it != mutableRequest.headers.end() && startsWithIgnoringCase(it->second, "multipart/")) {
            // The value is copied before the erase, which invalidates the iterator.
            std::string value = it->second;
            mutableRequest.headers.erase(it);
            mutableRequest.headers.emplace(kParkedContentType, std::move(value));
        }
        // Unhandled lets httplib carry on: it reads the body, now without taking it apart, and
        // goes to the forwarding handlers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Counts later than m_inFlight falls: that happens when the handler returns, while a response
    // from a content provider is written only after it.
    m_server->set_logger([this](const httplib::Request&, const httplib::Response&) {
        std::lock_guard lock(m_mutex);
        ++m_responsesSent;
    });
    const auto forward = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    // httplib's own routing lets each path through, so the choice is left to dispatch. HEAD
    // requests arrive through the Get registration.
    m_server->Get(".*", forward);
    m_server->Post(".*", forward);
    m_server->Put(".*", forward);
    m_server->Patch(".*", forward);
    m_server->Delete(".*", forward);
    m_server->Options(".*", forward);
    // These go in first, so a route a test adds later for the same path takes precedence.
    addReadyMadeRoutes();

    // Binding before the thread starts means the port is known to url() when the constructor
    // returns, and a failure can be thrown to the caller.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the test server could not bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer()
{
    {
        // The flag is set under the mutex that pause() waits with, so a handler about to sleep
        // cannot miss the wake-up. This has to come before the join, as the server thread ends
        // only when its running handlers have.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    m_server->stop();
    m_thread.join();
}

std::string TestHttpServer::url(std::string_view path) const
{
    std::string result = (m_options.https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
    // url("echo") and url("/echo") give the same address.
    if (!path.starts_with('/'))
        result += '/';
    result += path;
    return result;
}

void TestHttpServer::route(std::string method, const std::string& pattern, Handler handler)
{
    // The pattern is compiled here, outside the lock, so a bad one throws in the caller and adds
    // nothing. The shared pointer to a constant route lets dispatch copy the list cheaply and use
    // it without the lock.
    auto entry = std::make_shared<const Route>(Route{std::move(method), std::regex(pattern), std::move(handler)});
    std::lock_guard lock(m_mutex);
    m_routes.push_back(std::move(entry));
}

std::vector<ReceivedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can look through it while further requests come in.
    return m_requests;
}

std::size_t TestHttpServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void TestHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    // Empties only the log; the in-flight, maximum and sent counts go on as they were.
    m_requests.clear();
}

int TestHttpServer::inFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

int TestHttpServer::maxInFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_maxInFlight;
}

std::size_t TestHttpServer::responsesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_responsesSent;
}

void TestHttpServer::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_stopMutex);
    // Returns at once when the server is already stopping. The predicate also keeps a spurious
    // wake-up from cutting the pause short.
    m_stopCv.wait_for(lock, duration, [this] { return m_stopping; });
}

int TestHttpServer::closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port field is still zero, so the system picks an unused port and getsockname reads back
    // which. The socket never listens, and once it is closed a connection to that port is refused.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    ::close(fd);
    return ntohs(address.sin_port);
}

void TestHttpServer::dispatch(const httplib::Request& received, httplib::Response& response)
{
    // A copy, because the header is put back in it and the route's matches are written to it,
    // while httplib passes the request as const.
    httplib::Request request = received;
    const auto parked = request.headers.find(kParkedContentType);
    if (parked != request.headers.end()) {
        std::string value = parked->second;
        request.headers.erase(parked);
        request.headers.emplace("Content-Type", std::move(value));
    }

    ReceivedRequest logged;
    logged.method = request.method;
    logged.path = request.path;
    logged.target = request.target;
    // Taken from the raw target, so escapes stay as sent: /echo?q=a%20b is logged with the query
    // q=a%20b. Without a ? the query stays empty.
    if (const auto q = request.target.find('?'); q != std::string::npos)
        logged.query = request.target.substr(q + 1);
    logged.headers.assign(request.headers.begin(), request.headers.end());
    logged.body = request.body;

    std::vector<std::shared_ptr<const Route>> routes;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the handler runs, so a test can see a request whose handler is still
        // waiting or drops the connection.
        m_requests.push_back(std::move(logged));
        ++m_inFlight;
        m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
        // The handler works from this copy after the lock is gone. Under the lock, requests would
        // run one at a time, and the guard below would wait for a mutex its own thread holds.
        routes = m_routes;
    }
    // A destructor does the counting down, so it happens after a match, after the 404 and when a
    // handler throws.
    struct InFlightGuard {
        TestHttpServer* server;
        ~InFlightGuard()
        {
            std::lock_guard lock(server->m_mutex);
            --server->m_inFlight;
        }
    } guard{this};

    // HEAD is matched as GET, but the handler still sees HEAD in request.method.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        const Route& candidate = **it;
        // The pattern must match the whole path, not a part of it. The match also fills
        // request.matches, from which handlers read the numbers in the path; those refer to the
        // local request, so anything needed after the handler returns must be copied out.
        if ((candidate.method == method || candidate.method == "*") &&
            std::regex_match(request.path, request.matches, candidate.pattern)) {
            candidate.handler(request, response);
            return;
        }
    }
    response.status = 404;
    response.set_content("no route", "text/plain");
}

void TestHttpServer::addReadyMadeRoutes()
{
    using httplib::Request;
    using httplib::Response;

    Get(R"(/status/(\d+))", [](const Request& req, Response& res) {
        const int code = std::stoi(req.matches[1]);
        res.status = code;
        // HTTP allows no body in 204 and 304 responses.
        if (code != 204 && code != 304)
            res.set_content("status " + std::to_string(code), "text/plain");
    });

    Get(R"(/delay/(\d+))", [this](const Request& req, Response& res) {
        const int ms = std::stoi(req.matches[1]);
        // Waits with pause() and not with a plain sleep, so stopping the server ends the delay
        // early.
        pause(std::chrono::milliseconds(ms));
        res.set_content("{\"delay\":" + std::to_string(ms) + "}", "application/json");
    });

    Get(R"(/redirect/(\d+))", [](const Request& req, Response& res) {
        const int hops = std::stoi(req.matches[1]);
        // /redirect/2 leads to /redirect/1 and then /redirect/0, which answers with the JSON: two
        // redirects in all.
        if (hops > 0)
            res.set_redirect("/redirect/" + std::to_string(hops - 1), 302);
        else
            res.set_content(R"({"redirected":true})", "application/json");
    });

    Get("/loop", [](const Request&, Response& res) { res.set_redirect("/loop", 302); });

    Get("/gzip", [](const Request&, Response& res) {
        // A fixed-length provider keeps httplib from compressing the body once more.
        auto compressed = std::make_shared<std::string>(gzipCompress(R"({"compressed":"gzip"})"));
        res.set_header("Content-Encoding", "gzip");
        // The provider runs after this handler has returned, so it holds a share of the compressed
        // text to keep it alive.
        res.set_content_provider(compressed->size(), "application/json",
                                 [compressed](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     sink.write(compressed->data() + offset, length);
                                     return true;
                                 });
    });

    Get("/cookie/set", [](const Request& req, Response& res) {
        // set_header adds to the headers already there, so each parameter gets its own Set-Cookie
        // line: ?a=1&b=2 sets two cookies.
        for (const auto& [key, value] : req.params)
            res.set_header("Set-Cookie", key + "=" + value + "; Path=/");
        res.set_content("cookies set", "text/plain");
    });
    Get("/cookie/echo",
        [](const Request& req, Response& res) { res.set_content(req.get_header_value("Cookie"), "text/plain"); });

    Get("/auth/basic", [](const Request&, Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", R"(Basic realm="vantor-test")");
        res.set_content("authentication required", "text/plain");
    });
    Get("/auth/proxy", [](const Request&, Response& res) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", R"(Basic realm="vantor-proxy")");
        res.set_content("proxy authentication required", "text/plain");
    });

    route("*", "/echo", [](const Request& req, Response& res) {
        std::string headers;
        for (const auto& [name, value] : req.headers) {
            if (!headers.empty())
                headers += ',';
            // A header sent twice appears twice as a key in the object, so a parser that keeps one
            // value per key shows only one of them.
            headers += jsonString(name) + ":" + jsonString(value);
        }
        std::string query;
        if (const auto q = req.target.find('?'); q != std::string::npos)
            query = req.target.substr(q + 1);
        res.set_content("{\"method\":" + jsonString(req.method) + ",\"path\":" + jsonString(req.path) + ",\"query\":" +
                            jsonString(query) + ",\"contentType\":" + jsonString(req.get_header_value("Content-Type")) +
                            ",\"headers\":{" + headers + "},\"body\":" + jsonString(req.body) + "}",
                        "application/json");
    });

    Get("/latin1", [](const Request&, Response& res) {
        // The é is the single byte E9 here, but the two bytes C3 A9 in the UTF-8 route below. The
        // space after an escape also ends it, as a hex escape goes on for as long as hex digits
        // follow.
        res.set_content("caf\xE9 \xA3 5 \xFC\xDF", "text/plain; charset=ISO-8859-1");
    });
    Get("/utf8", [](const Request&, Response& res) {
        res.set_content("caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80", "text/plain; charset=utf-8");
    });
    // Names no charset, so the client has to decide by itself how to read bytes that are not valid
    // UTF-8.
    Get("/nocharset", [](const Request&, Response& res) { res.set_content("caf\xE9 \xA3 5", "text/plain"); });

    Get("/stall", [this](const Request&, Response& res) {
        // The status and headers go out before the provider is first called, so the client sees a
        // response begin and then gets no body data.
        res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink&) {
            pause(std::chrono::minutes(1));
            return false;  // drops the connection
        });
    });

    // The handler returns normally, but the socket is already shut down, so the response httplib
    // then tries to write cannot reach the client.
    Get("/drop", [](const Request& req, Response&) { dropConnection(req.local_port, req.remote_port); });

    Get(R"(/gzip-zeros/(\d+))", [](const Request& req, Response& res) {
        // The number in the path is in mebibytes: 3 << 20 is 3145728 bytes, which makes three
        // pieces.
        auto stream = std::make_shared<GzipZeros>(std::stoull(req.matches[1]) << 20);
        res.set_header("Content-Encoding", "gzip");
        // Fixed-length providers keep httplib from compressing (and buffering) once more.
        const std::string charset = req.get_param_value("charset");
        const std::string type = charset.empty() ? "application/json" : "application/json; charset=" + charset;
        res.set_content_provider(stream->size(), type,
                                 [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     const std::string_view next = stream->at(offset);
                                     // Writes no more than the stream has in one stretch or
                                     // httplib asked for. httplib calls again with the advanced
                                     // offset until the announced size is reached.
                                     return sink.write(next.data(), std::min(next.size(), length));
                                 });
    });

    Get(R"(/trickle/(\d+)/(\d+))", [this](const Request& req, Response& res) {
        // `count` bytes, one every `ms` milliseconds: slow, but never silent for long.
        const int count = std::stoi(req.matches[1]);
        const auto every = std::chrono::milliseconds(std::stoi(req.matches[2]));
        res.set_content_provider(static_cast<std::size_t>(count), "application/json",
                                 [this, count, every](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     pause(every);
                                     // With a count of 4 the body is a bracket, two spaces and a
                                     // bracket, which is a valid empty JSON array. The first byte
                                     // is the opening bracket even when it is also the last.
                                     const bool last = offset + 1 == static_cast<std::size_t>(count);
                                     return sink.write(offset == 0 ? "[" : (last ? "]" : " "), 1);
                                 });
    });

    Get(R"(/bytes/(\d+))", [](const Request& req, Response& res) {
        const std::size_t count = std::stoul(req.matches[1]);
        std::string data(count, '\0');
        // The content follows from the position, so a test can check any stretch of it: byte 25 is
        // z, and byte 26 is a again.
        for (std::size_t i = 0; i < count; ++i)
            data[i] = static_cast<char>('a' + i % 26);
        res.set_content(data, "application/octet-stream");
    });
}

}  // namespace vantor::test
