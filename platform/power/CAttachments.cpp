/*
 * Gives CControlDelegate its runtime class identity, using id 20120 in both macros.
 */
#include "power/CAttachments.h"

RWDEFINE_COLLECTABLE(CControlDelegate, 20120)
PWR_DEFINE_CLASS(CControlDelegate, 20120, "CControlDelegate", CObjectRWC)
