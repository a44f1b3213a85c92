#pragma once

#include <memory>
#include <optional>
#include <string>

#include "UiHost.h"
#include "model/QEObject.h"

namespace vantor {

// The name field shared by the project, Api and Bean views: a single-line field editing one
// key of an object ("name", or "beanName" for a Bean's class name) that refuses an empty text.
// A non-empty text goes to the model's keyed setter, which may still refuse it as a duplicate.
class QEValidationTextField final {
public:
    QEValidationTextField(UiHost& host, std::string propertyKey) : m_host(host), m_propertyKey(std::move(propertyKey))
    {
    }

    const std::shared_ptr<QEObject>& item() const { return m_item; }
    void setItem(std::shared_ptr<QEObject> item) { m_item = std::move(item); }
    const std::string& propertyKey() const { return m_propertyKey; }
    // The item's value for the key now; nothing without an item.
    std::optional<std::string> currentValue() const;

    // Editing would end with `text`. An empty text is refused with an alert ("Name can not be
    // empty!" or "Class name can not be empty!") and editing goes on: false, and the field then
    // shows currentValue(). Any other text reaches the keyed setter and editing ends: true; a
    // name the setter refuses (a taken one) shows the setter's alert, and the field then shows
    // currentValue() as well.
    bool textShouldEndEditing(const std::string& text);

    static std::string emptyMessage(const std::string& propertyKey);

private:
    UiHost& m_host;
    std::string m_propertyKey;
    std::shared_ptr<QEObject> m_item;
};

}  // namespace vantor
