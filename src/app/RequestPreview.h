#pragma once

#include "model/QEApi.h"
#include "network/ApiRequest.h"
#include "util/RichText.h"

namespace vantor {

// The Api view's request preview, made from the same description of the request that a run
// sends: the address in blue, why a run would be refused in red, the method and body kind, notes
// in grey (a body left out, a GET or DELETE with a body), the authentication without its secret,
// the POST data in green as an old-style property list (a file shows "File binary data") or the
// raw body (a long one cut), then the headers the request carries with every secret masked; what
// the Api has but the request leaves out is named in grey. "Please specify url first." in red
// when there is no address.
RichText requestPreview(const QEApi& api, const ApiAddressEdits& edits = {});

}  // namespace vantor
