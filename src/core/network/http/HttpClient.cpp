#include "network/http/HttpClient.h"

#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "json/JsonReader.h"
#include "json/JsonScan.h"
#include "network/http/ContentDecoder.h"
#include "network/http/CurlHolder.h"
#include "network/http/HttpFormEncoding.h"
#include "network/http/HttpTextDecoding.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "util/SharedText.h"

namespace vantor {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kIdlePoll = std::chrono::milliseconds(1000);
// How many decoded body bytes one transfer may produce in one round of the worker: a highly
// compressed response must not keep the worker from reading the others (and from seeing that
// they are alive). Compressed bytes waiting to be decoded are capped too; past the cap the
// transfer is paused until its decoding catches up.
constexpr std::uint64_t kRoundBudget = std::uint64_t{4} << 20;
constexpr std::size_t kMaxPendingCompressed = std::size_t{4} << 20;
// curl refuses a header line longer than this and reports it as "Out of memory".
constexpr std::size_t kCurlMaxHeaderLine = 100 * 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The host of an address as curl reads it; the address itself when it has none.
std::string hostOf(const std::string& url)
{
    std::string out = url;
    if (CURLU* u = curl_url()) {
        char* host = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host)
            out = host;
        curl_free(host);
        curl_url_cleanup(u);
    }
    return out;
}

// "host:port" of an address, the scheme's port when it names none.
std::string hostAndPort(const std::string& url)
{
    std::string out = url;
    if (CURLU* u = curl_url()) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            out = host;
            if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port)
                out += std::string(":") + port;
        }
        curl_free(host);
        curl_free(port);
        curl_url_cleanup(u);
    }
    return out;
}

}  // namespace

class HttpTransferImpl;

// What the client, its transfers and its worker share. The client owns it; transfers hold it
// weakly so that cancelling after the client is gone does nothing.
struct HttpClientCore {
    HttpClientCore(Dispatcher& dispatcherRef, Log& logRef, HttpClient::Options opts)
        : dispatcher(dispatcherRef), log(logRef), options(std::move(opts))
    {
    }

    Dispatcher& dispatcher;
    Log& log;
    const HttpClient::Options options;

    // Between the main thread and the worker, under the mutex.
    std::mutex mutex;
    CURLM* wakeTarget = nullptr;  // the worker's multi handle while it runs
    std::deque<std::shared_ptr<HttpTransferImpl>> incoming;
    std::vector<std::uint64_t> cancelledIds;
    bool stopping = false;

    // Main thread only.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::weak_ptr<HttpTransferImpl>> live;

    // Completions with a large body on their way to the main thread: the finisher thread does
    // their slow part (checking and decoding the body).
    std::mutex finishMutex;
    std::condition_variable finishCv;
    std::deque<std::function<void()>> finishing;
    bool finishStopping = false;

    void finish(std::function<void()> task)
    {
        std::lock_guard lock(finishMutex);
        finishing.push_back(std::move(task));
        finishCv.notify_one();
    }

    void runFinisher()
    {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(finishMutex);
                finishCv.wait(lock, [this] { return finishStopping || !finishing.empty(); });
                if (finishStopping)
                    return;
                task = std::move(finishing.front());
                finishing.pop_front();
            }
            task();
        }
    }

    void wakeLocked()
    {
        if (wakeTarget)
            curl_multi_wakeup(wakeTarget);
    }

    void requestCancel(std::uint64_t id)
    {
        std::lock_guard lock(mutex);
        cancelledIds.push_back(id);
        wakeLocked();
    }
};

class HttpTransferImpl final : public HttpTransfer {
public:
    HttpTransferImpl(std::uint64_t id, HttpRequest request, HttpClient::Completion onDone,
                     std::weak_ptr<HttpClientCore> core)
        : m_id(id), m_request(std::move(request)), m_onDone(std::move(onDone)), m_core(std::move(core))
    {
    }

    void cancel() override
    {
        if (m_cancelled.exchange(true))
            return;
        m_onDone = nullptr;
        if (m_delivered)
            return;
        if (auto core = m_core.lock()) {
            core->live.erase(m_id);
            core->requestCancel(m_id);
        }
    }

    bool isCancelled() const override { return m_cancelled.load(); }
    bool isDelivered() const override { return m_delivered; }
    std::uint64_t id() const override { return m_id; }
    const HttpRequest& request() const override { return m_request; }

    // Runs on the main thread as the task the worker posted. The cancelled check happens here,
    // on the thread that cancels, so a cancel() that returned always wins.
    void deliver(HttpResult& result)
    {
        if (m_cancelled.load() || m_delivered)
            return;
        m_delivered = true;
        if (auto core = m_core.lock())
            core->live.erase(m_id);
        // Moved out first: the callback may cancel this transfer or drop the last handle to it.
        auto onDone = std::move(m_onDone);
        m_onDone = nullptr;
        if (onDone)
            onDone(std::move(result));
    }

private:
    const std::uint64_t m_id;
    const HttpRequest m_request;  // read by the worker; never changed after start()
    HttpClient::Completion m_onDone;
    std::weak_ptr<HttpClientCore> m_core;
    std::atomic<bool> m_cancelled{false};
    bool m_delivered = false;
};

