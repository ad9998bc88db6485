// Outcome of a database operation: the program's one result type.
#pragma once

#include "platform/core/result.h"

namespace vormix::database {

using platform::Result;
using platform::Status;

}  // namespace vormix::database
