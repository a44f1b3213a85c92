#pragma once

#include "model/QEObject.h"
#include "runtime/Notifications.h"

namespace vantor {

// A project's mapping table: which Bean (by class name) stands for the object at each mapping
// key. Only the project changes it.
class QEMapping final : public QEObject {
public:
    QEMapping() : QEObject(ObjectKind::Mapping) {}
    std::string_view className() const override { return "QEMapping"; }
    static std::shared_ptr<QEMapping> fromDict(const JsonValue& dict);

    BeanMappingTable& beanMapping() { return m_beanMapping; }
    const BeanMappingTable& beanMapping() const { return m_beanMapping; }

    // Only { "beanMapping": { key: class name, ... } }.
    JsonValue toDict() const override;

private:
    BeanMappingTable m_beanMapping;
};

}  // namespace vantor
