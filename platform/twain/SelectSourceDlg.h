#pragma once
// The manager's Select Source dialog: the SANE devices in a list, the current
// choice selected.

#include "platform/twain/SourceTable.h"

#include <wx/dialog.h>

class wxListBox;

namespace twain
{

class CSelectSourceDlg : public wxDialog
{
  public:
    // Names that tests and accessibility tools find the dialog and its list by.
    static constexpr const char* kWindowName = "TwainSelectSource";
    static constexpr const char* kListName = "sources";

    CSelectSourceDlg(wxWindow* parent, const std::vector<SourceEntry>& sources, int selected);

    // The chosen row, or -1 when the dialog was cancelled.
    int Run();

  private:
    void OnSelectionChanged();

    wxListBox* m_pList = nullptr;
    wxWindow* m_pSelect = nullptr;
};

} // namespace twain
