#pragma once
// A text dump of a built view tree, one line per view, children indented below their enclosure in
// their order: the description id, the class, the frame, the title, the commands, the states, the glue,
// the font and, for pictures, the picture. Tests keep the dump of every window as its reference.

#include <string>
#include <utility>
#include <vector>

class CView;

std::string DumpViewTree(const CView* root);

// Every value a description gives a view, as named fields: class, origin, size, title, commands,
// enabled, visible, glue, the view's own environment (all colours, patterns, draw mode and the font's
// descriptor) or "inherited", text settings, toggle, image size and picture resource id, window
// settings, text-edit settings. One entry per view, enclosures before their subviews, in their order.
struct DumpedView {
    long id = 0;  // the description id, 0 when none
    int depth = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string Field(const std::string& name) const;
};
std::vector<DumpedView> DumpViews(const CView* root);
// The entries as text, one line a view.
std::string DumpViewTreeInFull(const CView* root);
