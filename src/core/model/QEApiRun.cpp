#include "json/JsonReader.h"
#include "model/DictRead.h"
#include "model/QEApi.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"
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
    if (integerValueOf(std::string_view(m_autoCreateNewResult)) == 1 || m_results.empty()) {
        auto result = defaultApiResult();
        result->setRowIndex(static_cast<std::int64_t>(m_results.size()));
        result->setName(newResultValueByValue("Result", "name"));
        appendResult(result);
        switchResult(result);
    } else if (!m_selectedResult) {
        switchResult(m_results.front());
    }
    m_selectedResult->start();
    if (m_selectedParamGroup)
        m_selectedResult->setGroupName(m_selectedParamGroup->name());
    m_selectedResult->setResponseStatus("");
    m_selectedResult->setResponseHeaders("");

    auto& center = AppContext::current().notifications();
    ApiChildrenChangedNotification reload;
    reload.api = me;
    reload.type = "result";
    reload.operation = ChangeOperation::Reload;
    center.post(reload);
    center.post(ApiResultSelectionChangedNotification{me, std::string("result"), ChangeOperation::Reload});

    m_log.append(attributedString("\n"));
    m_log.append(attributedLogTime());
    m_log.append(attributedString("Request started...\n"));
    refreshLog();
    switchStatus(kRunning);
    m_requestHeader = QENetworkManager::shared().startRequestForApi(me, this);
    return true;
}

void QEApi::networkFinished(NetworkHeader& header)
{
    auto me = self<QEApi>();  // the run's last callback may drop the header that holds us
    if (m_selectedResult)
        m_selectedResult->stop();
    const HttpResult& response = header.result;
    m_log.append(attributedLogTime());
    m_log.append(attributedString(format("Request success...%@\n", response.statusLine), kSuccessGreen, false));
    refreshLog();

    auto& center = AppContext::current().notifications();
    // The body is checked in place and then handed over whole: the result keeps it without a
    // copy, and the field trees are built from it (one parse) when somebody asks for them.
    if (header.data.capacity() - header.data.size() < kJsonReadPadding)
        header.data.reserve(header.data.size() + kJsonReadPadding);
    if (header.data.empty() || !isJsonDocument(header.data, header.data.capacity())) {
        m_log.append(attributedLogTime());
        m_log.append(attributedString("Json parse failed...\n", kFailureRed, true));
        refreshLog();
        center.post(ApiParseFailedNotification{});
    }

    std::string headerText;
    for (const auto& [name, value] : response.headers)
        headerText += format("%@:  %@\n", name, value);
    if (m_selectedResult) {
        m_selectedResult->setResponseStatus(response.statusLine);
        m_selectedResult->setResponseBody(SharedText(std::move(header.data)));
        m_selectedResult->setResponseHeaders(std::move(headerText));
    }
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
    if (m_selectedResult)
        m_selectedResult->stop();
    m_log.append(attributedLogTime());
    m_log.append(attributedString(format("Request failed...%@\n", header.data), kFailureRed, true));
    refreshLog();
    if (m_selectedResult) {
        m_selectedResult->setResponseJsonString("");
        m_selectedResult->setResponseHeaderString("");
    }
    m_expandedItems.clear();
    reloadMappingFields();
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
