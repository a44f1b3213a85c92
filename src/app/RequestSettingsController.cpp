/*
 * Presents an Api's method, body kind, content type and body text as list indexes and strings, and
 * writes the user's choices back to the model. The parameter group is looked up through group() on
 * each call, so only the Api and the message about invalid JSON are kept here. The choosing
 * methods call setValue and send no change of their own; the constructor's observers tell the view
 * once the model reports one. The methods that store body text notify directly.
 */
#include "RequestSettingsController.h"

#include "json/JsonTextCheck.h"
#include "model/QEParamGroup.h"
#include "model/RequestSettings.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

namespace {

// The position is the index used by methods(), chosenMethod() and chooseMethod(), so Automatic has
// to stay first: index 0 is written as an empty string. Unknown has no entry and takes the index
// after the last, 8.
constexpr RequestMethod kMethods[] = {RequestMethod::Automatic, RequestMethod::Get,    RequestMethod::Post,
                                      RequestMethod::Put,       RequestMethod::Patch,  RequestMethod::Delete,
                                      RequestMethod::Head,      RequestMethod::Options};
constexpr std::size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);
// The order must match the labels in bodyKinds(). The loops and bounds below use a literal 3,
// which has to change along with this list.
constexpr RequestBodyKind kBodyKinds[] = {RequestBodyKind::Form, RequestBodyKind::Raw, RequestBodyKind::None};

}  // namespace

RequestSettingsController::RequestSettingsController(UiHost& host) : ViewController(host), m_auth(host)
{
    observe<ObjectValueChangedNotification>([this](const auto& n) {
        if (!m_api)
            return;
        // Matched by class name only, so a change in another group also lands here. The body is
        // checked again because a new body kind or content type can decide whether it counts as
        // JSON.
        if (n.className == "QEParamGroup") {
            checkBody(bodyText());
            notifyChanged({RequestSettingsChange::Kind::Body});
        } else if (n.className == "QEApi" || n.className == "QEProject") {
            notifyChanged({RequestSettingsChange::Kind::All});
        }
    });
    // A change in the list of groups can alter which one is selected, so the same Api is shown
    // afresh. showApi takes its argument by value, so m_api is copied before it is assigned.
    observe<ApiChildrenChangedNotification>([this](const auto& n) {
        if (m_api && n.api == m_api && n.type == "paramGroup")
            showApi(m_api);
    });
}

// m_api must be set first, as bodyText() and checkBody() read through it, and the notification
// goes last so that listeners find the new state. With a null Api the body reads as empty and the
// problem is cleared.
void RequestSettingsController::showApi(std::shared_ptr<QEApi> api)
{
    m_api = std::move(api);
    m_auth.showApi(m_api);
    checkBody(bodyText());
    notifyChanged({RequestSettingsChange::Kind::All});
}

std::shared_ptr<QEParamGroup> RequestSettingsController::group() const
{
    return m_api ? m_api->selectedParamGroup() : nullptr;
}

// ---------------------------------------------------------------- method

std::vector<std::string> RequestSettingsController::methods() const
{
    std::vector<std::string> out{"Automatic"};
    for (std::size_t i = 1; i < kMethodCount; ++i)
        out.emplace_back(requestMethodName(kMethods[i]));
    // A stored method that is not recognised gets an extra last entry with its own text, so the
    // list can still show it as chosen.
    if (m_api && m_api->requestMethod() == RequestMethod::Unknown)
        out.push_back(m_api->requestMethodText());
    return out;
}

std::size_t RequestSettingsController::chosenMethod() const
{
    if (!m_api)
        return 0;
    const RequestMethod method = m_api->requestMethod();
    if (method == RequestMethod::Unknown)
        return kMethodCount;
    for (std::size_t i = 0; i < kMethodCount; ++i)
        if (kMethods[i] == method)
            return i;
    return 0;
}

// The bound also turns away the extra entry for an unrecognised method, so its text stays stored
// until a listed method is picked.
void RequestSettingsController::chooseMethod(std::size_t index)
{
    if (!m_api || index >= kMethodCount || index == chosenMethod())
        return;
    m_api->setValue(index == 0 ? std::string() : std::string(requestMethodName(kMethods[index])), "requestMethod");
}

