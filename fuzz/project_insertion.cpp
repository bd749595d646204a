// coverage floor: 1565
// links: exchange document print
// Any bytes as a project file inserted into another project: the whole read, then the objects
// fitted into a 100 x 80 target. Objects that come in lie inside the target.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzFile.h"
#include "engine/images/SharedObjects.h"
#include "exchange/actions/InsertProjectFileAction.h"
#include "xvt/xvt_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The print layout a model makes needs the toolkit's application.
  static const bool ready = [] {
    xvt_test::EnsureApp();
    return true;
  }();
  (void)ready;
  TSharedObjectTable table;
  TSharedObjectTable::SetGlobal(&table);
  struct Unset {
    ~Unset() { TSharedObjectTable::SetGlobal(nullptr); }
  } unset;
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  // Without a document the action is not queued; only its reading is used.
  InsertProjectFileAction action(nullptr, file.path(), RealRect(0, 0, 200, 160));
  CompositeObjectRef group;
  if (!action.InsertProjectFile(file.path(), action.Target(), group)) return 0;
  const RealRect t = action.Target();
  const double slack = 1e-6 * (t.right - t.left);
  for (int i = 0; i < group->ChildCount(); ++i) {
    const GraphicObjectRef o = GraphicObjectList::At(group->Children(), uint32_t(i));
    const RealRect b = o->CutoutTransform().MapRect(o->CutoutRect());
    if (!(b.left >= t.left - slack && b.right <= t.right + slack && b.top >= t.top - slack &&
          b.bottom <= t.bottom + slack))
      abort();
  }
  return 0;
}
