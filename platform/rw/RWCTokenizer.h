#pragma once
#include "rw/RWCString.h"
