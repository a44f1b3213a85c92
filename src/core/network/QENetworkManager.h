#pragma once

#include "network/NetworkManager.h"

namespace vantor {

class QEApi;

// The request manager of the application: builds and sends the request of an Api and accepts
// every finished request as a success. One per context (the process), made on first use.
class QENetworkManager final : public NetworkManager {
public:
    // The user default that caps a response body kept in memory, in MiB (default 256): a
    // body past it fails its run instead of filling memory and the workspace file.
    static constexpr const char* kResponseLimitKey = "VANTOR_RESPONSE_LIMIT_MB";

    QENetworkManager();
    explicit QENetworkManager(AppContext& context);
    // The one of the installed context.
    static QENetworkManager& shared();

    // The client options with the response limit of the context's user defaults.
    static HttpClient::Options defaultClientOptions(AppContext& context);

    // Builds the Api's request (address, GET or form POST, headers, time-out) and queues it;
    // `receiver` is called back once. An Api without a request address sends nothing: its
    // request fails from the main loop with "Please specify url first.".
    std::shared_ptr<NetworkHeader> startRequestForApi(const std::shared_ptr<QEApi>& api, NetworkProtocol* receiver);

    bool filter(NetworkHeader& header) override;

    // The time-out of Api requests: no progress for this long fails the request. 30 seconds;
    // tests make it short.
    double requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(double seconds) { m_requestTimeout = seconds; }

    static constexpr const char* kNoAddressDescription = "Please specify url first.";

private:
    double m_requestTimeout = HttpRequest::kDefaultTimeoutSeconds;
};

}  // namespace vantor
