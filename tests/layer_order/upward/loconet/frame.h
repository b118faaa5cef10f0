#pragma once

// A low layer that reaches up: the include check must refuse it.
#include "app/context.h"
#include "loconet/link.h"
