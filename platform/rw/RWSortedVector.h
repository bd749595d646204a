#pragma once
#include "rw/RWOrdered.h"
