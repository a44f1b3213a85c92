#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "network/NetworkHeader.h"
#include "network/http/HttpClient.h"

namespace vantor {

// Sends requests for registered receivers, keeps the requests in flight, and calls each
// receiver back once with the outcome, after asking the filter whether a finished request
// counts as a success. The HTTP work runs on the client's worker thread; everything here runs
// on the main thread.
class NetworkManager {
public:
    // Works in the given context (its dispatcher); without one, in the context installed where
    // it is made.
    explicit NetworkManager(HttpClient::Options options = {});
    NetworkManager(AppContext& context, HttpClient::Options options);
    virtual ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    bool registNetwork(NetworkProtocol* receiver);
    bool checkRegist(NetworkProtocol* receiver) const;
    // Forgets the receiver and cancels its requests in flight.
    bool unregistNetwork(NetworkProtocol* receiver);
    // Cancels a request; no callback reaches anybody for it afterwards. Harmless for a
    // finished request or none.
    void cancelHeader(const std::shared_ptr<NetworkHeader>& header);

    // Whether a finished request counts as a success. The base accepts nothing.
    virtual bool filter(NetworkHeader& header);

    // Generic operations (no part of the application uses them at present).
    std::shared_ptr<NetworkHeader> addGetOperation(const std::string& url, std::uint64_t reqType,
                                                   NetworkProtocol* receiver);
    // Values that are raw bytes (the first alternative of the map's variant) go as file parts
    // "pic.jpg" of content type "file"; texts as values.
    using PostValue = std::variant<std::vector<unsigned char>, std::string>;
    std::shared_ptr<NetworkHeader> addPostOperation(const std::string& url, std::uint64_t reqType,
                                                    const std::map<std::string, PostValue>& postDatas,
                                                    NetworkProtocol* receiver);
    std::shared_ptr<NetworkHeader> downloadImage(const std::string& url, const std::string& localFile,
                                                 NetworkProtocol* receiver);
    std::shared_ptr<NetworkHeader> downloadAndResizeImage(const std::string& url, const std::string& localFile,
                                                          NetworkProtocol* receiver);
    const std::string& downloadImageFolder() const { return m_downloadImageFolder; }
    void setDownloadImageFolder(std::string folder) { m_downloadImageFolder = std::move(folder); }

    // Requests queued or running.
    std::size_t requestsInFlight() const { return m_queueMapping.size(); }
    HttpClient& client() { return *m_client; }
    // Replaces the HTTP client (tests trust their own certificate this way); requests in
    // flight are cancelled.
    void setClientOptions(HttpClient::Options options);

protected:
    // Queues the header's request and enters it in the table of requests in flight.
    void enqueue(const std::shared_ptr<NetworkHeader>& header);
    // Enters a header whose request cannot be sent and reports `description` as its failure
    // from the main loop, like any other failure, after the caller has returned.
    void failLater(const std::shared_ptr<NetworkHeader>& header, const std::string& description);

private:
    void requestFinished(std::uint64_t id, HttpResult result);
    void requestFailed(std::uint64_t id, HttpResult result);
    std::shared_ptr<NetworkHeader> download(const std::string& url, const std::string& localFile,
                                            NetworkProtocol* receiver, double timeout, std::uint64_t kind);

    AppContext& m_context;
    std::unique_ptr<HttpClient> m_client;
    // The requests in flight by transfer id. Re-entrant: a receiver may start or cancel
    // requests from inside its callback.
    std::map<std::uint64_t, std::shared_ptr<NetworkHeader>> m_queueMapping;
    mutable std::recursive_mutex m_queueLock;
    std::set<const NetworkProtocol*> m_registedInstances;
    mutable std::recursive_mutex m_registLock;
    std::string m_downloadImageFolder;
    std::uint64_t m_nextLocalId = 1ull << 62;  // ids of requests that never reach the client
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vantor
