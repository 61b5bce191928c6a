// Everything the generated sources include: the query class, the value types and the JSON
// conversions that the model's fragments name.
#pragma once

#include "JsonSupport.h"
#include "MiddlewareTypes.h"
#include "TarnUtils.h"
#include "WexSqlQuery.h"
