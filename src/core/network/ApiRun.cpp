#include "network/ApiRun.h"

#include <new>

#include "json/JsonReader.h"
#include "model/DictRead.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"
#include "util/HttpStatusLine.h"
#include "util/VxUtil.h"

namespace vantor {

static_assert(QEApiResult::kResponsePadding == kJsonReadPadding);

ApiRun::ApiRun(QEApi& api) : m_api(api) {}

ApiRun::~ApiRun()
{
    // A receiver that goes away must not be called back. A request in flight holds the Api, so
    // this is only ever a request the manager is letting go of (its header is gone already,
    // maybe with the manager itself): nothing is left to unregister then.
    if (m_requestHeader.expired())
        return;
    if (auto* manager = m_api.context().serviceIfCreated<QENetworkManager>())
        manager->unregistNetwork(this);
}

bool ApiRun::start()
{
    if (m_api.status() == QEApi::kRunning)
        return false;
    auto me = m_api.self<QEApi>();
    // Nothing of the stored results changes before the response is there: a run that fails or
    // is cancelled must not cost the user a recorded response.
    m_startedAt = m_api.context().clock().now();
    const auto& group = m_api.selectedParamGroup();
    m_groupName = group ? std::optional<std::string>(group->name()) : std::nullopt;
    m_makesResult = integerValueOf(std::string_view(m_api.autoCreateNewResult())) == 1 || m_api.results().empty();

    RichText& log = m_api.log();
    log.append(QEApi::attributedString("\n"));
    log.append(m_api.attributedLogTime());
    log.append(QEApi::attributedString("Request started...\n"));
    m_api.refreshLog();
    m_api.switchStatus(QEApi::kRunning);
    m_requestHeader = m_api.context().service<QENetworkManager>().startRequestForApi(me, this);
    return true;
}

RunOutcome runOutcome(const QEApi& api)
{
    switch (api.status()) {
        case QEApi::kRunning:
            return RunOutcome::Running;
        case QEApi::kFailed:
            return RunOutcome::Failed;
        case QEApi::kSucceeded:
            break;
        default:
            return RunOutcome::None;
    }
    if (const ApiRun* run = api.attachmentIfMade<ApiRun>(); run && run->lastOutcome())
        return *run->lastOutcome();
    // A workspace as loaded: the selected result is what the last run left.
    const auto& result = api.selectedResult();
    if (!result)
        return RunOutcome::Success;
    if (isHttpErrorStatus(result->responseStatusCode()))
        return RunOutcome::HttpError;
    switch (result->checkBody()) {
        case QEApiResult::BodyCheck::Json:
            return RunOutcome::Success;
        case QEApiResult::BodyCheck::Unread:
            return RunOutcome::Unread;
        case QEApiResult::BodyCheck::NotJson:
            break;
    }
    return RunOutcome::NotJson;
}

namespace {

// The media type of a Content-Type value, without its parameters.
std::string mediaType(std::optional<std::string_view> contentType)
{
    if (!contentType)
        return {};
    std::string_view type = *contentType;
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    return std::string(type);
}

// Whether the body was meant to be JSON: it says so, or it starts like a document. Such a body
// failed to parse; anything else (an image, a page, nothing) simply is no JSON.
bool meantAsJson(std::string_view type, std::string_view body)
{
    if (type.find("json") != std::string_view::npos)
        return true;
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
}

}  // namespace

void ApiRun::networkFinished(NetworkHeader& header)
{
    RichText& log = m_api.log();
    auto me = m_api.self<QEApi>();  // the run's last callback may drop the header that holds us
    const HttpResult& response = header.result;
    const bool httpError = isHttpErrorStatus(httpStatusCode(response.statusLine));
    log.append(m_api.attributedLogTime());
    // An error status is logged in the failure colour, so it cannot pass for a success.
    log.append(QEApi::attributedString(format("Request success...%@\n", response.statusLine),
                                       httpError ? QEApi::kFailureRed : QEApi::kSuccessGreen, false));
    m_api.refreshLog();

    auto& center = m_api.context().notifications();
    // The body is checked in place and then handed over whole: the result keeps it without a
    // copy, and the field trees are built from it (one parse) when somebody asks for them.
    JsonReadError readError;
    bool isJson = false;
    if (!header.data.empty()) {
        try {
            padForReading(header.data, kJsonReadPadding);
            // The client checks a UTF-8 body as it takes it over; only what it could not vouch
            // for is read here.
            isJson = response.bodyIsJson || isJsonDocument(header.data, header.data.capacity(), readError);
        } catch (const std::bad_alloc&) {
            readError.outOfMemory = true;
        }
    }
    if (readError.outOfMemory) {
        // The body may well be JSON; what failed was this process, and the user should know
        // which of the two it was.
        log.append(m_api.attributedLogTime());
        log.append(
            QEApi::attributedString(notEnoughMemoryText(header.data.size()) + "...\n", QEApi::kFailureRed, true));
        m_api.refreshLog();
    } else if (!isJson) {
        const std::string type = mediaType(response.header("Content-Type"));
        log.append(m_api.attributedLogTime());
        if (meantAsJson(type, header.data)) {
            log.append(QEApi::attributedString("Json parse failed...\n", QEApi::kFailureRed, true));
        } else {
            const std::string what = type.empty() ? std::string("no content type") : type;
            // The bytes as they came, before any charset was read into UTF-8.
            const auto bytes = static_cast<long>(response.rawBodySize > 0 ? response.rawBodySize : header.data.size());
            const std::string size = header.data.empty() ? std::string("empty") : format("%ld bytes", bytes);
            log.append(QEApi::attributedString(format("Response is not JSON (%@, %@)...\n", what, size),
                                               QEApi::kNotJsonGrey, false));
        }
        m_api.refreshLog();
        center.post(ApiParseFailedNotification{});
    }

    // Only now is a result picked or made, and it gets the whole run at once.
    if (m_makesResult || m_api.results().empty()) {
        auto result = m_api.defaultApiResult();
        result->setRowIndex(static_cast<std::int64_t>(m_api.results().size()));
        result->setName(m_api.newResultValueByValue("Result", "name"));
        m_api.appendResult(result);
        m_api.switchResult(result);
    } else if (!m_api.selectedResult()) {
        m_api.switchResult(m_api.results().front());
    }
    std::string headerText;
    for (const auto& [name, value] : response.headers)
        headerText += format("%@:  %@\n", name, value);
    const std::shared_ptr<QEApiResult> result = m_api.selectedResult();
    result->start(m_startedAt);
    result->stop();
    result->setGroupName(m_groupName);
    result->setResponseStatus(response.statusLine);
    if (readError.outOfMemory)
        result->setResponseBody(SharedText(std::move(header.data)));  // not known either way
    else
        result->setResponseBody(SharedText(std::move(header.data)), isJson);
    result->setResponseHeaders(std::move(headerText));
    ApiChildrenChangedNotification reload;
    reload.api = me;
    reload.type = "result";
    reload.operation = ChangeOperation::Reload;
    center.post(reload);
    center.post(ApiResultSelectionChangedNotification{me, std::string("result"), ChangeOperation::Reload});

    m_lastOutcome = httpError               ? RunOutcome::HttpError
                    : readError.outOfMemory ? RunOutcome::Unread
                    : isJson                ? RunOutcome::Success
                                            : RunOutcome::NotJson;
    m_api.expandedItems().clear();
    m_api.reloadMappingFields();
    m_api.switchStatus(QEApi::kSucceeded);
    // The run is over: the header no longer needs to hold the Api, nor the Api the header.
    m_requestHeader.reset();
    center.post(ApiRequestFinishedNotification{me});
}

void ApiRun::networkFailed(NetworkHeader& header)
{
    RichText& log = m_api.log();
    auto me = m_api.self<QEApi>();
    log.append(m_api.attributedLogTime());
    log.append(QEApi::attributedString(format("Request failed...%@\n", header.data), QEApi::kFailureRed, true));
    m_api.refreshLog();
    // No response: the stored results keep what they hold, the failure shows in the log and
    // the status only.
    m_lastOutcome = RunOutcome::Failed;
    m_api.switchStatus(QEApi::kFailed);
    m_requestHeader.reset();
    m_api.context().notifications().post(ApiRequestFinishedNotification{me});
}

void ApiRun::cancel()
{
    RichText& log = m_api.log();
    if (const auto header = m_requestHeader.lock())
        m_api.context().service<QENetworkManager>().cancelHeader(header);
    m_requestHeader.reset();
    log.append(m_api.attributedLogTime());
    log.append(QEApi::attributedString("Request Canceled...\n", QEApi::kCancelOrange, false));
    m_api.refreshLog();
    m_api.switchStatus(QEApi::kIdle);
}

}  // namespace vantor
