#pragma once
#include "rw/RWSlistCollectables.h"
