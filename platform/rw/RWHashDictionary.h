#pragma once
#include "rw/RWHashTable.h"
