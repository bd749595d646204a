#pragma once
// The dialog templates of the Print dialog's panels, as forms with their controls' ids.

struct XvtPrintPanelForm;

// The form of a template; null for an id that names none.
const XvtPrintPanelForm* FindPrintDialogTemplate(int id);
