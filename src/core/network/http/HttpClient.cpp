#include "network/http/HttpClient.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "network/http/CurlHolder.h"
#include "network/http/HttpFormEncoding.h"
#include "network/http/HttpTextDecoding.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 20;
constexpr auto kIdlePoll = std::chrono::milliseconds(1000);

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

// A header name must be an RFC 9110 token and a value must not break the header block open.
bool isValidHeader(std::string_view name, std::string_view value)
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

// One running transfer on the worker: the easy handle and what its callbacks collect.
struct Exchange {
    std::shared_ptr<HttpTransferImpl> transfer;
    detail::CurlEasyHolder easy;

    // The response being read; a new status line (a redirect hop, a 100 Continue) starts over.
    std::string statusLine;
    int statusCode = 0;
    HttpHeaders headers;
    bool headerBlockDone = false;
    std::string body;
    std::uint64_t bodyBytes = 0;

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

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* ex = static_cast<Exchange*>(user);
        const std::size_t length = size * count;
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

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* ex = static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        ex->touch();
        if (ex->writesToFile()) {
            if (!ex->file && !ex->openFile())
                return CURL_WRITEFUNC_ERROR;
            if (std::fwrite(data, 1, length, ex->file) != length)
                return CURL_WRITEFUNC_ERROR;
        } else {
            if (ex->body.empty()) {
                // Reserve for an uncompressed body of announced size; saves copies on big responses.
                curl_off_t announced = -1;
                curl_easy_getinfo(ex->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                if (announced > 0 && !ex->headerValue("Content-Encoding") && announced < (curl_off_t(1) << 32))
                    ex->body.reserve(static_cast<std::size_t>(announced));
            }
            ex->body.append(data, length);
        }
        ex->bodyBytes += length;
        return length;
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
            int stillRunning = 0;
            curl_multi_perform(m_multi.get(), &stillRunning);
            collectCompletions();
            checkTimeouts();
            if (canStartMore())
                continue;  // a slot came free: fill it before waiting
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
        }
        return true;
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
        HttpResult result;
        result.failure = failure;
        result.errorDescription = std::move(description);
        result.finalUrl = transfer->request().url();
        post(std::move(transfer), std::move(result));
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

        const bool isPost = request.method() == HttpRequest::Method::Post;
        if (isPost) {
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
        CURL* h = ex->easy.get();
        if (!h) {
            failEarly(std::move(transfer), HttpFailure::Other, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            return;
        }
        ex->transfer = transfer;
        ex->easy.setUrl(std::move(url));

        setCommonOptions(*ex);
        setHeaders(*ex, request);
        if (isPost)
            setFormBody(*ex, request);
        else
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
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
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(h, CURLOPT_SHARE, m_share.get());
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Vantor/" VANTOR_VERSION);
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
        const bool isPost = request.method() == HttpRequest::Method::Post;
        bool userExpect = false;
        if (isPost)
            ex.easy.appendHeader("Content-Type", std::string(request.isMultipart() ? kMultipartContentType
                                                                                   : kFormUrlEncodedContentType));
        for (const auto& [name, value] : request.headers()) {
            if (!isValidHeader(name, value)) {
                m_core->log.write(format("HTTP: header %@ left out: not a valid name or value", name));
                continue;
            }
            if (isPost && equalsIgnoringCase(name, "Content-Type"))
                continue;
            userExpect = userExpect || equalsIgnoringCase(name, "Expect");
            ex.easy.appendHeader(name, value);
        }
        if (!userExpect)
            ex.easy.suppressHeader("Expect");
        ex.easy.applyHeaders();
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
            complete(*ex, code);
        }
    }

    void complete(Exchange& ex, CURLcode code)
    {
        HttpResult result;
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

        if (code == CURLE_OK) {
            if ((ex.statusCode == 401 && ex.headerValue("WWW-Authenticate")) ||
                (ex.statusCode == 407 && ex.headerValue("Proxy-Authenticate"))) {
                result.failure = HttpFailure::AuthenticationNeeded;
                result.errorDescription = httpFailureDescription(HttpFailure::AuthenticationNeeded);
            }
            takeResponse(ex, result, true);
        } else {
            HttpFailure failure = detail::failureForCurlCode(code);
            // curl says "unsupported protocol" both for an unusable redirect target and for a
            // reply it cannot read; only the first is about the address.
            if (failure == HttpFailure::BadUrl && !ex.isFollowedRedirect())
                failure = HttpFailure::Other;
            result.failure = failure;
            result.errorDescription = failure == HttpFailure::Other || failure == HttpFailure::Cancelled
                                          ? ex.easy.errorText(code)
                                          : std::string(httpFailureDescription(failure));
            // The status line of a redirect that curl was following belongs to an earlier hop,
            // not to the exchange that failed.
            if (failure == HttpFailure::TooManyRedirects || !ex.isFollowedRedirect())
                takeResponse(ex, result, false);
        }
        post(ex.transfer, std::move(result));
    }

    static void takeResponse(Exchange& ex, HttpResult& result, bool withBody)
    {
        result.statusCode = ex.statusCode;
        result.statusLine = std::move(ex.statusLine);
        result.headers = std::move(ex.headers);
        result.rawBodySize = ex.bodyBytes;
        if (!withBody)
            return;
        std::string charset;
        if (const auto contentType = result.header("Content-Type"))
            charset = bodyCharsetOfContentType(*contentType);
        result.body = decodeTextToUtf8(std::move(ex.body), charset);
    }

    void checkTimeouts()
    {
        const auto now = SteadyClock::now();
        for (auto it = m_running.begin(); it != m_running.end();) {
            Exchange& ex = **it;
            if (ex.timeout.count() > 0 && now - ex.lastProgress >= ex.timeout) {
                curl_multi_remove_handle(m_multi.get(), ex.easy.get());
                HttpResult result;
                result.failure = HttpFailure::TimedOut;
                result.errorDescription = httpFailureDescription(HttpFailure::TimedOut);
                result.finalUrl = ex.transfer->request().url();
                if (!ex.isFollowedRedirect())
                    takeResponse(ex, result, false);
                post(ex.transfer, std::move(result));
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

    void post(std::shared_ptr<HttpTransferImpl> transfer, HttpResult result)
    {
        if (transfer->isCancelled())
            return;  // saves the trip; deliver() checks again where it counts
        auto shared = std::make_shared<HttpResult>(std::move(result));
        m_core->dispatcher.post([transfer = std::move(transfer), shared] { transfer->deliver(*shared); });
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
};

}  // namespace

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : m_options(std::move(options))
{
    detail::ensureCurlGlobalInit();
    AppContext& context = AppContext::current();
    m_core = std::make_shared<HttpClientCore>(context.dispatcher(), context.log(), m_options);
    auto worker = std::make_shared<HttpWorker>(m_core);
    m_worker = std::thread([worker] { worker->run(); });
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
