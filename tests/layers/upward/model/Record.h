#pragma once
// The fault the check is there for: the model reaching up into the network floor.
#include "network/Request.h"
#include "util/Text.h"
