#pragma once

#include "model/QEBean.h"
#include "model/QEFolder.h"

namespace vantor {

class QEBeanFolder final : public QEFolder<QEBean, ObjectKind::BeanFolder> {
public:
    ~QEBeanFolder() override;
    std::string_view className() const override { return "QEBeanFolder"; }
    static std::shared_ptr<QEBeanFolder> fromDict(const JsonValue& dict);

    // A new Bean, not inserted: name and class name unique from "Bean", type "Object".
    std::shared_ptr<QEBean> defaultBean() const;
};

}  // namespace vantor
