#pragma once

#include <string>

namespace vantor {

// A random (version 4) UUID in its usual text form, lower case: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
// Drawn from the system's random source, so two workspaces made on different machines at the
// same moment still get different ids.
std::string makeUuid();

}  // namespace vantor
