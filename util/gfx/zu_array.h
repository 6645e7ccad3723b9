#pragma once
// The value types live in util/core, below this library; this name stays
// for code written before they moved.
#include "util/core/zu_array.h"
