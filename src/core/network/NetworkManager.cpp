/*
 * Starts HTTP transfers for registered receivers and turns each completion into a callback. The
 * request functions fill a NetworkHeader and pass it to enqueue, which files it in m_queueMapping
 * under the transfer's id. The completion looks that id up again, stores the result in the header,
 * calls the receiver if it is still registered, and drops the entry. Cancelling works by removing
 * the entry, so a completion that finds none stays silent. failLater sends a request that cannot
 * be sent down the same failure path.
 */
#include "network/NetworkManager.h"

#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

NetworkManager::NetworkManager(HttpClient::Options options) : NetworkManager(AppContext::current(), std::move(options))
{
}

NetworkManager::NetworkManager(AppContext& context, HttpClient::Options options)
    : m_context(context), m_client(std::make_unique<HttpClient>(context, std::move(options)))
{
}

// The flag goes down first: a completion or posted failure still waiting holds its own copy of
// m_alive and returns before it touches the destroyed manager.
NetworkManager::~NetworkManager()
{
    *m_alive = false;
    m_client.reset();  // cancels every transfer in its queue
    m_queueMapping.clear();
}

void NetworkManager::setClientOptions(HttpClient::Options options)
{
    std::lock_guard lock(m_queueLock);
    // m_alive stays true here, so it cannot hold back a completion of these requests; taking away
    // the receiver and the table entry does.
    for (auto& [key, header] : m_queueMapping) {
        header->netDelegate = nullptr;
        if (header->transfer)
            header->transfer->cancel();
    }
    m_queueMapping.clear();
    m_client = std::make_unique<HttpClient>(m_context, std::move(options));
}

// Registrations are not counted: a receiver added twice is in the set once, and a single
// unregistNetwork removes it.
bool NetworkManager::registNetwork(NetworkProtocol* receiver)
{
    if (!receiver)
        return false;
    std::lock_guard lock(m_registLock);
    m_registedInstances.insert(receiver);
    return true;
}

bool NetworkManager::checkRegist(NetworkProtocol* receiver) const
{
    if (!receiver)
        return false;
    std::lock_guard lock(m_registLock);
    return m_registedInstances.count(receiver) != 0;
}

bool NetworkManager::unregistNetwork(NetworkProtocol* receiver)
{
    if (!receiver)
        return false;
    {
        // This lock is released before the queue lock is taken. requestFinished and requestFailed
        // take the registration lock while holding the queue lock, so nesting them the other way
        // round here could deadlock.
        std::lock_guard lock(m_registLock);
        m_registedInstances.erase(receiver);
    }
    std::lock_guard lock(m_queueLock);
    for (auto it = m_queueMapping.begin(); it != m_queueMapping.end();) {
        const auto& header = it->second;
        if (header->netDelegate != receiver) {
            ++it;
            continue;
        }
        vlog(format("unregist %@", static_cast<const void*>(receiver)));
        header->netDelegate = nullptr;
        if (header->transfer)
            header->transfer->cancel();
        // No callback will come for it: it leaves the table now.
        it = m_queueMapping.erase(it);
    }
    return true;
}

void NetworkManager::cancelHeader(const std::shared_ptr<NetworkHeader>& header)
{
    if (!header)
        return;
    std::lock_guard lock(m_queueLock);
    header->netDelegate = nullptr;
    if (header->transfer)
        header->transfer->cancel();
    auto it = m_queueMapping.find(header->key);
    // The key alone does not prove ownership: it is 0 in a header that was never queued. The entry
    // goes only if it holds this very header.
    if (it != m_queueMapping.end() && it->second == header)
        m_queueMapping.erase(it);
}

// With this base version a finished request, even one with status 200, reaches its receiver
// through networkFailed. Its replyType stays 0 then, unlike after a real failure.
bool NetworkManager::filter(NetworkHeader&)
{
    return false;
}

void NetworkManager::enqueue(const std::shared_ptr<NetworkHeader>& header)
{
    // The completion never runs from inside start(), so the id is known when it does.
    auto id = std::make_shared<std::uint64_t>(0);
    // The callback is built before the transfer exists, so it shares a cell for the id, which is
    // filled in once start() has returned.
    auto transfer = m_client->start(header->request, [this, alive = m_alive, id](HttpResult result) {
        if (!*alive)
            return;
        if (result.finished())
            requestFinished(*id, std::move(result));
        else
            requestFailed(*id, std::move(result));
    });
    *id = transfer->id();
    header->key = *id;
    header->transfer = std::move(transfer);
    std::lock_guard lock(m_queueLock);
    m_queueMapping[header->key] = header;
}

void NetworkManager::failLater(const std::shared_ptr<NetworkHeader>& header, const std::string& description)
{
    {
        std::lock_guard lock(m_queueLock);
        // Local ids count up from 2^62, which keeps them apart from transfer ids below that value
        // in the same table.
        header->key = m_nextLocalId++;
        m_queueMapping[header->key] = header;
    }
    // Only the key is captured, not the header. If the request is cancelled before the dispatcher
    // runs this, requestFailed finds no entry and makes no callback.
    m_context.dispatcher().post([this, alive = m_alive, key = header->key, description] {
        if (!*alive)
            return;
        HttpResult result;
        result.failure = HttpFailure::Other;
        result.errorDescription = description;
        requestFailed(key, std::move(result));
    });
}

