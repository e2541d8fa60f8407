#pragma once
// A page of a property sheet: a panel with a caption that is told when it
// becomes the active page and when it stops being it.

#include <wx/panel.h>

class CPropertyPage : public wxPanel
{
  public:
    CPropertyPage(wxWindow* parent, const wxString& caption, wxWindowID id = wxID_ANY)
        : wxPanel(parent, id), m_strCaption(caption)
    {
    }

    const wxString& GetCaption() const { return m_strCaption; }

    // The page is about to be shown; FALSE keeps it from being activated.
    virtual bool OnSetActive() { return true; }
    // The page is about to be left; FALSE keeps it active.
    virtual bool OnKillActive() { return true; }

  protected:
    wxString m_strCaption;
};
