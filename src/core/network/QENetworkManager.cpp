#include "network/QENetworkManager.h"

#include <cstdlib>

#include "model/QEApi.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

namespace {

// The diagnostics line of a finished request carries the start of the response, not all of
// it: a body of many megabytes would only flood the log.
constexpr std::size_t kLoggedResponseBytes = 1024;

void addParam(HttpRequest& request, const QEParam& param)
{
    if (param.paramType() == "File")
        request.addFile(param.paramKey(), param.filename());
    else
        request.addValue(param.paramKey(), param.paramValue());
}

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
    const std::optional<std::string> address = api->requestUrlString();
    vlog(format("%@", address));
    registNetwork(receiver);

    HttpRequest request(address.value_or(std::string()));
    const auto& group = api->selectedParamGroup();
    if (group && !group->postDatas().empty()) {
        request.setMethod(HttpRequest::Method::Post);
        for (const auto& param : group->postDatas())
            addParam(request, *param);
        if (QEProject* project = api->project()) {
            for (const auto& common : project->commonPostDatas())
                if (!QEParam::listHasKey(group->postDatas(), common->paramKey()))
                    addParam(request, *common);
        }
    }
    for (const auto& h : api->apiHeaders())
        if (!h->headerKey().empty() && !h->headerValue().empty())
            request.setHeader(h->headerKey(), h->headerValue());
    request.setTimeoutSeconds(m_requestTimeout);

    auto header = std::make_shared<NetworkHeader>();
    header->netDelegate = receiver;
    header->request = std::move(request);
    header->requestData = api;
    header->reqType = NetworkHeader::kApiRequest;
    if (address)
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
