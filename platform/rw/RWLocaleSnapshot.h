#pragma once
#include "rw/RWLocale.h"
