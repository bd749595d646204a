#pragma once
// The program's own view and window classes that the layout tables name, registered with the
// tables' generic creator by class name. A class joins the list when its subsystem exists.

void RegisterProgramLayoutClasses();
