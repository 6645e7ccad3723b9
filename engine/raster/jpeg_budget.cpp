#include "engine/raster/jpeg_budget.h"

#include <type_traits>

namespace {

void Monitor(j_common_ptr info)
{
    // The manager is the budget's first member.
    auto* budget = reinterpret_cast<JpegBudget*>(info->progress);
    // The clock every eighth row: reading it cost a twentieth of a small
    // tile's decode, and eight rows are a small part of any budget.
    if (budget->calls++ % 8 != 0 || !budget->clock.Expired()) return;
    budget->expired = true;
    (*info->err->error_exit)(info);
}

}  // namespace

static_assert(std::is_standard_layout_v<JpegBudget>);

void JpegBudget::Install(j_decompress_ptr info)
{
    pub.progress_monitor = Monitor;
    info->progress = &pub;
}
