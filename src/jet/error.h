// jet/error.h — the engine's failures are the program's one failure type (base/error.h);
// the engine, the SQL layer and the data-access objects name it jet::Error and its numbers
// jet::err::k....
#pragma once

#include "base/error.h"

namespace jet {

using Error = base::Error;
namespace err = base::err;

}  // namespace jet