namespace {

// A body as it arrives, written once into the string that will carry it to its reader. When the
// response announces its length and that length is within the size limit, the string is sized
// for all of it (and the JSON reader's padding) before the first byte, so the body is neither
// moved while it grows nor copied again afterwards. Any other body grows geometrically. The
// announced length is only a claim: a larger body still stops at the limit, and a shorter one
// gives back what it did not use.
class BodyBuffer final {
public:
    // A body up to this size is handed over by the worker itself; a larger one by the finisher.
    static constexpr std::size_t kSmall = std::size_t{1} << 20;

    // The response announced `length` bytes (content coding undone, so it is the body's size).
    void expect(std::uint64_t length, std::uint64_t limit)
    {
        if (length == 0 || length > limit || length > m_text.max_size() - kJsonReadPadding)
            return;
        try {
            m_text.reserve(static_cast<std::size_t>(length) + kJsonReadPadding);
            m_reserved = true;
        } catch (const std::bad_alloc&) {
            // No room for the whole claim at once: take the bytes as they come instead.
        }
        adviseLargePages();
    }
    void append(const char* data, std::size_t size)
    {
        m_text.append(data, size);
        if (m_text.data() != m_advised)
            adviseLargePages();
    }
    void clear()
    {
        std::string().swap(m_text);
        m_reserved = false;
        m_advised = nullptr;
    }
    std::size_t size() const { return m_text.size(); }
    bool isSmall() const { return m_text.size() <= kSmall; }

    // The body, with the JSON reader's padding behind it so that it is read in place.
    std::string take() &&
    {
        const std::size_t spare = m_text.capacity() - m_text.size();
        if (m_reserved && spare > kJsonReadPadding + m_text.size() / 8) {
            // A length claimed but not delivered: keep only what arrived.
            std::string exact;
            exact.reserve(m_text.size() + kJsonReadPadding);
            exact.append(m_text);
            m_text.swap(exact);
        } else {
            padForReading(m_text, kJsonReadPadding);
        }
        m_reserved = false;
        return std::move(m_text);
    }

private:
    static constexpr std::size_t kLargePagesFrom = std::size_t{8} << 20;

    // Fresh memory costs a fault per page on first touch, which for a large body is as much
    // work as receiving it; where the system offers large pages on request, the body's buffer
    // takes them (a few dozen faults for 100 MB). Only what is written is ever touched, so a
    // claimed length that never arrives still costs nothing.
    void adviseLargePages()
    {
        m_advised = m_text.data();
        if (m_text.capacity() < kLargePagesFrom)
            return;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(m_text.data());
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + m_text.capacity()) & ~(page - 1);
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint; may be refused
    }

    std::string m_text;
    bool m_reserved = false;
    const char* m_advised = nullptr;
};

// The body as its reader gets it: a UTF-8 body that is one JSON document is checked here, once,
// off the main thread, and then kept as it came (a well-formed document is well-formed UTF-8,
// so it needs no repair pass); any other body is decoded from its charset.
void takeBodyText(HttpResult& result, BodyBuffer&& body, const std::string& charset)
{
    std::string text = std::move(body).take();
    if (isUtf8Charset(charset) && scanJsonDocument(text)) {
        result.body = std::move(text);
        result.bodyIsJson = true;
        return;
    }
    result.body = decodeTextToUtf8(std::move(text), charset);
}

// One running transfer on the worker: the easy handle and what its callbacks collect.
struct Exchange {
    std::shared_ptr<HttpTransferImpl> transfer;
    detail::CurlEasyHolder easy;

    // The response being read; a new status line (a redirect hop, a 100 Continue) starts over.
    std::string statusLine;
    int statusCode = 0;
    HttpHeaders headers;
    bool headerBlockDone = false;
    BodyBuffer body;
    std::uint64_t bodyBytes = 0;
    std::uint64_t maxBodyBytes = HttpClient::kDefaultMaxBodyBytes;
    bool tooLarge = false;
    // Set when a callback could not take what curl gave it (memory ran out); no exception
    // ever leaves a callback into curl.
    std::string callbackError;

    // The response's content coding, undone by the worker a share at a time (curl hands over
    // the bytes as they came); paused while too much waits to be decoded.
    std::unique_ptr<ContentDecoder> decoder;
    bool decoderChecked = false;
    bool paused = false;
    bool backlog = false;  // the last share ran out of budget before the input

    // Download to a file.
    std::string downloadPath;
    std::uint64_t resumeFrom = 0;
    std::FILE* file = nullptr;

    // The no-progress watchdog.
    std::chrono::milliseconds timeout{0};
    SteadyClock::time_point lastProgress = SteadyClock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange()
    {
        if (file)
            std::fclose(file);
    }

