#pragma once
// The program's start-up wiring: every slot of the lower folders that a higher one fills, and the
// start-up services the shell makes through its slots. Run once, before the application starts.

void FillStartUpSlots();
