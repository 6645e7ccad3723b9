// Linked into every fuzz target: the decode budget is set before the first
// input, whether or not the target includes fuzz_support.h itself.

#include "fuzz/fuzz_support.h"

namespace {

[[maybe_unused]] const bool g_budgetSet = (fuzz::SetDecodeBudget(), true);

}  // namespace