void NetworkManager::requestFinished(std::uint64_t id, HttpResult result)
{
    // Held through the callback as well. The mutex is recursive, so the receiver can cancel or
    // start requests on this thread without blocking itself.
    std::lock_guard lock(m_queueLock);
    auto it = m_queueMapping.find(id);
    if (it == m_queueMapping.end())
        return;  // cancelled
    // This copy keeps the header alive when the callback cancels the request and so erases the
    // table's entry.
    std::shared_ptr<NetworkHeader> header = it->second;
    header->result = std::move(result);
    // The body moves out of result into data. An image download leaves data alone, since it holds
    // the local file name.
    if (header->reqType != NetworkHeader::kImageDownload && header->reqType != NetworkHeader::kImageDownloadResize)
        header->data = std::move(header->result.body);
    NetworkProtocol* receiver = header->netDelegate;
    if (filter(*header)) {
        if (checkRegist(receiver))
            receiver->networkFinished(*header);
    } else if (checkRegist(receiver)) {
        receiver->networkFailed(*header);
    }
    // The callback may have erased the entry and left the earlier iterator dangling, so it is
    // looked up again.
    it = m_queueMapping.find(id);
    if (it != m_queueMapping.end() && it->second == header)
        m_queueMapping.erase(it);
}

void NetworkManager::requestFailed(std::uint64_t id, HttpResult result)
{
    std::lock_guard lock(m_queueLock);
    auto it = m_queueMapping.find(id);
    if (it == m_queueMapping.end())
        return;  // cancelled
    std::shared_ptr<NetworkHeader> header = it->second;
    vlog(result.errorDescription);
    header->result = std::move(result);
    const HttpResult& r = header->result;
    // A status code of 404 gives "404::" followed by the status line. That form lasts only for
    // image downloads, where it replaces the local file name.
    header->data = r.hasStatusLine() ? format("%d::%@", r.statusCode, r.statusLine) : r.errorDescription;
    // An Api request always reports the description.
    if (header->reqType != NetworkHeader::kImageDownload && header->reqType != NetworkHeader::kImageDownloadResize)
        header->data = r.errorDescription;
    header->replyType = NetworkHeader::kReplyFailed;
    NetworkProtocol* receiver = header->netDelegate;
    if (checkRegist(receiver))
        receiver->networkFailed(*header);
    it = m_queueMapping.find(id);
    if (it != m_queueMapping.end() && it->second == header)
        m_queueMapping.erase(it);
}

// A null receiver does not stop the request: registNetwork's answer is ignored, and the outcome is
// only written into the returned header.
std::shared_ptr<NetworkHeader> NetworkManager::addGetOperation(const std::string& url, std::uint64_t reqType,
                                                               NetworkProtocol* receiver)
{
    registNetwork(receiver);
    vlog(format("murl:{%@}", url));
    auto header = std::make_shared<NetworkHeader>();
    header->request = HttpRequest(url);
    header->request.setTimeoutSeconds(20);
    header->netDelegate = receiver;
    header->reqType = reqType;
    enqueue(header);
    return header;
}

std::shared_ptr<NetworkHeader> NetworkManager::addPostOperation(const std::string& url, std::uint64_t reqType,
                                                                const std::map<std::string, PostValue>& postDatas,
                                                                NetworkProtocol* receiver)
{
    registNetwork(receiver);
    auto header = std::make_shared<NetworkHeader>();
    header->request = HttpRequest(url, HttpRequest::Method::Post);
    header->request.setTimeoutSeconds(30);
    // The map is sorted, so the parts are added in key order, "a" before "b", whatever order the
    // caller inserted them in.
    for (const auto& [key, value] : postDatas) {
        if (const auto* bytes = std::get_if<std::vector<unsigned char>>(&value))
            header->request.addData(key, std::string(bytes->begin(), bytes->end()), "pic.jpg", "file");
        else
            header->request.addValue(key, std::get<std::string>(value));
    }
    header->netDelegate = receiver;
    header->reqType = reqType;
    enqueue(header);
    return header;
}

// Unlike the GET and POST operations, this returns null without a receiver. An empty url or
// localFile also gives null, but the receiver is registered by then and stays so.
std::shared_ptr<NetworkHeader> NetworkManager::download(const std::string& url, const std::string& localFile,
                                                        NetworkProtocol* receiver, double timeout, std::uint64_t kind)
{
    if (!registNetwork(receiver)) {
        vlog(format("registed %@ failed...", static_cast<const void*>(receiver)));
        return nullptr;
    }
    if (url.empty() || localFile.empty())
        return nullptr;
    auto header = std::make_shared<NetworkHeader>();
    header->request = HttpRequest(url);
    header->request.setTimeoutSeconds(timeout);
    header->request.setDownloadDestination(format("%@/%@", m_downloadImageFolder, localFile), true);
    header->netDelegate = receiver;
    header->reqType = kind;
    header->data = localFile;
    enqueue(header);
    return header;
}

std::shared_ptr<NetworkHeader> NetworkManager::downloadImage(const std::string& url, const std::string& localFile,
                                                             NetworkProtocol* receiver)
{
    return download(url, localFile, receiver, 10, NetworkHeader::kImageDownload);
}

// The kind is only a mark on the header; the transfer differs from downloadImage in its time-out,
// 30 seconds instead of 10.
std::shared_ptr<NetworkHeader> NetworkManager::downloadAndResizeImage(const std::string& url,
                                                                      const std::string& localFile,
                                                                      NetworkProtocol* receiver)
{
    return download(url, localFile, receiver, 30, NetworkHeader::kImageDownloadResize);
}

}  // namespace vantor
