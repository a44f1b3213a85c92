#include "network/QENetworkManager.h"

#include <cstdlib>

#include "model/QEApi.h"
#include "network/ApiRequest.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

namespace {

// The diagnostics line of a finished request carries the start of the response, not all of
// it: a body of many megabytes would only flood the log.
constexpr std::size_t kLoggedResponseBytes = 1024;

}  // namespace

QENetworkManager::QENetworkManager() : NetworkManager(defaultClientOptions()) {}

HttpClient::Options QENetworkManager::defaultClientOptions()
{
    HttpClient::Options options;
    if (auto text = AppContext::current().userDefaults().string(kResponseLimitKey)) {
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
    if (built.address)
        enqueue(header);
    else
        failLater(header, kNoAddressDescription);
    return header;
}

bool QENetworkManager::filter(NetworkHeader& header)
{
    if (header.reqType != NetworkHeader::kImageDownload && header.reqType != NetworkHeader::kImageDownloadResize) {
        std::string shown = header.data.substr(0, kLoggedResponseBytes);
        if (header.data.size() > kLoggedResponseBytes)
            shown += format("... (%ld bytes)", header.data.size());
        vlog(format("%@:%@", header.reqName, shown));
    }
    return true;
}

}  // namespace vantor
