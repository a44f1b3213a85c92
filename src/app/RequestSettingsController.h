#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AuthSettingsController.h"
#include "ViewController.h"
#include "model/QEApi.h"

namespace vantor {

struct RequestSettingsChange {
    enum class Kind {
        All,   // another Api or group: every control
        Body,  // the body's kind, type, text or check
    };
    Kind kind;
};

// How the Api's request is made beyond its address and parameters: the method, the body of the
// selected parameter group (its POST data as a form, a raw text with its content type, or none)
// and the authentication (auth(): the project's, none, a Bearer token, Basic, an API key). Every
// choice goes through the model's keyed setters, so undo covers it. A raw JSON body is checked as
// it is typed; its first fault is shown by line and column.
class RequestSettingsController final : public ViewController<RequestSettingsChange> {
public:
    explicit RequestSettingsController(UiHost& host);

    void showApi(std::shared_ptr<QEApi> api);
    const std::shared_ptr<QEApi>& api() const { return m_api; }

    // ---- Method: "Automatic", then the methods; an unknown method of a file is listed last.
    std::vector<std::string> methods() const;
    std::size_t chosenMethod() const;
    void chooseMethod(std::size_t index);
    // What the method says beside the choice (how Automatic decides, an unknown method refused).
    std::string methodNote() const;

    // ---- Body of the selected group
    // "Body: form" (the POST data), "Body: raw", "Body: none".
    static const std::vector<std::string>& bodyKinds();
    std::size_t chosenBodyKind() const;
    void chooseBodyKind(std::size_t index);
    static const std::vector<std::string>& contentTypes();  // the usual ones; any text is taken
    std::string contentType() const;
    void setContentType(const std::string& type);
    bool bodyIsRaw() const;
    std::string bodyText() const;
    // The text as typed (not stored until editing ends) is checked at once.
    void bodyEdited(const std::string& text);
    void bodyEditingEnded(const std::string& text);
    // "" when the body is fine (or not JSON); else "Line L, column C: message".
    const std::string& bodyProblem() const { return m_bodyProblem; }
    bool canPrettyPrint() const;
    void prettyPrint();

    // ---- Authentication of the Api
    AuthSettingsController& auth() { return m_auth; }

private:
    std::shared_ptr<QEParamGroup> group() const;
    void checkBody(const std::string& text);

    std::shared_ptr<QEApi> m_api;
    std::string m_bodyProblem;
    AuthSettingsController m_auth;
};

}  // namespace vantor
