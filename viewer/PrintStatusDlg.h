#pragma once
// CPrintStatusDlg: the small modeless window shown while the viewer prints:
// the document, the page being printed, the printer and its port, and Cancel,
// which stops the job before its next page.

#include <wx/dialog.h>

class wxStaticText;

class CPrintStatusDlg : public wxDialog
{
  public:
    // Ids of the value items.
    enum
    {
        IDC_DOCUMENT = 201,
        IDC_PRINTER = 202,
        IDC_PORT = 203,
        IDC_PAGE = 204,
    };

    // Centred on parent; port empty hides the port line.
    CPrintStatusDlg(wxWindow* parent, const wxString& strDocument, const wxString& strPrinter,
                    const wxString& strPort);

    void SetPage(const wxString& strPage);
    wxString GetPage() const;
    bool IsCancelled() const { return m_bCancelled; }
    // What Cancel does.
    void Cancel();

  private:
    wxStaticText* m_pPage = nullptr;
    bool m_bCancelled = false;
};
