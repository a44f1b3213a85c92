#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/QEApi.h"
#include "network/NetworkHeader.h"

namespace vantor {

// What the last run of an Api came to, as the status icon, the log and the command line tell
// it: a response with a 2xx-3xx status and a JSON body, an HTTP error status (4xx, 5xx), a
// response that is not JSON, one there was not enough memory to read, or no response at all.
enum class RunOutcome { None, Running, Success, HttpError, NotJson, Unread, Failed };

// The run of one Api: sends its request, logs, and records the response as one of the Api's
// results. Made on first use and kept with the Api (see ApiAttachment).
class ApiRun final : public ApiAttachment, public NetworkProtocol {
public:
    explicit ApiRun(QEApi& api);
    ~ApiRun() override;
    ApiRun(const ApiRun&) = delete;
    ApiRun& operator=(const ApiRun&) = delete;

    static ApiRun& of(QEApi& api) { return api.attachment<ApiRun>(); }

    // Starts a run: logs, switches the Api to running and sends the request. The result that is
    // to hold the response is picked or made when the response is there, so a run that fails
    // or is cancelled leaves every stored result as it was. False, doing nothing, when the Api
    // is already running.
    bool start();
    // Stops a run in any status; no callback comes for the cancelled request.
    void cancel();
    void networkFinished(NetworkHeader& header) override;
    void networkFailed(NetworkHeader& header) override;

    // When the running or last run started, in the clock's seconds; 0 before the first.
    double startedAt() const { return m_startedAt; }
    // The request in flight, if any.
    std::shared_ptr<NetworkHeader> requestHeader() const { return m_requestHeader.lock(); }
    // What the last run of this session came to, when there was one.
    const std::optional<RunOutcome>& lastOutcome() const { return m_lastOutcome; }

private:
    QEApi& m_api;
    // Held by the request manager while in flight. The header holds the Api (and so this run)
    // until the request ends; held here as well, the two would keep each other alive when the
    // manager goes away with the request still in flight.
    std::weak_ptr<NetworkHeader> m_requestHeader;
    // The run in flight: when it started, the group it sends, whether its response gets a
    // result of its own.
    double m_startedAt = 0;
    std::optional<std::string> m_groupName;
    bool m_makesResult = false;
    std::optional<RunOutcome> m_lastOutcome;
};

// What the Api's last run came to: the run of this session when there was one, else what the
// loaded status and selected result tell.
RunOutcome runOutcome(const QEApi& api);

}  // namespace vantor
