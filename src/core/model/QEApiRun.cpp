#include <new>

#include "json/JsonReader.h"
#include "model/DictRead.h"
#include "model/QEApi.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"
#include "util/HttpStatusLine.h"
#include "util/VxUtil.h"

namespace vantor {

static_assert(QEApiResult::kResponsePadding == kJsonReadPadding);

RichText QEApi::attributedString(const std::string& text)
{
    return attributedString(text, std::nullopt, false);
}

RichText QEApi::attributedString(const std::string& text, std::optional<RgbColor> color, bool bold)
{
    return attributedString(text, color, 12, bold);
}

RichText QEApi::attributedString(const std::string& text, std::optional<RgbColor> color, double fontSize, bool bold)
{
    RichText rich;
    rich.append(TextRun{text, fontSize, bold, color});
    return rich;
}

RichText QEApi::attributedLogTime()
{
    return attributedString(
        VxUtil::timeIntervalSince1970Format(AppContext::current().clock().now(), "[yyyy-MM-dd HH:mm:ss]:"));
}

void QEApi::switchStatus(std::int64_t status)
{
    m_status = status;
    AppContext::current().notifications().post(ApiStatusChangedNotification{self<QEApi>()});
}

void QEApi::clearLog()
{
    m_log = RichText();
    refreshLog();
}

bool QEApi::start()
{
    if (m_status == kRunning)
        return false;
    auto me = self<QEApi>();
    // Nothing of the stored results changes before the response is there: a run that fails or
    // is cancelled must not cost the user a recorded response.
    m_runStartedAt = AppContext::current().clock().now();
    m_runGroupName = m_selectedParamGroup ? std::optional<std::string>(m_selectedParamGroup->name()) : std::nullopt;
    m_runMakesResult = integerValueOf(std::string_view(m_autoCreateNewResult)) == 1 || m_results.empty();

    m_log.append(attributedString("\n"));
    m_log.append(attributedLogTime());
    m_log.append(attributedString("Request started...\n"));
    refreshLog();
    switchStatus(kRunning);
    m_requestHeader = QENetworkManager::shared().startRequestForApi(me, this);
    return true;
}

QEApi::RunOutcome QEApi::runOutcome() const
{
    switch (m_status) {
        case kRunning:
            return RunOutcome::Running;
        case kFailed:
            return RunOutcome::Failed;
        case kSucceeded:
            break;
        default:
            return RunOutcome::None;
    }
    if (m_lastOutcome)
        return *m_lastOutcome;
    // A workspace as loaded: the selected result is what the last run left.
    if (!m_selectedResult)
        return RunOutcome::Success;
    if (isHttpErrorStatus(m_selectedResult->responseStatusCode()))
        return RunOutcome::HttpError;
    switch (m_selectedResult->checkBody()) {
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

void QEApi::networkFinished(NetworkHeader& header)
{
    auto me = self<QEApi>();  // the run's last callback may drop the header that holds us
    const HttpResult& response = header.result;
    const bool httpError = isHttpErrorStatus(httpStatusCode(response.statusLine));
    m_log.append(attributedLogTime());
    // An error status is logged in the failure colour, so it cannot pass for a success.
    m_log.append(attributedString(format("Request success...%@\n", response.statusLine),
                                  httpError ? kFailureRed : kSuccessGreen, false));
    refreshLog();

    auto& center = AppContext::current().notifications();
    // The body is checked in place and then handed over whole: the result keeps it without a
    // copy, and the field trees are built from it (one parse) when somebody asks for them.
    JsonReadError readError;
    bool isJson = false;
    if (!header.data.empty()) {
        try {
            padForReading(header.data, kJsonReadPadding);
            isJson = isJsonDocument(header.data, header.data.capacity(), readError);
        } catch (const std::bad_alloc&) {
            readError.outOfMemory = true;
        }
    }
    if (readError.outOfMemory) {
        // The body may well be JSON; what failed was this process, and the user should know
        // which of the two it was.
        m_log.append(attributedLogTime());
        m_log.append(attributedString(notEnoughMemoryText(header.data.size()) + "...\n", kFailureRed, true));
        refreshLog();
    } else if (!isJson) {
        const std::string type = mediaType(response.header("Content-Type"));
        m_log.append(attributedLogTime());
        if (meantAsJson(type, header.data)) {
            m_log.append(attributedString("Json parse failed...\n", kFailureRed, true));
        } else {
            const std::string what = type.empty() ? std::string("no content type") : type;
            // The bytes as they came, before any charset was read into UTF-8.
            const auto bytes = static_cast<long>(response.rawBodySize > 0 ? response.rawBodySize : header.data.size());
            const std::string size = header.data.empty() ? std::string("empty") : format("%ld bytes", bytes);
            m_log.append(
                attributedString(format("Response is not JSON (%@, %@)...\n", what, size), kNotJsonGrey, false));
        }
        refreshLog();
        center.post(ApiParseFailedNotification{});
    }

    // Only now is a result picked or made, and it gets the whole run at once.
    if (m_runMakesResult || m_results.empty()) {
        auto result = defaultApiResult();
        result->setRowIndex(static_cast<std::int64_t>(m_results.size()));
        result->setName(newResultValueByValue("Result", "name"));
        appendResult(result);
        switchResult(result);
    } else if (!m_selectedResult) {
        switchResult(m_results.front());
    }
    std::string headerText;
    for (const auto& [name, value] : response.headers)
        headerText += format("%@:  %@\n", name, value);
    m_selectedResult->start(m_runStartedAt);
    m_selectedResult->stop();
    m_selectedResult->setGroupName(m_runGroupName);
    m_selectedResult->setResponseStatus(response.statusLine);
    if (readError.outOfMemory)
        m_selectedResult->setResponseBody(SharedText(std::move(header.data)));  // not known either way
    else
        m_selectedResult->setResponseBody(SharedText(std::move(header.data)), isJson);
    m_selectedResult->setResponseHeaders(std::move(headerText));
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
    m_expandedItems.clear();
    reloadMappingFields();
    switchStatus(kSucceeded);
    // The run is over: the header no longer needs to hold the Api, nor the Api the header.
    m_requestHeader.reset();
    center.post(ApiRequestFinishedNotification{me});
}

void QEApi::networkFailed(NetworkHeader& header)
{
    auto me = self<QEApi>();
    m_log.append(attributedLogTime());
    m_log.append(attributedString(format("Request failed...%@\n", header.data), kFailureRed, true));
    refreshLog();
    // No response: the stored results keep what they hold, the failure shows in the log and
    // the status only.
    m_lastOutcome = RunOutcome::Failed;
    switchStatus(kFailed);
    m_requestHeader.reset();
    AppContext::current().notifications().post(ApiRequestFinishedNotification{me});
}

void QEApi::cancel()
{
    if (m_requestHeader)
        QENetworkManager::shared().cancelHeader(m_requestHeader);
    m_requestHeader.reset();
    m_log.append(attributedLogTime());
    m_log.append(attributedString("Request Canceled...\n", kCancelOrange, false));
    refreshLog();
    switchStatus(kIdle);
}

}  // namespace vantor
