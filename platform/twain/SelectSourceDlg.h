#pragma once
// The manager's Select Source dialog: the SANE devices in a list, the current
// choice selected, and a button that searches the network for more.

#include "platform/twain/SourceTable.h"

#include <functional>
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
    static constexpr const char* kSearchName = "network";

    CSelectSourceDlg(wxWindow* parent, const std::vector<SourceEntry>& sources, int selected);

    // The search behind the network button; it answers the whole new list,
    // which the rows then show (the chosen row indexes it).
    void SetNetworkSearch(std::function<std::vector<SourceEntry>()> search);

    // The chosen row, or -1 when the dialog was cancelled.
    int Run();

  private:
    void OnSelectionChanged();
    void Fill(const std::vector<SourceEntry>& sources, int selected);
    void OnSearchNetwork();

    wxListBox* m_pList = nullptr;
    wxWindow* m_pSelect = nullptr;
    wxWindow* m_pSearch = nullptr;
    std::vector<SourceEntry> m_Sources;
    std::function<std::vector<SourceEntry>()> m_Search;
};

} // namespace twain
