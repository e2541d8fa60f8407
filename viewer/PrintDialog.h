#pragma once
// The desktop's print dialog (GTK's), shown on its own: the printer, pages,
// copies and options the user chooses come back in the dialog data, its range
// 1-based, with the dialog's own settings kept in the native print data, so
// that the job run afterwards prints exactly what was chosen.

class wxPrintDialogData;
class wxWindow;

// TRUE when the user pressed Print.
bool ShowPrintDialog(wxWindow* pParent, wxPrintDialogData& data);