    void touch() { lastProgress = SteadyClock::now(); }

    bool writesToFile() const { return !downloadPath.empty() && statusCode >= 200 && statusCode < 300; }

    const std::string* headerValue(std::string_view name) const
    {
        for (const auto& [key, value] : headers) {
            if (equalsIgnoringCase(key, name))
                return &value;
        }
        return nullptr;
    }

    // The Content-Length of the response; 0 when it announces none, or not as one number.
    std::uint64_t announcedLength() const
    {
        const std::string* value = headerValue("Content-Length");
        if (!value || value->empty() || value->size() > 19)
            return 0;
        std::uint64_t length = 0;
        for (char c : *value) {
            if (c < '0' || c > '9')
                return 0;
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return length;
    }

    bool isFollowedRedirect() const
    {
        return statusCode >= 300 && statusCode < 400 && headerValue("Location") != nullptr;
    }

    // Opens the destination for the first body bytes of a 2xx response: appends when the server
    // continues our partial file, otherwise starts it over.
    bool openFile()
    {
        bool append = false;
        if (resumeFrom > 0 && statusCode == 206) {
            const std::string* range = headerValue("Content-Range");
            unsigned long long start = 0;
            if (!range || std::sscanf(range->c_str(), "bytes %llu-", &start) != 1 || start != resumeFrom)
                return false;  // not the continuation of our file; appending would corrupt it
            append = true;
        }
        file = std::fopen(downloadPath.c_str(), append ? "ab" : "wb");
        return file != nullptr;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept
    {
        auto* ex = static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        try {
            return ex->takeHeaderLine(data, length);
        } catch (const std::exception&) {
            ex->callbackError = "Out of memory while reading the response headers";
            return 0;  // anything but length aborts the transfer
        }
    }

    std::size_t takeHeaderLine(char* data, std::size_t length)
    {
        Exchange* ex = this;
        ex->touch();
        const std::string_view line = trimmed(std::string_view(data, length));
        if (line.starts_with("HTTP/")) {
            ex->statusLine = std::string(line);
            ex->statusCode = 0;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                    ex->statusCode = ex->statusCode * 10 + (line[i] - '0');
            }
            ex->headers.clear();
            ex->headerBlockDone = false;
            ex->body.clear();
            ex->bodyBytes = 0;
            ex->tooLarge = false;
            ex->decoder.reset();
            ex->decoderChecked = false;
            return length;
        }
        if (ex->headerBlockDone)
            return length;  // trailers of a chunked body
        if (line.empty()) {
            ex->headerBlockDone = true;
            return length;
        }
        if (length > 0 && (data[0] == ' ' || data[0] == '\t') && !ex->headers.empty()) {
            ex->headers.back().second += ' ';
            ex->headers.back().second += line;  // an obsolete folded continuation line
            return length;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos)
            ex->headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                     std::string(trimmed(line.substr(colon + 1))));
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept
    {
        auto* ex = static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        try {
            return ex->takeBody(data, length);
        } catch (const std::exception&) {
            ex->callbackError = "Out of memory while receiving the response";
            return CURL_WRITEFUNC_ERROR;
        }
    }

    // Body bytes as they come off the wire.
    std::size_t takeBody(const char* data, std::size_t length)
    {
        touch();
        if (!decoderChecked) {
            decoderChecked = true;
            if (const std::string* coding = headerValue("Content-Encoding"))
                decoder = ContentDecoder::forEncoding(*coding);
            // A coded body's announced length is that of its coded form: no measure of the body.
            if (!decoder && !writesToFile())
                body.expect(announcedLength(), maxBodyBytes);
        }
        if (!decoder)
            return takeDecoded(data, length) ? length : CURL_WRITEFUNC_ERROR;
        if (decoder->pending() >= kMaxPendingCompressed) {
            paused = true;  // curl keeps these bytes and hands them over again when resumed
            return CURL_WRITEFUNC_PAUSE;
        }
        decoder->add(data, length);
        return length;
    }

    // Decoded body bytes: into the download file or the body, counted against the limit as
    // they arrive, so a compression bomb stops early.
    bool takeDecoded(const char* data, std::size_t length)
    {
        if (writesToFile()) {
            if (!file && !openFile())
                return false;
            if (std::fwrite(data, 1, length, file) != length)
                return false;
        } else {
            if (length > maxBodyBytes - bodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
        }
        bodyBytes += length;
        return true;
    }

    // Decodes this round's share of the waiting compressed bytes.
    ContentDecoder::Step decodeShare()
    {
        if (!decoder || !decoder->hasWork()) {
            backlog = false;
            return ContentDecoder::Step::Done;
        }
        const auto step = decoder->decode(
            kRoundBudget, [this](const char* data, std::size_t size) { return takeDecoded(data, size); });
        backlog = step == ContentDecoder::Step::More;
        touch();
        return step;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow)
    {
        auto* ex = static_cast<Exchange*>(user);
        if (downNow != ex->lastDown || upNow != ex->lastUp) {
            ex->lastDown = downNow;
            ex->lastUp = upNow;
            ex->touch();
        }
        return 0;
    }
};

// The worker thread's side: the multi handle, the queue of waiting transfers and the running
// exchanges. Everything here is touched by the worker thread only, apart from the core.
class HttpWorker final {
public:
    explicit HttpWorker(std::shared_ptr<HttpClientCore> core)
        : m_core(std::move(core)), m_share(curl_share_init()), m_multi(curl_multi_init())
    {
        // One cookie store for every request of the client; DNS answers and TLS sessions too.
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        std::lock_guard lock(m_core->mutex);
        m_core->wakeTarget = m_multi.get();
    }

    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    void run()
    {
        while (takeCommands()) {
            startWaiting();
            // Everything that had arrived when the round started is read in this round, so a
            // transfer that shows no progress by its end had none before the round began:
            // that instant is what its time-out is measured against, however long the round.
            const auto roundStart = SteadyClock::now();
            int stillRunning = 0;
            curl_multi_perform(m_multi.get(), &stillRunning);
            collectCompletions();
            decodeShares();
            checkTimeouts(roundStart);
            if (canStartMore() || hasDecodingWork())
                continue;  // a slot came free or bytes wait to be decoded: no need to wait
            curl_multi_poll(m_multi.get(), nullptr, 0, pollTimeoutMs(), nullptr);
        }
        shutDown();
    }

private:
    bool takeCommands()
    {
        std::vector<std::uint64_t> cancelled;
        {
            std::lock_guard lock(m_core->mutex);
            if (m_core->stopping)
                return false;
            while (!m_core->incoming.empty()) {
                m_waiting.push_back(std::move(m_core->incoming.front()));
                m_core->incoming.pop_front();
            }
            cancelled.swap(m_core->cancelledIds);
        }
        for (std::uint64_t id : cancelled) {
            std::erase_if(m_waiting, [id](const auto& t) { return t->id() == id; });
            const auto it = std::find_if(m_running.begin(), m_running.end(),
                                         [id](const auto& ex) { return ex->transfer->id() == id; });
            if (it != m_running.end()) {
                curl_multi_remove_handle(m_multi.get(), (*it)->easy.get());
                m_running.erase(it);
            }
            std::erase_if(m_draining, [id](const auto& d) { return d.exchange->transfer->id() == id; });
        }
        return true;
    }

    bool hasDecodingWork() const
    {
        return !m_draining.empty() ||
               std::any_of(m_running.begin(), m_running.end(), [](const auto& ex) { return ex->backlog; });
    }

    static CURLcode codeForDecodeStep(ContentDecoder::Step step)
    {
        return step == ContentDecoder::Step::Corrupt ? CURLE_BAD_CONTENT_ENCODING : CURLE_WRITE_ERROR;
    }

    static bool failed(ContentDecoder::Step step)
    {
        return step == ContentDecoder::Step::Corrupt || step == ContentDecoder::Step::Refused;
    }

    // Each transfer decodes its share of the compressed bytes waiting; a paused one goes on
    // once it has caught up (curl may hand it its kept bytes right here). A transfer that curl
    // has finished completes when its last bytes are decoded.
    void decodeShares()
    {
        for (std::size_t i = 0; i < m_running.size();) {
            Exchange& ex = *m_running[i];
            const auto step = ex.decodeShare();
            if (failed(step)) {
                curl_multi_remove_handle(m_multi.get(), ex.easy.get());
                std::unique_ptr<Exchange> done = std::move(m_running[i]);
                m_running.erase(m_running.begin() + static_cast<std::ptrdiff_t>(i));
                complete(*done, codeForDecodeStep(step));
                continue;
            }
            if (ex.paused && ex.decoder->pending() < kMaxPendingCompressed) {
                ex.paused = false;
                curl_easy_pause(ex.easy.get(), CURLPAUSE_CONT);
            }
            ++i;
        }
        for (auto it = m_draining.begin(); it != m_draining.end();) {
            const auto step = it->exchange->decodeShare();
            if (step != ContentDecoder::Step::More) {
                complete(*it->exchange, failed(step) ? codeForDecodeStep(step) : it->code);
                it = m_draining.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::size_t maxInFlight() const { return static_cast<std::size_t>(std::max(1, m_core->options.maxInFlight)); }

    bool canStartMore() const { return !m_waiting.empty() && m_running.size() < maxInFlight(); }

    void startWaiting()
    {
        while (canStartMore()) {
            auto transfer = std::move(m_waiting.front());
            m_waiting.pop_front();
            if (!transfer->isCancelled())
                startOne(std::move(transfer));
        }
    }

    void failEarly(std::shared_ptr<HttpTransferImpl> transfer, HttpFailure failure, std::string description)
    {
        Completed done;
        done.transfer = std::move(transfer);
        done.result.failure = failure;
        done.result.errorDescription = std::move(description);
        done.result.finalUrl = done.transfer->request().url();
        post(std::move(done));
    }

    void startOne(std::shared_ptr<HttpTransferImpl> transfer)
    {
        const HttpRequest& request = transfer->request();

        // Only absolute http and https addresses; curl would otherwise guess a scheme.
        detail::CurlUrlPtr url(curl_url());
        bool urlOk = url && curl_url_set(url.get(), CURLUPART_URL, request.url().c_str(), 0) == CURLUE_OK;
        if (urlOk) {
            char* scheme = nullptr;
            urlOk = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
                    (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https"));
            curl_free(scheme);
        }
        if (!urlOk) {
            failEarly(std::move(transfer), HttpFailure::BadUrl,
                      std::string(httpFailureDescription(HttpFailure::BadUrl)));
            return;
        }

        const bool sendsForm = request.sendsForm();
        if (sendsForm) {
            for (const auto& part : request.formFiles()) {
                if (part.isRawData)
                    continue;
                std::error_code ec;
                const auto status = std::filesystem::status(part.path, ec);
                if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
                    failEarly(std::move(transfer), HttpFailure::MissingFile, format("No file exists at %@", part.path));
                    return;
                }
            }
        }

        auto ex = std::make_unique<Exchange>();
        ex->maxBodyBytes = m_core->options.maxBodyBytes;
        CURL* h = ex->easy.get();
        if (!h) {
            failEarly(std::move(transfer), HttpFailure::Other, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            return;
        }
        ex->transfer = transfer;
        ex->easy.setUrl(std::move(url));

        setCommonOptions(*ex);
        setHeaders(*ex, request);
        setMethodAndBody(*ex, request);
        setDownload(*ex, request);

        ex->touch();
        if (curl_multi_add_handle(m_multi.get(), h) != CURLM_OK) {
            failEarly(std::move(transfer), HttpFailure::Other, curl_easy_strerror(CURLE_FAILED_INIT));
            return;
        }
        m_running.push_back(std::move(ex));
    }

    void setCommonOptions(Exchange& ex)
    {
        CURL* h = ex.easy.get();
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
        // A transfer taken off while its host name is being looked up would otherwise wait for
        // the lookup to end, which with a name server that does not answer takes as long as the
        // system's resolver allows (tens of seconds): Stop would hold up every other request
        // meanwhile, and quitting would hang. The lookup is left to finish on its own thread.
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, HttpClient::kMaxRedirects);
        // Content codings are undone here, a share at a time (see ContentDecoder).
        curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        // Larger reads than curl's 16 KiB: a large body arrives in a few hundred steps, not thousands.
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(h, CURLOPT_SHARE, m_share.get());
        curl_easy_setopt(h, CURLOPT_USERAGENT, HttpClient::kUserAgent);
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!m_core->options.caBundlePath.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, m_core->options.caBundlePath.c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        }
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        const double timeoutSeconds = ex.transfer->request().timeoutSeconds();
        if (timeoutSeconds > 0) {
            ex.timeout = std::chrono::milliseconds(std::max(1LL, std::llround(timeoutSeconds * 1000)));
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ex.timeout.count()));
        }
    }

    // The body's own Content-Type beats a header of that name, since it describes what is
    // actually sent; curl's "Expect: 100-continue" only costs a round trip here.
    void setHeaders(Exchange& ex, const HttpRequest& request)
    {
        const bool sendsForm = request.sendsForm();
        const bool sendsRaw = request.hasRawBody() && request.method() != HttpRequest::Method::Head;
        const bool bodySaysType = sendsForm || (sendsRaw && !request.rawBodyContentType().empty());
        bool userExpect = false;
        bool userAcceptEncoding = false;
        if (sendsForm)
            ex.easy.appendHeader("Content-Type", std::string(request.isMultipart() ? kMultipartContentType
                                                                                   : kFormUrlEncodedContentType));
        else if (bodySaysType)
            ex.easy.appendHeader("Content-Type", request.rawBodyContentType());
        for (const auto& [name, value] : request.headers()) {
            if (!HttpClient::isValidHeader(name, value)) {
                m_core->log.write(format("HTTP: header %@ left out: not a valid name or value", name));
                continue;
            }
            if (bodySaysType && equalsIgnoringCase(name, "Content-Type"))
                continue;
            userExpect = userExpect || equalsIgnoringCase(name, "Expect");
            userAcceptEncoding = userAcceptEncoding || equalsIgnoringCase(name, "Accept-Encoding");
            ex.easy.appendHeader(name, value);
        }
        if (!userAcceptEncoding)
            ex.easy.appendHeader("Accept-Encoding", HttpClient::kAcceptEncoding);
        if (!userExpect)
            ex.easy.suppressHeader("Expect");
        // curl would call an empty body a form.
        if (request.sendsEmptyBody())
            ex.easy.suppressHeader("Content-Type");
        ex.easy.applyHeaders();
    }

    // GET and POST as curl makes them; any other method by name, over the body it has. A raw body
    // is handed to curl where it lies: the transfer's copy of the request keeps it alive.
    static void setMethodAndBody(Exchange& ex, const HttpRequest& request)
    {
        CURL* h = ex.easy.get();
        const HttpRequest::Method method = request.method();
        bool hasBody = false;
        if (method == HttpRequest::Method::Head) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            return;
        }
        if (request.hasRawBody()) {
            const std::string& body = request.rawBody().str();
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
            hasBody = true;
        } else if (request.sendsForm()) {
            setFormBody(ex, request);
            hasBody = true;
        } else if (request.sendsEmptyBody()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
            hasBody = true;
        }
        if (method == HttpRequest::Method::Post && hasBody)
            return;
        if (method == HttpRequest::Method::Get && !hasBody) {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            return;
        }
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, std::string(HttpRequest::methodName(method)).c_str());
    }

