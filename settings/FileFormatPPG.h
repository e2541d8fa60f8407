/*
 * Declares the page with plain pointers to its controls, which OnInitDialog creates as children of
 * the page; wxWidgets destroys them with it, so nothing here deletes them. The getters return null
 * before OnInitDialog has run.
 */
#pragma once
// The "Filing::File Format" page: the document type of new documents, the
// compression of colour TIFF pages and the JPEG quality.

#include "settings/SettingsPage.h"

class wxChoice;
class wxSlider;
class wxStaticText;

class CFileFormatPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 225,
        IDC_FORMAT = 1049,
        IDC_COMPRESSION = 1050,
        IDC_QUALITY = 1131,
        IDC_QUALITY_LABEL = 1132,
        IDC_BETTER_COMPRESSION = 1133,
        IDC_BETTER_QUALITY = 1134,
        IDC_COMPRESSION_LABEL = 1135,
        // These two numbers are what OnOK writes as the TIFF compression, so a changed number
        // would no longer match settings already stored.
        kLZW = 5,
        kJPEG = 7,
    };

    explicit CFileFormatPPG(wxWindow* pParent);

    void OnOK() override;
    void OnSelChangeFileFormat();
    void OnSelChangeCompression();

    wxChoice* GetFormatList() const { return m_pFormat; }
    wxChoice* GetCompressionList() const { return m_pCompression; }
    wxSlider* GetQualitySlider() const { return m_pQuality; }

  protected:
    void OnInitDialog() override;

  private:
    void ApplyEnabling();

    wxChoice* m_pFormat = nullptr;
    wxChoice* m_pCompression = nullptr;
    wxStaticText* m_pQualityLabel = nullptr;
    wxSlider* m_pQuality = nullptr;
    wxStaticText* m_pCompressionLabel = nullptr;
    wxStaticText* m_pBetterCompression = nullptr;
    wxStaticText* m_pBetterQuality = nullptr;
};
