#pragma once
// The external viewer: the program that opens a document outside Tallyra. For
// a TIFF document it is "Image Viewer"`ExternalViewer` or, when that is empty,
// the application the desktop associates with the type; a PDF document always
// goes to the associated application. The association is launched through its
// desktop entry, with the entry's own arguments; a stored command is started
// from an argument vector, never through a shell, with the document path as
// one argument.

#include <string>
#include <vector>
#include <wx/string.h>

// The external viewer command for a document type (CImageIO's type codes):
// the stored command for TIFF, else the associated command; empty when there
// is none.
wxString GetExternalViewerCommand(int documentType);

// The command line of the application the desktop associates with files of
// that extension (".tif"), as its desktop entry gives it ("viewer
// --fullscreen %f"); empty when there is none.
std::string GetAssociatedCommand(const std::string& extension);

// The argument vector that starts command on the document: a command that
// names an existing file as a whole is the program alone (blanks and all);
// otherwise it is split by the shell's quoting rules (nothing is expanded).
// The document takes the place of a desktop entry's file code (%f, %F, %u,
// %U; %i, %c and %k go, %% is %) and otherwise comes last. Empty when the
// command names no program or cannot be split.
std::vector<std::string> BuildExternalViewerArgv(const wxString& command,
                                                 const std::string& documentPath);

// Starts the external viewer on the document without waiting for it. Nothing
// is started when there is no command. TRUE when a program was started.
bool OpenInExternalViewer(const std::string& documentPath);
