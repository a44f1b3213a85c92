#pragma once
// A floor that includes only itself.
#include "util/Other.h"
