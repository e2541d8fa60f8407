#pragma once
// The image viewer window as the scanning code uses it. The viewer lives in a
// folder above this one, so the program installs a factory at start-up; the
// scan page owns the one viewer it makes and shows documents in it.

#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

class wxWindow;

class CDocumentViewer
{
  public:
    virtual ~CDocumentViewer() = default;
    // The window, null while it does not exist (never made, or closed).
    virtual wxWindow* GetWindow() const = 0;
    // Makes the window (modeless, owned by parent) when it does not exist.
    virtual void Create(wxWindow* parent) = 0;
    // Shows the document at page (0-based) with caption as the window title.
    virtual void OpenDocument(const wxString& strCaption, const std::string& strPath,
                              int iPage) = 0;
    // Forgets the document and shows nothing.
    virtual void Clear() = 0;
    // While no window exists: makes one ahead of need, hidden, for the next
    // Create with the same parent to take up.
    virtual void Prepare(wxWindow* /*parent*/) {}
};

using DocumentViewerFactory = std::function<std::unique_ptr<CDocumentViewer>()>;

// Installed by the program (and by tests); none means the page has no viewer.
void SetDocumentViewerFactory(DocumentViewerFactory factory);
// A new viewer from the installed factory; null when none is installed.
std::unique_ptr<CDocumentViewer> MakeDocumentViewer();
