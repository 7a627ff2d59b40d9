// A base header that reaches up into the data-access layer, which base does not link.
#pragma once
#include "ado/recordset.h"
#include "base/error.h"
