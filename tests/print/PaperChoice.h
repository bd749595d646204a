#pragma once
// The canvas set-up dialog's paper list set to a paper of the paper table, as a click on it does.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "graphics/canvas/CanvasSetupDialog.h"
#include "projectwin/PaperTable.h"
#include "xvt/xvt.h"

// The chooser for a new project's dialog (see ProjectWindowTest::NewProject); the paper's index in
// the list is the row's in the table.
inline std::function<void(TCanvasSetupDialog&)> ChoosePaper(int32_t id)
{
    std::size_t count = 0;
    const PaperRow* papers = PaperRows(&count);
    std::size_t index = 0;
    while (index < count && papers[index].id != id)
        ++index;
    return [index](TCanvasSetupDialog& d) {
        xvt_list_set_sel(d.Control(TCanvasSetupDialog::kPaperList), int(index), TRUE);
        d.OnListSelection(TCanvasSetupDialog::kPaperList);
    };
}
