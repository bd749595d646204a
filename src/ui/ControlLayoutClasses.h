#pragma once
// The shared controls and windows that layout descriptions name, registered with the layout
// tables' creator by class name.

void RegisterControlLayoutClasses();
