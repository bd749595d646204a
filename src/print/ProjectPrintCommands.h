#pragma once
// The project window's Print Setup, Print and Print Preview through the project's print layout.

// Fills the project documents' print slots.
void InstallProjectPrinting();
// Empties them again.
void RemoveProjectPrinting();
