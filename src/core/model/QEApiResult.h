#pragma once

#include <optional>

#include "model/QEObject.h"
#include "util/SharedText.h"

namespace vantor {

class QEApi;

// One run of an Api: when it started, how long it took, which group was sent and what came
// back. A result can also be made from pasted JSON without any request ("local").
// Unset fields hold no value at all, which the dictionary form tells apart from "".
class QEApiResult final : public QEObject {
public:
    QEApiResult();
    std::string_view className() const override { return "QEApiResult"; }
    static std::shared_ptr<QEApiResult> fromDict(const JsonValue& dict);

    using Text = std::optional<std::string>;
    const Text& dateline() const { return m_dateline; }
    const Text& dateString() const { return m_dateString; }
    const Text& processTime() const { return m_processTime; }
    const Text& processString() const { return m_processString; }
    const std::string& responseJsonString() const { return m_responseJsonString.str(); }
    // The body as the shared immutable text it is kept in: the field trees keep it alive
    // instead of copying it. Its buffer has kResponsePadding readable bytes behind the text.
    const SharedText& responseBody() const { return m_responseJsonString; }
    const std::string& responseHeaderString() const { return m_responseHeaderString; }
    const std::vector<std::string>& expandedItems() const { return m_expandedItems; }
    std::vector<std::string>& expandedItems() { return m_expandedItems; }
    const Text& lastResultYOffset() const { return m_lastResultYOffset; }
    bool isLocal() const { return m_isLocal; }
    QEApi* parentApi() const { return m_parentApi; }
    const Text& groupName() const { return m_groupName; }
    const Text& sentSize() const { return m_sentSize; }
    const Text& receivedSize() const { return m_receivedSize; }
    const std::string& responseStatus() const { return m_responseStatus; }
    const std::string& responseHeaders() const { return m_responseHeaders; }
    const std::string& responseString() const { return m_responseString; }
    // The status code of the stored status line ("HTTP/1.1 404 Not Found" gives 404); 0 when
    // there is none.
    int responseStatusCode() const;
    // What a check of the stored body finds: a JSON document (an object or an array), no JSON,
    // or nothing either way for lack of memory. A verdict is kept; a check that ran out of
    // memory is tried again next time.
    enum class BodyCheck { Json, NotJson, Unread };
    BodyCheck checkBody() const;
    bool bodyIsJson() const { return checkBody() == BodyCheck::Json; }
    // The verdict when the body has been checked already (a run checks it), without checking it
    // here: for callers that check a large body elsewhere.
    std::optional<bool> knownBodyIsJson() const { return m_bodyIsJson; }

    void setResponseJsonString(std::string v)
    {
        setResponseBody(SharedText::withReadPadding(std::move(v), kResponsePadding));
    }
    // Takes the body over; only when its buffer lacks the padding is it copied (once).
    void setResponseBody(SharedText body);
    // Takes the body over together with what a check of it found, so it is not read again.
    void setResponseBody(SharedText body, bool isJson);
    // What the JSON reader needs to read a text in place (kJsonReadPadding).
    static constexpr std::size_t kResponsePadding = 64;
    void setResponseHeaderString(std::string v) { m_responseHeaderString = std::move(v); }
    void setLastResultYOffset(Text v) { m_lastResultYOffset = std::move(v); }
    void setIsLocal(bool v) { m_isLocal = v; }
    void setParentApi(QEApi* api) { m_parentApi = api; }
    void setGroupName(Text v) { m_groupName = std::move(v); }
    void setResponseStatus(std::string v) { m_responseStatus = std::move(v); }
    void setResponseHeaders(std::string v) { m_responseHeaders = std::move(v); }

    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;

    // Marks the start of a run: clears the expanded rows, scroll position "0", start time from
    // the clock (or the given time) with millisecond resolution.
    void start();
    void start(double startedAt);
    // Marks the end of a run: the duration since the recorded start.
    void stop();
    // Turns a fresh result into a local one made at this moment.
    void resetAsLocal();

private:
    Text* textField(std::string_view key);
    const Text* textField(std::string_view key) const;

    Text m_dateline;
    Text m_dateString;
    Text m_processTime;
    Text m_processString;
    SharedText m_responseJsonString;
    std::string m_responseHeaderString;
    std::vector<std::string> m_expandedItems;
    Text m_lastResultYOffset;
    bool m_isLocal = false;
    QEApi* m_parentApi = nullptr;
    Text m_groupName;
    Text m_sentSize;
    Text m_receivedSize;
    std::string m_responseStatus;
    std::string m_responseHeaders;
    std::string m_responseString;
    mutable std::optional<bool> m_bodyIsJson;
};

using ResultList = std::vector<std::shared_ptr<QEApiResult>>;

}  // namespace vantor
