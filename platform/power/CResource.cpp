/*
 * Ties CResource to its parent CObjectRWC under class id 20997.
 */
#include "power/CResource.h"

PWR_DEFINE_CLASS(CResource, 20997, "CResource", CObjectRWC)
