// jet/valuetext.h — the values' exact text forms and Jet's calendar (base/valuetext.h,
// base/calendar.h) as the engine names them.
#pragma once

#include "base/calendar.h"
#include "base/valuetext.h"
#include "jet/value.h"

namespace jet {

using base::CivilTime;
using base::formatCurrency;
using base::formatDateTime;
using base::formatDecimal;
using base::formatGuid;
using base::serialDay;
using base::toCivilTime;

}  // namespace jet
