// tracedb/values.h — database values as the windows show them: a value's default text
// form (text as it is, numbers in decimal, dates in the general date form), null as empty.
#pragma once

#include "base/value.h"

#include <QString>

namespace tracedb {

QString valueText(const base::Value& value);

}  // namespace tracedb
