#pragma once
#include "model/Record.h"
#include "util/Text.h"
