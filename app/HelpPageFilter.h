#pragma once
// The help book's pages are HTML whatever MIME type the system's database
// gives their extension: Debian's maps ".htm" to application/xhtml+xml, which
// the HTML viewer would show as plain text, markup and all.

#include <wx/html/htmlfilt.h>

class CHelpPageFilter : public wxHtmlFilter
{
  public:
    // Pages named *.htm or *.html, with or without an anchor.
    bool CanRead(const wxFSFile& file) const override;
    // The page as HTML, in the character set its META tag names.
    wxString ReadFile(const wxFSFile& file) const override;
};
