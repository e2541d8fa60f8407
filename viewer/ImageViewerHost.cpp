#include "viewer/ImageViewerHost.h"

#include "controls/PropertyPage.h"
#include "core/AppServices.h"
#include "resources/Resources.h"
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
    DropSpare();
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
    CImageViewer* viewer = TakeSpare(parent);
    if (viewer)
        viewer->TakeUp();
    else
        viewer = new CImageViewer(parent);
    // A viewer made while the program is disabled (a transfer) starts disabled.
    if (parent && !parent->IsEnabled())
        viewer->Disable();
    m_pViewer = viewer;
    OpenViewer() = viewer;
}

void CImageViewerHost::Prepare(wxWindow* parent)
{
    // One viewer window in the program.
    if (GetViewer() || GetOpenViewerWindow())
        return;
    if (parent)
        m_pParent = parent;
    parent = ParentForNewWindow();
    if (CImageViewer* spare = TakeSpare(parent))
    {
        m_pSpare = spare;
        return;
    }
    m_pSpare = new CImageViewer(parent, CImageViewer::kPrepared);
    m_strSpareLanguage = res::LanguageInUse();
    // The first showing lays the controls out; the fit list's size takes
    // the toolkit's style lookups. Done now, the sizes are kept.
    m_pSpare->Layout();
}

CImageViewer* CImageViewerHost::TakeSpare(wxWindow* parent)
{
    CImageViewer* spare = m_pSpare.get();
    m_pSpare = nullptr;
    if (!IsUsable(spare))
        return nullptr;
    // Its texts are those of the language it was made in.
    if (spare->GetParent() == parent && m_strSpareLanguage == res::LanguageInUse())
        return spare;
    spare->Destroy();
    return nullptr;
}

void CImageViewerHost::DropSpare()
{
    if (CImageViewer* spare = m_pSpare.get(); IsUsable(spare))
        spare->Destroy();
    m_pSpare = nullptr;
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
