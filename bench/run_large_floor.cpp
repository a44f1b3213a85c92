// The floor for `vantor-cli run` of one large JSON response: libcurl reads the body into one
// buffer sized from its Content-Length, then a warm simdjson parser validates it. Nothing the
// run does on top (log, result, workspace) is here, so the run's CPU and memory over these are
// what it costs beyond receiving and checking the bytes.
//
//   run_large_floor URL
//
// Prints one line to standard error: "floor_cpu_s <seconds> bytes <n>", the process's CPU time
// without the parse that warms the parser (its allocation and first touch of its buffers).

#include <curl/curl.h>
#include <simdjson.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Buffer {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    bool reserve(std::size_t wanted)
    {
        if (wanted <= capacity)
            return true;
        char* grown = static_cast<char*>(std::realloc(data, wanted));
        if (!grown)
            return false;
        data = grown;
        capacity = wanted;
        return true;
    }
};

struct Receiver {
    CURL* easy = nullptr;
    Buffer body;
    bool sized = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* r = static_cast<Receiver*>(user);
    const std::size_t length = size * count;
    if (!r->sized) {
        r->sized = true;
        curl_off_t claimed = -1;
        curl_easy_getinfo(r->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &claimed);
        if (claimed > 0 && !r->body.reserve(static_cast<std::size_t>(claimed) + simdjson::SIMDJSON_PADDING))
            return CURL_WRITEFUNC_ERROR;
    }
    if (r->body.size + length + simdjson::SIMDJSON_PADDING > r->body.capacity &&
        !r->body.reserve((r->body.size + length) * 2 + simdjson::SIMDJSON_PADDING))
        return CURL_WRITEFUNC_ERROR;
    std::memcpy(r->body.data + r->body.size, data, length);
    r->body.size += length;
    return length;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Receiver receiver;
    receiver.easy = curl_easy_init();
    curl_easy_setopt(receiver.easy, CURLOPT_URL, argv[1]);
    curl_easy_setopt(receiver.easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(receiver.easy, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(receiver.easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(receiver.easy, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(receiver.easy);
    curl_easy_cleanup(receiver.easy);
    if (code != CURLE_OK) {
        std::fprintf(stderr, "transfer failed: %s\n", curl_easy_strerror(code));
        return 1;
    }

    // The warm-up: the parser allocates and first touches its buffers here, as a parser kept
    // by a thread between documents would have done long before.
    simdjson::dom::parser parser;
    const double beforeWarmup = cpuSeconds();
    if (parser.parse(receiver.body.data, receiver.body.size, false).error()) {
        std::fprintf(stderr, "not JSON\n");
        return 1;
    }
    const double warmup = cpuSeconds() - beforeWarmup;
    const auto error = parser.parse(receiver.body.data, receiver.body.size, false).error();
    if (error) {
        std::fprintf(stderr, "not JSON: %s\n", simdjson::error_message(error));
        return 1;
    }
    std::fprintf(stderr, "floor_cpu_s %.3f bytes %zu\n", cpuSeconds() - warmup, receiver.body.size);
    std::free(receiver.body.data);
    curl_global_cleanup();
    return 0;
}
