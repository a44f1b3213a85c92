#pragma once

#include "model/QEApi.h"
#include "model/QEFolder.h"

namespace vantor {

class QEApiFolder final : public QEFolder<QEApi, ObjectKind::ApiFolder> {
public:
    ~QEApiFolder() override;
    std::string_view className() const override { return "QEApiFolder"; }
    static std::shared_ptr<QEApiFolder> fromDict(const JsonValue& dict);

    // A new Api, not inserted: a unique name from "Api", url "${PROJECT_BASEURL}".
    std::shared_ptr<QEApi> defaultApi() const;
};

}  // namespace vantor
