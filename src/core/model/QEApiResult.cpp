/*
 * Stores one response with its timing and converts it to and from the dictionary form. Loading,
 * saving and keyed access share one set of key names, with textField covering the texts that may
 * be unset. Every new body passes through setResponseBody, which secures the read padding and
 * drops the old JSON verdict; checkBody then works the verdict out when asked and keeps it. A run
 * calls start before stop, since stop measures from the recorded start.
 */
#include "model/QEApiResult.h"

#include <cstdlib>

#include "json/JsonReader.h"
#include "model/DictRead.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "util/HttpStatusLine.h"
#include "util/VxUtil.h"

namespace vantor {

namespace {

// The thirteen text keys of the dictionary form, in their order.
const std::string_view kTextKeys[] = {
    "dateline",          "dateString", "processTime", "processString", "responseJsonString", "responseHeaderString",
    "lastResultYOffset", "groupName",  "sentSize",    "receivedSize",  "responseStatus",     "responseHeaders",
    "responseString",
};

}  // namespace

QEApiResult::QEApiResult() : QEObject(ObjectKind::ApiResult)
{
    m_expandedItems.reserve(10);
}

QEApiResult::Text* QEApiResult::textField(std::string_view key)
{
    return const_cast<Text*>(static_cast<const QEApiResult*>(this)->textField(key));
}

// Finds the fields that can be unset. Null means the key is stored in another form, such as the
// shared body or a plain string, or belongs to the base class, so callers go on looking.
const QEApiResult::Text* QEApiResult::textField(std::string_view key) const
{
    if (key == "dateline")
        return &m_dateline;
    if (key == "dateString")
        return &m_dateString;
    if (key == "processTime")
        return &m_processTime;
    if (key == "processString")
        return &m_processString;
    if (key == "lastResultYOffset")
        return &m_lastResultYOffset;
    if (key == "groupName")
        return &m_groupName;
    if (key == "sentSize")
        return &m_sentSize;
    if (key == "receivedSize")
        return &m_receivedSize;
    return nullptr;
}

std::optional<std::string> QEApiResult::valueForKey(std::string_view key) const
{
    // An unset field comes back without a value, and toDict then leaves its key out.
    if (const Text* t = textField(key))
        return *t;
    if (key == "responseJsonString")
        return m_responseJsonString.str();
    if (key == "responseHeaderString")
        return m_responseHeaderString;
    if (key == "responseStatus")
        return m_responseStatus;
    if (key == "responseHeaders")
        return m_responseHeaders;
    if (key == "responseString")
        return m_responseString;
    return QEObject::valueForKey(key);
}

bool QEApiResult::assignValue(std::string_view key, const std::string& value)
{
    // The body goes through its setter rather than a plain assignment, otherwise a verdict about
    // the previous body would survive.
    if (Text* t = textField(key))
        *t = value;
    else if (key == "responseJsonString")
        setResponseJsonString(value);
    else if (key == "responseHeaderString")
        m_responseHeaderString = value;
    else if (key == "responseStatus")
        m_responseStatus = value;
    else if (key == "responseHeaders")
        m_responseHeaders = value;
    else if (key == "responseString")
        m_responseString = value;
    else
        return QEObject::assignValue(key, value);
    return true;
}

std::shared_ptr<QEApiResult> QEApiResult::fromDict(const JsonValue& dict)
{
    auto result = std::make_shared<QEApiResult>();
    result->readBaseDict(dict);
    // Loading turns every unset text into "". The body is taken over as the dictionary holds
    // it: a large one is shared, not copied.
    for (std::string_view key : kTextKeys) {
        if (key == "responseJsonString")
            result->setResponseBody(dictSharedText(dict, key));
        else
            result->assignValue(key, dictText(dict, key));
    }
    if (const JsonValue* items = dictArray(dict, "expandedItems"))
        for (const JsonValue& item : items->elements())
            result->m_expandedItems.push_back(textOf(item));
    result->m_isLocal = dictInteger(dict, "isLocal") == 1;
    return result;
}

JsonValue QEApiResult::toDict() const
{
    JsonValue dict = QEObject::toDict();
    for (std::string_view key : kTextKeys) {
        // The body is written even when unset, then as "", and is handed over as shared text so
        // that a large one need not become a separate string first.
        if (key == "responseJsonString")
            dict.set(key,
                     JsonValue::sharedString(m_responseJsonString.isSet() ? m_responseJsonString : SharedText("")));
        else if (auto v = valueForKey(key))
            dict.set(key, *v);
    }
    dict.set("isLocal", m_isLocal ? "1" : "0");
    std::vector<JsonValue> items(m_expandedItems.begin(), m_expandedItems.end());
    dict.set("expandedItems", JsonValue::array(std::move(items)));
    return dict;
}

void QEApiResult::setResponseBody(SharedText body)
{
    // A body with 16 readable bytes behind it is copied into a buffer with 64, while one that
    // already has 64 or more keeps its buffer.
    if (body.isSet() && body.readPadding() < kResponsePadding)
        body = SharedText::withReadPadding(std::string(body.view()), kResponsePadding);
    m_responseJsonString = std::move(body);
    m_bodyIsJson.reset();
}

void QEApiResult::setResponseBody(SharedText body, bool isJson)
{
    setResponseBody(std::move(body));
    // Must follow the call above, which clears the verdict.
    m_bodyIsJson = isJson;
}

int QEApiResult::responseStatusCode() const
{
    return httpStatusCode(m_responseStatus);
}

QEApiResult::BodyCheck QEApiResult::checkBody() const
{
    if (!m_bodyIsJson) {
        const SharedText& body = m_responseJsonString;
        if (body.view().empty()) {
            m_bodyIsJson = false;
        } else {
            JsonReadError error;
            // The second argument counts the padding too: a body of 100 bytes with 64 behind it
            // gives 164 readable bytes.
            const bool isJson = isJsonDocument(body.view(), body.view().size() + body.readPadding(), error);
            // Returning before the verdict is stored lets a later call try again, instead of
            // recording a valid body as no JSON.
            if (error.outOfMemory)
                return BodyCheck::Unread;
            m_bodyIsJson = isJson;
        }
    }
    return *m_bodyIsJson ? BodyCheck::Json : BodyCheck::NotJson;
}

void QEApiResult::start()
{
    start(context().clock().now());
}

void QEApiResult::start(double startedAt)
{
    m_expandedItems.clear();
    m_lastResultYOffset = "0";
    m_dateline = format("%.3lf", startedAt);
    // Derived from the rounded text, so both fields name the same moment: a start at 59.9996 is
    // stored as "60.000" and shown in the following minute.
    m_dateString = VxUtil::timeIntervalSince1970Format(std::strtod(m_dateline->c_str(), nullptr), "yyyy-MM-dd HH:mm");
}

void QEApiResult::stop()
{
    // Without a recorded start the duration counts from 0, which gives the whole clock time.
    const double started = std::strtod(m_dateline.value_or("0").c_str(), nullptr);
    m_processTime = format("%.3lf", context().clock().now() - started);
    // Formatted from the stored text, so the two agree: a quarter of a second gives "0.250" and
    // "0.250s".
    m_processString = format("%.3lfs", std::strtod(m_processTime->c_str(), nullptr));
}

void QEApiResult::resetAsLocal()
{
    m_isLocal = true;
    start();
    stop();
    // Set after stop, which would otherwise overwrite these with a measured duration. The start
    // time from start is kept as the moment of creation.
    m_processTime = "N/A";
    m_processString = "N/A";
    m_groupName = "N/A";
}

}  // namespace vantor