std::string RequestSettingsController::methodNote() const
{
    if (!m_api)
        return {};
    switch (m_api->requestMethod()) {
        case RequestMethod::Automatic:
            return "POST when the group has POST data, else GET";
        case RequestMethod::Unknown:
            return format("\"%@\" is no method Vantor sends: choose one to run this Api", m_api->requestMethodText());
        case RequestMethod::Head:
            return "HEAD sends no body";
        default:
            return {};
    }
}

// ---------------------------------------------------------------- body

const std::vector<std::string>& RequestSettingsController::bodyKinds()
{
    static const std::vector<std::string> kinds{"Body: form", "Body: raw", "Body: none"};
    return kinds;
}

std::size_t RequestSettingsController::chosenBodyKind() const
{
    const auto g = group();
    if (!g)
        return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (kBodyKinds[i] == g->bodyKind())
            return i;
    return 0;
}

// Form is stored as an empty string, as Automatic is for the method. The content type is filled in
// only when empty, so going from raw to none and back keeps the one chosen before.
void RequestSettingsController::chooseBodyKind(std::size_t index)
{
    const auto g = group();
    if (!g || index >= 3 || index == chosenBodyKind())
        return;
    const RequestBodyKind kind = kBodyKinds[index];
    g->setValue(kind == RequestBodyKind::Form ? std::string() : std::string(requestBodyKindText(kind)), "bodyKind");
    // A raw body starts as JSON, the usual case.
    if (kind == RequestBodyKind::Raw && g->bodyContentType().empty())
        g->setValue(std::string(kJsonContentType), "bodyContentType");
}

const std::vector<std::string>& RequestSettingsController::contentTypes()
{
    static const std::vector<std::string> types{std::string(kJsonContentType), std::string(kXmlContentType),
                                                std::string(kPlainTextContentType)};
    return types;
}

std::string RequestSettingsController::contentType() const
{
    const auto g = group();
    return g ? g->bodyContentType() : std::string();
}

void RequestSettingsController::setContentType(const std::string& type)
{
    const auto g = group();
    if (g && type != g->bodyContentType())
        g->setValue(type, "bodyContentType");
}

bool RequestSettingsController::bodyIsRaw() const
{
    const auto g = group();
    return g && g->bodyKind() == RequestBodyKind::Raw;
}

std::string RequestSettingsController::bodyText() const
{
    const auto g = group();
    return g ? std::string(g->bodyText().view()) : std::string();
}

// Takes the text as an argument because during typing it is not yet in the group; the body kind
// and content type do come from the group. Empty text counts as no problem.
void RequestSettingsController::checkBody(const std::string& text)
{
    m_bodyProblem.clear();
    if (!bodyIsRaw() || !isJsonContentType(contentType()) || text.empty())
        return;
    if (auto error = checkJsonText(text))
        m_bodyProblem = format("Line %ld, column %ld: %@", static_cast<long>(error->line),
                               static_cast<long>(error->column), error->message);
}

// Leaves the group untouched and notifies only when the message differs, so typing on with the
// same error in the same place does not refresh the view.
void RequestSettingsController::bodyEdited(const std::string& text)
{
    const std::string before = m_bodyProblem;
    checkBody(text);
    if (before != m_bodyProblem)
        notifyChanged({RequestSettingsChange::Kind::Body});
}

void RequestSettingsController::bodyEditingEnded(const std::string& text)
{
    const auto g = group();
    if (!g || text == g->bodyText().view())
        return;
    g->setBodyText(SharedText(std::string(text)));
    checkBody(text);
    notifyChanged({RequestSettingsChange::Kind::Body});
}

bool RequestSettingsController::canPrettyPrint() const
{
    return bodyIsRaw() && isJsonContentType(contentType()) && m_bodyProblem.empty() && !bodyText().empty();
}

// Works on the stored text, so bodyEditingEnded() has to run first for typed text to be included.
// Text that is already formatted is neither stored again nor announced.
void RequestSettingsController::prettyPrint()
{
    const auto g = group();
    if (!g || !canPrettyPrint())
        return;
    if (auto pretty = prettyPrintJsonText(g->bodyText().view()); pretty && *pretty != g->bodyText().view()) {
        g->setBodyText(SharedText(std::move(*pretty)));
        notifyChanged({RequestSettingsChange::Kind::Body});
    }
}

}  // namespace vantor
