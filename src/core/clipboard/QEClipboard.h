#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/JsonValue.h"
#include "model/QEObject.h"

namespace vantor {

// What a clipboard text holds, as the views decide what to paste. The first group are model
// objects the system wrote (a list or a single dictionary form), the New... kinds are text from
// elsewhere: JSON without a kind tag, a web address, a query text.
enum class ClipboardKind {
    ProjectArray,
    ApiArray,
    BeanArray,
    ParamArray,
    PropertyArray,
    ApiFolderArray,
    BeanFolderArray,
    ApiResultArray,
    ParamGroupArray,
    Project,
    Api,
    Bean,
    Param,
    Property,
    ApiFolder,
    BeanFolder,
    ApiResult,
    ParamGroup,
    NewBeanArray,
    NewBean,
    NewApi,
    NewParam,
    // A command line for curl ("curl https://..."), as the cURL copy writes one.
    CurlCommand,
};

// The kind's text ("ApiArray", "NewBean", ...).
std::string_view clipboardKindName(ClipboardKind kind);
std::optional<ClipboardKind> clipboardKindFromName(std::string_view name);

// The clipboard exchange of model objects: a copy writes one plain text holding the JSON array
// of the objects' dictionary forms; a paste classifies the text and builds new objects from it.
// Static operations only; nothing here touches the workspace.
class QEClipboard final {
public:
    QEClipboard() = delete;

    // The kind of a clipboard text, or none for text nothing can be made of.
    static std::optional<ClipboardKind> objectTypeForJsonString(std::string_view text);
    // New model objects of `kind` built from the text: empty when the text does not hold that
    // kind. Folders give their children. Elements of a list that are not dictionaries, or whose
    // kind tag names another kind, are passed over without stopping the rest.
    static std::vector<std::shared_ptr<QEObject>> arrayForJsonString(std::string_view text, ClipboardKind kind);
    // The same, cast to the class the caller expects; objects of other classes are left out.
    template <class T>
    static std::vector<std::shared_ptr<T>> objectsForJsonString(std::string_view text, ClipboardKind kind)
    {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : arrayForJsonString(text, kind))
            if (auto t = std::dynamic_pointer_cast<T>(o))
                out.push_back(std::move(t));
        return out;
    }

    // The text a copy writes: the JSON array of the given dictionary forms, in order.
    static std::string copyText(std::vector<JsonValue> dictionaries);
    // The copy form of an object: a Bean without link status and mappings, anything else its
    // dictionary form.
    static JsonValue copyForm(const QEObject& object);
};

}  // namespace vantor
