#pragma once
// The folder chooser of the settings pages and the bills browser: the
// desktop's folder dialog through the prompt service, opened at a folder.

#include <wx/string.h>

class wxWindow;

// TRUE when the user chose a folder, with its path in strFolder; FALSE
// (strFolder unchanged) when the dialog was cancelled.
bool BrowseForFolder(wxWindow* pOwner, const wxString& strTitle, wxString& strFolder,
                     const wxString& strInitialFolder);
