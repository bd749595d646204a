#pragma once
// Installs the editing tools: the work area's pan and zoom modes, the palette's tool kinds, the
// layout classes of the palette (view 1062) and the control bar (1537), and the project window's
// hook that gives each new window its palette, control bar and positioning tool.

class TVarnekWin;

void InstallEditingTools();
// What the hook does for one window (tests call it on windows made without the hook).
void AttachEditingTools(TVarnekWin* window);
