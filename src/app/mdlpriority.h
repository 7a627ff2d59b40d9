// app/mdlpriority.h — mdlPriority: lowering the viewer's own process priority, which the
// start-up does on a machine where the server product runs, so that browsing traces does
// not take processor time from the live server.
#pragma once

#include "platform/priority.h"

#include <cstdint>

namespace app {

// The priority class the start-up passes (the platform's below-normal class).
inline constexpr std::int32_t BELOW_NORMAL_PRIORITY_CLASS =
    static_cast<std::int32_t>(platform::kBelowNormalPriorityClass);

// Sets the priority class of the own process for the rest of its life. True when the
// system accepted it; false for a value that is not a priority class, and for a raise
// (above the current priority) without the privilege to raise. Traced, counted failures
// under "[mdlPriority]ChangePriority"; a failure leaves the result false.
bool ChangePriority(std::int32_t priorityClass);

}  // namespace app
