#include "viewer/ImageViewerHost.h"

#include "controls/PropertyPage.h"
#include "core/AppServices.h"
#include "viewer/ImageViewer.h"

#include <wx/app.h>

namespace
{

// The window most recently made by any host: the program makes only one.
wxWeakRef<CImageViewer>& OpenViewer()
{
    static wxWeakRef<CImageViewer> viewer;
    return viewer;
}

// A closed window lingers until the next idle time; it counts as gone.
bool IsUsable(CImageViewer* viewer)
{
    return viewer && !viewer->IsBeingDeleted() &&
           !(wxTheApp && wxTheApp->IsScheduledForDestruction(viewer));
}

} // namespace

CImageViewerHost::~CImageViewerHost()
{
    Close();
}

wxWindow* CImageViewerHost::GetWindow() const
{
    return GetViewer();
}

CImageViewer* CImageViewerHost::GetViewer() const
{
    CImageViewer* viewer = m_pViewer.get();
    return IsUsable(viewer) ? viewer : nullptr;
}

wxWindow* CImageViewerHost::GetOpenViewerWindow()
{
    CImageViewer* viewer = OpenViewer().get();
    return IsUsable(viewer) ? viewer : nullptr;
}

wxWindow* CImageViewerHost::ParentForNewWindow() const
{
    if (wxWindow* parent = m_pParent.get())
        return parent;
    return GetScanPageWindow();
}

void CImageViewerHost::Create(wxWindow* parent)
{
    if (GetViewer())
        return;
    if (parent)
        m_pParent = parent;
    parent = ParentForNewWindow();
    auto* viewer = new CImageViewer(parent);
    // A viewer made while the program is disabled (a transfer) starts disabled.
    if (parent && !parent->IsEnabled())
        viewer->Disable();
    m_pViewer = viewer;
    OpenViewer() = viewer;
}

void CImageViewerHost::OpenDocument(const wxString& strCaption, const std::string& strPath,
                                    int iPage)
{
    Create(nullptr);
    if (CImageViewer* viewer = GetViewer())
        viewer->OpenDocument(strCaption, strPath, iPage);
}

void CImageViewerHost::Clear()
{
    if (CImageViewer* viewer = GetViewer())
        viewer->Clear();
}

void CImageViewerHost::ShowScanImage(const wxString& strDescription, const void* pBits,
                                     const imaging::BITMAPINFO* pHeader, unsigned captionId)
{
    Create(nullptr);
    if (CImageViewer* viewer = GetViewer())
        viewer->ShowScanImage(strDescription, pBits, pHeader, captionId);
}

void CImageViewerHost::Close()
{
    if (CImageViewer* viewer = GetViewer())
        viewer->CloseViewer();
}
