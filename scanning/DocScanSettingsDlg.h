#pragma once
// CDocScanSettingsDlg: "Edit Document Scan Settings", opened by the batch job
// editor for one document: its invoice number, notes, date and page count
// can be changed; its account name and number are shown read-only. The caller
// sets the four members, runs the dialog and on OK copies them back.

#include "scanning/BatchJobItem.h"

#include <wx/dialog.h>

class wxDatePickerCtrl;
class wxStaticText;
class wxTextCtrl;

class CDocScanSettingsDlg : public wxDialog
{
  public:
    enum
    {
        IDD = 176,
        IDC_INVOICE_NUMBER = 1017,
        IDC_DATE = 1018,
        IDC_NOTES = 1019,
        IDC_ACCOUNT_NAME = 1085,
        IDC_ACCOUNT_NUMBER = 1086,
        IDC_PAGES = 4354,
        IDC_PAGES_SPIN = 1055,
        // The help command; window ids stop at 32767.
        ID_HELP = wxID_HELP,
    };
    static constexpr std::size_t kMaxNotes = 260;
    static constexpr std::size_t kMaxInvoice = 50;

    CDocScanSettingsDlg(wxWindow* pParent, const CBatchJobItem& document);

    // Fills the controls from the members; the page count takes the focus.
    void InitDialog() override;
    // Validates every field; on success ends with OK.
    void OnOK();

    wxTextCtrl* GetPagesEdit() const { return m_pPages; }
    wxTextCtrl* GetNotesEdit() const { return m_pNotes; }
    wxTextCtrl* GetInvoiceEdit() const { return m_pInvoice; }
    wxDatePickerCtrl* GetDatePicker() const { return m_pDate; }
    wxTextCtrl* GetAccountNameBox() const { return m_pAccountName; }
    wxTextCtrl* GetAccountNumberBox() const { return m_pAccountNumber; }
    // The note shown when the document's date could not be read; null otherwise.
    wxStaticText* GetUnreadDateNote() const { return m_pUnreadDate; }

    int m_iPages = 1;
    wxDateTime m_dtDate;
    wxString m_strNotes;
    wxString m_strInvoiceNumber;
    const CBatchJobItem m_Document;

  private:
    bool ReadControls();

    wxTextCtrl* m_pAccountName = nullptr;
    wxTextCtrl* m_pAccountNumber = nullptr;
    wxTextCtrl* m_pPages = nullptr;
    wxDatePickerCtrl* m_pDate = nullptr;
    wxStaticText* m_pUnreadDate = nullptr;
    wxTextCtrl* m_pNotes = nullptr;
    wxTextCtrl* m_pInvoice = nullptr;
};
