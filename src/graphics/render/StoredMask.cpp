/*
 * Walks a chain of mask stages, rounding their matrices to stored precision and packing the cell
 * grids of those that can be locked.
 */
#include "graphics/render/StoredMask.h"

#include "engine/render/MaskGrid.h"
#include "foundation/StoredFloat.h"

void HoldMaskAsStored(TPyramidFilter* chain) {
  for (TPyramidFilter* s = chain; s; s = s->next) {
    if (PerspectiveMatrix* m = s->matrix)
      for (float* v : {&m->a, &m->b, &m->c, &m->d, &m->x0, &m->y0, &m->px, &m->py}) *v = StoredFloat(*v);
    if (!s->HasGrid() || !s->TFieldStage::Lock()) continue;
    // The kind check guards the cast; a grid of another kind stays as it is.
    if (s->lockedGrid && s->lockedGrid->Kind() == FourCharCode("MSQ2")) static_cast<TCellGrid*>(s->lockedGrid)->Compact();
    s->TFieldStage::Unlock();
  }
}