    static void setFormBody(Exchange& ex, const HttpRequest& request)
    {
        if (request.isMultipart()) {
            curl_mime* mime = ex.easy.mime();
            for (const auto& [key, value] : request.formValues()) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, key.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            for (const auto& file : request.formFiles()) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, file.key.c_str());
                if (file.isRawData) {
                    curl_mime_data(part, file.data.data(), file.data.size());
                    curl_mime_filename(part, file.fileName.c_str());
                    const std::string type(file.contentType.empty() ? guessContentType(file.fileName)
                                                                    : std::string_view(file.contentType));
                    curl_mime_type(part, type.c_str());
                } else {
                    const std::string fileName = std::filesystem::path(file.path).filename().string();
                    curl_mime_filedata(part, file.path.c_str());
                    curl_mime_filename(part, fileName.c_str());
                    curl_mime_type(part, std::string(guessContentType(fileName)).c_str());
                }
            }
        } else {
            const std::string body = formUrlEncodedBody(request.formValues());
            curl_easy_setopt(ex.easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(ex.easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
    }

    static void setDownload(Exchange& ex, const HttpRequest& request)
    {
        if (request.downloadPath().empty())
            return;
        ex.downloadPath = request.downloadPath();
        std::error_code ec;
        const auto size = std::filesystem::file_size(ex.downloadPath, ec);
        if (request.allowsResume() && !ec && size > 0) {
            ex.resumeFrom = size;
            // A plain range rather than curl's resume, which fails when the server sends the whole
            // body again; that case simply rewrites the file.
            curl_easy_setopt(ex.easy.get(), CURLOPT_RANGE, (std::to_string(size) + "-").c_str());
        }
    }

    void collectCompletions()
    {
        while (true) {
            int left = 0;
            CURLMsg* message = curl_multi_info_read(m_multi.get(), &left);
            if (!message)
                break;
            if (message->msg != CURLMSG_DONE)
                continue;
            // Copied out: the message dies with curl_multi_remove_handle().
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            const auto it = std::find_if(m_running.begin(), m_running.end(),
                                         [easy](const auto& ex) { return ex->easy.get() == easy; });
            curl_multi_remove_handle(m_multi.get(), easy);
            if (it == m_running.end())
                continue;
            std::unique_ptr<Exchange> ex = std::move(*it);
            m_running.erase(it);
            if (code == CURLE_OK && ex->decoder && ex->decoder->hasWork())
                m_draining.push_back({std::move(ex), code});  // completes once decoded
            else
                complete(*ex, code);
        }
    }

    // A completion on its way: the result, and the raw body still to be decoded off the worker.
    struct Completed {
        std::shared_ptr<HttpTransferImpl> transfer;
        HttpResult result;
        std::optional<BodyBuffer> body;
        std::string charset;
    };

    void complete(Exchange& ex, CURLcode code)
    {
        Completed done;
        done.transfer = ex.transfer;
        HttpResult& result = done.result;
        char* effectiveUrl = nullptr;
        curl_easy_getinfo(ex.easy.get(), CURLINFO_EFFECTIVE_URL, &effectiveUrl);
        result.finalUrl = effectiveUrl ? effectiveUrl : ex.transfer->request().url();

        if (code == CURLE_OK && !ex.downloadPath.empty() && ex.writesToFile()) {
            // An empty 2xx body still makes (or empties) the destination file.
            if (!ex.file && !ex.openFile())
                code = CURLE_WRITE_ERROR;
            if (ex.file && std::fclose(ex.file) != 0)
                code = CURLE_WRITE_ERROR;
            ex.file = nullptr;
        }

        // curl ends a reply cut inside its header block as a success; it is a broken connection.
        if (code == CURLE_OK && !ex.headerBlockDone)
            code = CURLE_RECV_ERROR;

        if (!ex.callbackError.empty() || ex.tooLarge) {
            result.failure = ex.tooLarge ? HttpFailure::ResponseTooLarge : HttpFailure::Other;
            result.errorDescription =
                ex.tooLarge ? format("The response is larger than the limit of %@", byteCountText(ex.maxBodyBytes))
                            : ex.callbackError;
            takeResponse(ex, done, false);
        } else if (code == CURLE_OUT_OF_MEMORY && !ex.headerBlockDone) {
            result.failure = HttpFailure::Other;
            result.errorDescription =
                format("The server sent a header line longer than %@ bytes", static_cast<long>(kCurlMaxHeaderLine));
            takeResponse(ex, done, false);
        } else if (code == CURLE_OK) {
            if ((ex.statusCode == 401 && ex.headerValue("WWW-Authenticate")) ||
                (ex.statusCode == 407 && ex.headerValue("Proxy-Authenticate"))) {
                result.failure = HttpFailure::AuthenticationNeeded;
                result.errorDescription = httpFailureDescription(HttpFailure::AuthenticationNeeded);
            }
            takeResponse(ex, done, true);
        } else {
            HttpFailure failure = detail::failureForCurlCode(code);
            // curl says "unsupported protocol" both for an unusable redirect target and for a
            // reply it cannot read; only the first is about the address.
            if (failure == HttpFailure::BadUrl && !ex.isFollowedRedirect())
                failure = HttpFailure::Other;
            result.failure = failure;
            result.errorDescription = failure == HttpFailure::Other || failure == HttpFailure::Cancelled
                                          ? ex.easy.errorText(code)
                                          : failureWithReason(failure, code, ex, result.finalUrl);
            // The status line of a redirect that curl was following belongs to an earlier hop,
            // not to the exchange that failed.
            if (failure == HttpFailure::TooManyRedirects || !ex.isFollowedRedirect())
                takeResponse(ex, done, false);
        }
        post(std::move(done));
    }

    // Moves the response out of the exchange; the body is decoded later, off the worker.
    static void takeResponse(Exchange& ex, Completed& done, bool withBody)
    {
        HttpResult& result = done.result;
        result.statusCode = ex.statusCode;
        result.statusLine = std::move(ex.statusLine);
        result.headers = std::move(ex.headers);
        result.rawBodySize = ex.bodyBytes;
        if (!withBody)
            return;
        if (const auto contentType = result.header("Content-Type"))
            done.charset = bodyCharsetOfContentType(*contentType);
        done.body = std::move(ex.body);
    }

    // The fixed text of a failure kind and, behind a colon, what exactly went wrong and with
    // which host, so the log says more than that something failed.
    static std::string failureWithReason(HttpFailure failure, CURLcode code, const Exchange& ex, const std::string& url)
    {
        const std::string fixed(httpFailureDescription(failure));
        const std::string where = hostAndPort(url);
        const std::string detail = ex.easy.errorText(code);
        std::string reason;
        switch (code) {
            case CURLE_COULDNT_RESOLVE_HOST:
                reason = format("could not resolve host %@", hostOf(url));
                break;
            case CURLE_COULDNT_RESOLVE_PROXY:
                reason = format("could not resolve the proxy (%@)", detail);
                break;
            case CURLE_COULDNT_CONNECT: {
                long osError = 0;
                curl_easy_getinfo(ex.easy.get(), CURLINFO_OS_ERRNO, &osError);
                reason = osError == ECONNREFUSED ? format("connection refused by %@", where)
                                                 : format("could not connect to %@ (%@)", where, detail);
                break;
            }
            case CURLE_GOT_NOTHING:
                reason = format("%@ closed the connection without answering", where);
                break;
            case CURLE_RECV_ERROR:
                reason = ex.headerBlockDone || ex.statusLine.empty()
                             ? format("the connection to %@ was lost (%@)", where, detail)
                             : format("the connection to %@ ended inside the response's header", where);
                break;
            case CURLE_PARTIAL_FILE:
                reason = format("the connection to %@ ended before the whole response arrived", where);
                break;
            case CURLE_OPERATION_TIMEDOUT:
                reason = format("no answer from %@ in time (%@)", where, detail);
                break;
            case CURLE_PEER_FAILED_VERIFICATION:
                reason = format("the TLS certificate of %@ is not trusted (%@)", hostOf(url), detail);
                break;
            case CURLE_SSL_CONNECT_ERROR:
                reason = format("the TLS handshake with %@ failed (%@)", where, detail);
                break;
            default:
                reason = format("%@ (%@)", detail, where);
                break;
        }
        return fixed.empty() ? reason : format("%@: %@", fixed, reason);
    }

    static std::string secondsText(std::chrono::milliseconds ms)
    {
        return ms.count() % 1000 == 0 ? format("%ld s", static_cast<long>(ms.count() / 1000))
                                      : format("%.1lf s", static_cast<double>(ms.count()) / 1000.0);
    }

    void checkTimeouts(SteadyClock::time_point roundStart)
    {
        for (auto it = m_running.begin(); it != m_running.end();) {
            Exchange& ex = **it;
            if (ex.timeout.count() > 0 && roundStart - ex.lastProgress >= ex.timeout) {
                curl_multi_remove_handle(m_multi.get(), ex.easy.get());
                Completed done;
                done.transfer = ex.transfer;
                done.result.failure = HttpFailure::TimedOut;
                done.result.finalUrl = ex.transfer->request().url();
                done.result.errorDescription =
                    format("%@: no progress from %@ for %@", httpFailureDescription(HttpFailure::TimedOut),
                           hostAndPort(done.result.finalUrl), secondsText(ex.timeout));
                if (!ex.isFollowedRedirect())
                    takeResponse(ex, done, false);
                post(std::move(done));
                it = m_running.erase(it);
            } else {
                ++it;
            }
        }
    }

    int pollTimeoutMs() const
    {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kIdlePoll);
        const auto now = SteadyClock::now();
        for (const auto& ex : m_running) {
            if (ex->timeout.count() <= 0)
                continue;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(ex->lastProgress + ex->timeout - now);
            wait = std::min(wait, std::max(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0)));
        }
        return static_cast<int>(wait.count());
    }

    void post(Completed done)
    {
        if (done.transfer->isCancelled())
            return;  // saves the trip; deliver() checks again where it counts
        auto shared = std::make_shared<Completed>(std::move(done));
        auto deliver = [shared] { shared->transfer->deliver(shared->result); };
        if (!shared->body || shared->body->isSmall()) {
            if (shared->body)
                takeBodyText(shared->result, std::move(*shared->body), shared->charset);
            m_core->dispatcher.post(std::move(deliver));
            return;
        }
        // A large body is checked and decoded on the finisher, so the worker goes straight back
        // to the transfers still running, and a small completion never waits behind it.
        std::weak_ptr<HttpClientCore> weakCore = m_core;
        m_core->finish([shared, weakCore, deliver = std::move(deliver)]() mutable {
            if (shared->transfer->isCancelled())
                return;
            takeBodyText(shared->result, std::move(*shared->body), shared->charset);
            if (auto core = weakCore.lock())
                core->dispatcher.post(std::move(deliver));
        });
    }

    void shutDown()
    {
        {
            std::lock_guard lock(m_core->mutex);
            m_core->wakeTarget = nullptr;
        }
        for (const auto& ex : m_running)
            curl_multi_remove_handle(m_multi.get(), ex->easy.get());
        m_running.clear();
        m_draining.clear();
        m_waiting.clear();
        // The multi handle closes its cached connections before the share they used goes.
        m_multi.reset();
        m_share.reset();
    }

    std::shared_ptr<HttpClientCore> m_core;
    detail::CurlSharePtr m_share;
    detail::CurlMultiPtr m_multi;
    std::deque<std::shared_ptr<HttpTransferImpl>> m_waiting;
    std::vector<std::unique_ptr<Exchange>> m_running;
    // Transfers curl has finished whose last compressed bytes are still being decoded.
    struct Draining {
        std::unique_ptr<Exchange> exchange;
        CURLcode code;
    };
    std::vector<Draining> m_draining;
};

}  // namespace

