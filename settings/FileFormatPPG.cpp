/*
 * Shows the stored document type, TIFF compression and JPEG quality in controls and writes them
 * back on OK. OnInitDialog builds the controls, fills the two lists, selects the stored entries
 * and then connects the list events. A change in either list runs ApplyEnabling, which greys out
 * what the present choice does not use and stores nothing. OnOK works from the same selections, so
 * the controls must exist before it or ApplyEnabling runs.
 */
#include "settings/FileFormatPPG.h"

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "settings/ChoiceValues.h"

#include <vector>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CFileFormatPPG::CFileFormatPPG(wxWindow* pParent)
    : CSettingsPage(pParent, _("Filing::File Format"), IDD)
{
}

void CFileFormatPPG::OnInitDialog()
{
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(new wxStaticText(this, wxID_ANY, _("&Document format:")), 0, wxLEFT | wxRIGHT | wxTOP,
             8);
    // The list sorts by its translated label, so an entry's position says nothing about its type;
    // the value attached on appending identifies it.
    m_pFormat =
        new wxChoice(this, IDC_FORMAT, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
    all->Add(m_pFormat, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    m_pCompressionLabel =
        new wxStaticText(this, IDC_COMPRESSION_LABEL, _("Color TIFF &compression:"));
    all->Add(m_pCompressionLabel, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    m_pCompression = new wxChoice(this, IDC_COMPRESSION, wxDefaultPosition, wxDefaultSize, 0,
                                  nullptr, wxCB_SORT);
    all->Add(m_pCompression, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    m_pQualityLabel = new wxStaticText(this, IDC_QUALITY_LABEL, _("JPEG &quality:"));
    all->Add(m_pQualityLabel, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    int quality = ReadSetting(settings::JPEGQuality, 75);
    m_pQuality = new wxSlider(this, IDC_QUALITY, 75, 1, 100, wxDefaultPosition, wxSize(260, -1),
                              wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_pQuality->SetTickFreq(10);
    m_pQuality->SetValue(quality);
    all->Add(m_pQuality, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    m_pBetterCompression = new wxStaticText(this, IDC_BETTER_COMPRESSION, _("Better compression"));
    m_pBetterQuality = new wxStaticText(this, IDC_BETTER_QUALITY, _("Better quality"));
    // A copy, so the smaller size reaches the two captions and not the page's own font.
    wxFont small = GetFont();
    small.SetPointSize(8);
    m_pBetterCompression->SetFont(small);
    m_pBetterQuality->SetFont(small);
    ends->Add(m_pBetterCompression, 0);
    ends->AddStretchSpacer();
    ends->Add(m_pBetterQuality, 0);
    all->Add(ends, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(all);

    std::vector<int> types;
    CImageIO::GetSupportedDocumentTypes(types);
    for (int type : types)
        AppendWithValue(
            m_pFormat,
            wxGetTranslation(wxString::FromUTF8(CImageIO::GetDocumentTypeDescription(type))), type);
    // A default type missing from the supported ones falls back to the first entry, so the page
    // does not open on an empty choice.
    int index = FindValue(m_pFormat, CImageIO::GetDefaultDocumentType());
    m_pFormat->SetSelection(index == wxNOT_FOUND ? 0 : index);

    AppendWithValue(m_pCompression, _("JPEG (Joint Photographic Experts Group)"), kJPEG);
    AppendWithValue(m_pCompression, _("LZW (Lempel-Ziv Welch)"), kLZW);
    index = FindValue(m_pCompression, ReadSetting(settings::TIFFCompression, kLZW));
    // Any other stored value acts as LZW, and so it shows.
    m_pCompression->SetSelection(index == wxNOT_FOUND ? FindValue(m_pCompression, kLZW) : index);
    // Setting a selection from code sends no wxEVT_CHOICE, so the first enabling is done by hand,
    // after both lists have their selections.
    ApplyEnabling();

    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeFileFormat(); }, IDC_FORMAT);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeCompression(); }, IDC_COMPRESSION);
}

void CFileFormatPPG::ApplyEnabling()
{
    bool bTiff = SelectedValueOrFirst(m_pFormat, m_pFormat->GetSelection()) == CImageIO::typeTIFF;
    // Quality matters with TIFF and JPEG together: LZW, or another format with JPEG still selected
    // in the greyed list, leaves the slider disabled.
    bool bJpeg =
        bTiff && SelectedValueOrFirst(m_pCompression, m_pCompression->GetSelection()) == kJPEG;
    m_pCompressionLabel->Enable(bTiff);
    m_pCompression->Enable(bTiff);
    m_pQualityLabel->Enable(bJpeg);
    m_pQuality->Enable(bJpeg);
    m_pBetterCompression->Enable(bJpeg);
    m_pBetterQuality->Enable(bJpeg);
}

void CFileFormatPPG::OnSelChangeFileFormat()
{
    ApplyEnabling();
}

void CFileFormatPPG::OnSelChangeCompression()
{
    ApplyEnabling();
}

void CFileFormatPPG::OnOK()
{
    // The document store keeps TIFF when PDF documents cannot be made.
    const int format = SelectedValueOrFirst(m_pFormat, m_pFormat->GetSelection());
    CImageIO::SetDefaultDocumentType(format);
    // The quality is stored even while its slider is greyed out, so a value set earlier survives a
    // change of format.
    WriteSetting(settings::JPEGQuality, m_pQuality->GetValue());
    // The compression greyed out for PDF is not in force: scans for PDF
    // documents stay lossless.
    WriteSetting(settings::TIFFCompression,
                 format == CImageIO::typeTIFF
                     ? SelectedValueOrFirst(m_pCompression, m_pCompression->GetSelection())
                     : int(kLZW));
}
