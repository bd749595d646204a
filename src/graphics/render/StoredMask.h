#pragma once
// Masks held the way a project file stores them, so a page draws the same before saving and
// after opening: placement reals at the stored precision, grid cells in their packed form.
class TPyramidFilter;

void HoldMaskAsStored(TPyramidFilter* chain);
