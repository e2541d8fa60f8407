#pragma once
// The credits text of the About box: the libraries the program uses, with the
// versions and copyright lines they report themselves.

#include <wx/string.h>

struct CLibraryCredits
{
    wxString m_strTiffVersion;   // libtiff's own version text (name, version, copyrights)
    wxString m_strJpegVersion;   // the JPEG library's version text
    wxString m_strJpegCopyright; // and its copyright line
    wxString m_strZlibVersion;   // what zlib reports
    bool m_bHaveGhostscript = false;
    wxString m_strGhostscriptProduct;
    wxString m_strGhostscriptCopyright;
};

// What the libraries linked into the program report; Ghostscript through the
// application's hook, when it is set and the interpreter can be started.
CLibraryCredits LinkedLibraryCredits();

// "This product uses <libtiff>, <JPEG library>, ZLIB <version>, <zlib's
// copyright>" and ", and PDF capability is provided by <Ghostscript>" or ".".
wxString BuildCreditsText(const CLibraryCredits& credits);
