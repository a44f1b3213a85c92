#pragma once

#include <map>

#include "model/QEObject.h"

namespace vantor {

class QEParamGroup;

// One GET parameter or POST field of a parameter group, or one common parameter of a project.
class QEParam final : public QEObject {
public:
    QEParam() : QEObject(ObjectKind::Param) {}
    std::string_view className() const override { return "QEParam"; }
    static std::shared_ptr<QEParam> fromDict(const JsonValue& dict);

    const std::string& paramType() const { return m_paramType; }
    const std::string& paramKey() const { return m_paramKey; }
    const std::string& filename() const { return m_filename; }
    const std::string& paramValue() const { return m_paramValue; }
    const std::string& method() const { return m_method; }
    const std::string& contentType() const { return m_contentType; }
    void setParamType(std::string v) { m_paramType = std::move(v); }
    void setParamKey(std::string v) { m_paramKey = std::move(v); }
    void setFilename(std::string v) { m_filename = std::move(v); }
    void setParamValue(std::string v) { m_paramValue = std::move(v); }
    void setMethod(std::string v) { m_method = std::move(v); }
    void setContentType(std::string v) { m_contentType = std::move(v); }
    QEParamGroup* parentGroup() const { return m_parentGroup; }
    void setParentGroup(QEParamGroup* group) { m_parentGroup = group; }
    bool isPost() const { return m_method == "Post"; }
    // Only "String" and "Number" parameters carry a saved value.
    bool carriesValue() const { return m_paramType == "String" || m_paramType == "Number"; }

    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    // "paramKey" and "name" are refused when a parameter of the same list of the group has the
    // value (the parameter itself included). Common parameters are never refused here.
    std::optional<EditRefusal> setValue(const std::string& value, const std::string& key) override;

    std::shared_ptr<QEParam> copy() const;

    // A new parameter for a list (not inserted): name unique from "Param", paramKey unique
    // from "Key", value "Value", type "String", method "Get" or "Post".
    static std::shared_ptr<QEParam> makeDefault(const std::vector<std::shared_ptr<QEParam>>& siblings, bool isPost);
    // The same without the name and key, for a paste that names each new parameter itself
    // (naming from "Param" first would scan the list once more for every one of them).
    static std::shared_ptr<QEParam> makeUnnamed(bool isPost);
    // Whether a parameter of the list has exactly this paramKey.
    static bool listHasKey(const std::vector<std::shared_ptr<QEParam>>& list, std::string_view key);

    // The query parameters of a text: an http address's query, or the whole text. Keys map to
    // their last value; the key list in order of appearance is stored under kAllKeys.
    static constexpr const char* kAllKeys = "$$allkeys$$";
    struct ParsedQuery {
        std::map<std::string, std::string> values;
        std::optional<std::vector<std::string>> allKeys;  // none for an http address without "?"
    };
    static ParsedQuery parseUrlString(const std::string& text);

private:
    std::string m_paramType = "String";
    std::string m_paramKey;
    std::string m_filename;
    std::string m_paramValue;
    std::string m_method;
    std::string m_contentType = "Auto";
    QEParamGroup* m_parentGroup = nullptr;
};

using ParamList = std::vector<std::shared_ptr<QEParam>>;

// An extra request header of an Api.
class QEApiHeader final : public QEObject {
public:
    QEApiHeader() : QEObject(ObjectKind::ApiHeader) {}
    std::string_view className() const override { return "QEApiHeader"; }
    static std::shared_ptr<QEApiHeader> fromDict(const JsonValue& dict);

    const std::string& headerKey() const { return m_headerKey; }
    const std::string& headerValue() const { return m_headerValue; }
    void setHeaderKey(std::string v) { m_headerKey = std::move(v); }
    void setHeaderValue(std::string v) { m_headerValue = std::move(v); }

    JsonValue toDict() const override;
    std::optional<std::string> valueForKey(std::string_view key) const override;
    bool assignValue(std::string_view key, const std::string& value) override;
    std::shared_ptr<QEApiHeader> copy() const;

private:
    std::string m_headerKey;
    std::string m_headerValue;
};

using HeaderList = std::vector<std::shared_ptr<QEApiHeader>>;

}  // namespace vantor
