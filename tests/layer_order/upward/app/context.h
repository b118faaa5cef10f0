#pragma once

#include "loconet/frame.h"
