#pragma once
// CImageViewerHost: the scan page's hold on the image viewer window. The
// window is made when something is to be shown and again after the user
// closed it; the host never outlives its window's use of it. A window made
// ahead of need stays hidden and is not the program's viewer until a Create
// takes it up.

#include "platform/imaging/ImagingTypes.h"
#include "scanning/DocumentViewer.h"
#include "scanning/ScanFlow.h"

#include <string>
#include <wx/weakref.h>

class CImageViewer;

class CImageViewerHost : public CDocumentViewer, public CScanImageDisplay
{
  public:
    CImageViewerHost() = default;
    // Closes the window when it is still open.
    ~CImageViewerHost() override;

    wxWindow* GetWindow() const override;
    CImageViewer* GetViewer() const;
    // Makes the window when it does not exist (or takes up the prepared
    // one), enabled as parent is.
    void Create(wxWindow* parent) override;
    // A prepared window is made again when the language changed meanwhile.
    void Prepare(wxWindow* parent) override;
    void OpenDocument(const wxString& strCaption, const std::string& strPath, int iPage) override;
    void Clear() override;
    // The scan as it arrives (see CImageViewer::ShowScanImage).
    void ShowScanImage(const wxString& strDescription, const void* pBits,
                       const imaging::BITMAPINFO* pHeader, unsigned captionId) override;
    // Closes the window (before a shown file is renamed, moved or deleted).
    void Close();

    // The program's viewer window, when one is open (for enabling it with
    // the main window).
    static wxWindow* GetOpenViewerWindow();

  private:
    wxWindow* ParentForNewWindow() const;
    // The prepared window when it fits parent; any other is destroyed.
    CImageViewer* TakeSpare(wxWindow* parent);
    void DropSpare();

    wxWeakRef<CImageViewer> m_pViewer;
    wxWeakRef<wxWindow> m_pParent;
    wxWeakRef<CImageViewer> m_pSpare;
    std::string m_strSpareLanguage;
};