bool HttpClient::isValidHeader(std::string_view name, std::string_view value)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos)
            return false;
    }
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : HttpClient(AppContext::current(), std::move(options)) {}

HttpClient::HttpClient(AppContext& context, Options options) : m_options(std::move(options))
{
    detail::ensureCurlGlobalInit();
    m_core = std::make_shared<HttpClientCore>(context.dispatcher(), context.log(), m_options);
    auto worker = std::make_shared<HttpWorker>(m_core);
    m_worker = std::thread([worker] { worker->run(); });
    m_finisher = std::thread([core = m_core] { core->runFinisher(); });
}

HttpClient::~HttpClient()
{
    cancelAll();
    {
        std::lock_guard lock(m_core->mutex);
        m_core->stopping = true;
        m_core->wakeLocked();
    }
    m_worker.join();
    {
        std::lock_guard lock(m_core->finishMutex);
        m_core->finishStopping = true;
        m_core->finishCv.notify_one();
    }
    m_finisher.join();
    std::lock_guard lock(m_core->mutex);
    m_core->incoming.clear();
}

std::shared_ptr<HttpTransfer> HttpClient::start(HttpRequest request, Completion onDone)
{
    const std::uint64_t id = m_core->nextId++;
    auto transfer = std::make_shared<HttpTransferImpl>(id, std::move(request), std::move(onDone), m_core);
    m_core->live.emplace(id, transfer);
    {
        std::lock_guard lock(m_core->mutex);
        m_core->incoming.push_back(transfer);
        m_core->wakeLocked();
    }
    return transfer;
}

void HttpClient::cancelAll()
{
    std::vector<std::shared_ptr<HttpTransferImpl>> transfers;
    for (const auto& [id, weak] : m_core->live) {
        if (auto transfer = weak.lock())
            transfers.push_back(std::move(transfer));
    }
    for (const auto& transfer : transfers)
        transfer->cancel();
    m_core->live.clear();
}

std::size_t HttpClient::pendingCount() const
{
    return m_core->live.size();
}

}  // namespace vantor
