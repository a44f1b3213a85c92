#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "network/http/HttpRequest.h"
#include "network/http/HttpResult.h"
#include "network/http/HttpTransfer.h"

namespace vantor {

class NetworkHeader;
class QEObject;

// Who a request manager calls back. Exactly one of the two arrives per request, on the main
// thread, unless the request was cancelled first.
class NetworkProtocol {
public:
    virtual ~NetworkProtocol() = default;
    // The request finished (a complete response, any status) and the filter accepted it.
    virtual void networkFinished(NetworkHeader& header) = 0;
    // The request failed, or it finished and the filter rejected it.
    virtual void networkFailed(NetworkHeader& header) = 0;
};

// The record of one request in flight.
class NetworkHeader final {
public:
    // Request kinds.
    static constexpr std::uint64_t kImageDownload = 0;
    static constexpr std::uint64_t kImageDownloadResize = 1;
    static constexpr std::uint64_t kApiRequest = 100;
    static constexpr std::uint64_t kReplyFailed = 2;

    std::uint64_t replyType = 0;  // 0 until the request fails, then 2
    std::uint64_t reqType = kApiRequest;
    std::string reqName;  // a label for diagnostics
    // The response text after completion, or the failure description after a failure; for an
    // image download the local file name.
    std::string data;
    // What the request is about: for an Api request the Api. Held while the request is in
    // flight, so the Api outlives its request.
    std::shared_ptr<QEObject> requestData;
    // Who is called back; cleared when the request is cancelled.
    NetworkProtocol* netDelegate = nullptr;
    // The identity of the request in the manager's table of requests in flight.
    std::uint64_t key = 0;
    // The request as built, and its transfer once queued.
    HttpRequest request;
    std::shared_ptr<HttpTransfer> transfer;
    // The whole result the client delivered (status line, headers, body), once it arrived.
    HttpResult result;
};

}  // namespace vantor
