#pragma once

#include "model/QEApi.h"
#include "network/ApiRequest.h"
#include "util/RichText.h"

namespace vantor {

// The Api view's request preview, made from the same description of the request that a run
// sends: the address in blue, the method and body kind, the POST data in green as an old-style
// property list (a file shows "File binary data"), then the headers the request carries; what
// the Api has but the request leaves out is named in grey. "Please specify url first." in red
// when there is no address.
RichText requestPreview(const QEApi& api, const ApiAddressEdits& edits = {});

}  // namespace vantor
