#pragma once
// A text dump of a built view tree, one line per view, children indented below their enclosure in
// their order: the description id, the class, the frame, the title, the commands, the states, the glue,
// the font and, for pictures, the picture. Tests keep the dump of every window as its reference.

#include <string>

class CView;

std::string DumpViewTree(const CView* root);
