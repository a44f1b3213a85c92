/*
 * Turns an Api into a network request and treats any response that completes as a success.
 * startRequestForApi has buildApiRequest describe the request, wraps it in a NetworkHeader and
 * hands it to the base class, which either sends it or reports it as failed. Once a response is
 * complete, the base class calls filter before it calls the receiver.
 */
#include "network/QENetworkManager.h"

#include <cstdlib>

#include "model/QEApi.h"
#include "network/ApiRequest.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

QENetworkManager::QENetworkManager() : QENetworkManager(AppContext::current()) {}

QENetworkManager::QENetworkManager(AppContext& context) : NetworkManager(context, defaultClientOptions(context)) {}

HttpClient::Options QENetworkManager::defaultClientOptions(AppContext& context)
{
    HttpClient::Options options;
    // The whole text must be a number from 1 to 1048576, or the client's own default stays. "512"
    // gives 512 << 20 = 536870912 bytes. "512MB" and "0" are ignored, and so is "-1", which
    // strtoull wraps to a value above the limit.
    if (auto text = context.userDefaults().string(kResponseLimitKey)) {
        char* end = nullptr;
        const unsigned long long mib = std::strtoull(text->c_str(), &end, 10);
        if (end != text->c_str() && *end == '\0' && mib > 0 && mib <= (std::uint64_t{1} << 20))
            options.maxBodyBytes = mib << 20;
    }
    return options;
}

QENetworkManager& QENetworkManager::shared()
{
    return AppContext::current().service<QENetworkManager>();
}

std::shared_ptr<NetworkHeader> QENetworkManager::startRequestForApi(const std::shared_ptr<QEApi>& api,
                                                                    NetworkProtocol* receiver)
{
    // The same description the Api view previews and "Copy as cURL" writes out.
    ApiRequest built = buildApiRequest(*api);
    vlog(format("%@", built.address));
    for (const auto& left : built.leftOutHeaders)
        vlog(format("header %@ not sent: %@", left.name, left.reason));
    registNetwork(receiver);

    HttpRequest request = std::move(built.request);
    request.setTimeoutSeconds(m_requestTimeout);

    auto header = std::make_shared<NetworkHeader>();
    header->netDelegate = receiver;
    header->request = std::move(request);
    header->requestData = api;
    header->reqType = NetworkHeader::kApiRequest;
    // The header is complete before this point, because either call enters it in the table. A
    // request that cannot be sent still returns a header, so the caller can cancel it like a sent
    // one.
    if (!built.address)
        failLater(header, kNoAddressDescription);
    else if (built.refusal)
        failLater(header, *built.refusal);
    else
        enqueue(header);
    return header;
}

// requestFinished has already moved the body into data, so its size is read there. A status of 404
// or 500 is accepted too.
bool QENetworkManager::filter(NetworkHeader& header)
{
    if (header.reqType != NetworkHeader::kImageDownload && header.reqType != NetworkHeader::kImageDownloadResize) {
        // The size and kind of the response, never its text: a body may hold anything, from
        // images to personal data, and belongs in the run's result, not in a log.
        const auto type = header.result.header("Content-Type");
        vlog(format("%@:%@ %ld bytes (%@)", header.reqName, header.result.statusLine,
                    static_cast<long>(header.data.size()), type ? std::string(*type) : std::string("no content type")));
    }
    return true;
}

}  // namespace vantor
