#pragma once

#include "model/QEParam.h"
#include "model/RequestSettings.h"
#include "util/SharedText.h"

namespace vantor {

class QEApi;

// A set of GET parameters and POST fields of an Api; one group is selected for the next run.
class QEParamGroup final : public QEObject {
public:
    QEParamGroup() : QEObject(ObjectKind::ParamGroup) {}
    ~QEParamGroup() override;
    std::string_view className() const override { return "QEParamGroup"; }
    static std::shared_ptr<QEParamGroup> fromDict(const JsonValue& dict);

    QEApi* parentApi() const { return m_parentApi; }
    void setParentApi(QEApi* api) { m_parentApi = api; }
    const ParamList& getParams() const { return m_getParams; }
    const ParamList& postDatas() const { return m_postDatas; }
    const ParamList& params(bool isPost) const { return isPost ? m_postDatas : m_getParams; }
    // Appends without undo or notification (for groups being built).
    void appendParam(std::shared_ptr<QEParam> param, bool isPost);

    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;

    // The body a run sends with this group, saved under "bodyKind" ("none", "raw"; absent means
    // the form of the POST data, as groups always had), "bodyContentType" (the raw body's type,
    // any text) and "bodyText" (the raw body). Edited with setValue like any keyed value.
    RequestBodyKind bodyKind() const { return requestBodyKindFromText(m_bodyKind); }
    const std::string& bodyKindText() const { return m_bodyKind; }
    const std::string& bodyContentType() const { return m_bodyContentType; }
    const SharedText& bodyText() const { return m_bodyText; }
    // Replaces the raw body without copying it (a body may be very large), as one undoable edit.
    void setBodyText(SharedText text);

    std::shared_ptr<QEParam> defaultGetParam() { return defaultParam(false); }
    std::shared_ptr<QEParam> defaultPostParam() { return defaultParam(true); }
    std::string newParamValueByValue(const std::string& value, std::string_view key, bool isPost) const;
    // True when a parameter of that list has exactly this value under the key.
    bool paramValueExists(std::string_view value, std::string_view key, bool isPost) const;

    void insertParams(const ParamList& params, bool isPost);
    void removeParams(const ParamList& params, bool isPost);

    // The same Api, and a copy of every parameter of both lists, owned by the copy.
    std::shared_ptr<QEParamGroup> copy() const;

private:
    std::shared_ptr<QEParam> defaultParam(bool isPost);
    ParamList& list(bool isPost) { return isPost ? m_postDatas : m_getParams; }

    QEApi* m_parentApi = nullptr;
    ParamList m_getParams;
    ParamList m_postDatas;
    std::string m_bodyKind;
    std::string m_bodyContentType;
    SharedText m_bodyText;
};

using ParamGroupList = std::vector<std::shared_ptr<QEParamGroup>>;

}  // namespace vantor
