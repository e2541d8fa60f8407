#pragma once
// What a scanner driver's own dialog tells the user when the device fails:
// one text per SANE status, naming the scanner. Both our TWAIN manager and
// our WIA device manager show it, through the prompt service.

#include <sane/sane.h>
#include <string>
#include <wx/string.h>

namespace twain
{

// "Vendor Model (name)", or the device name alone when it has no maker.
wxString ScannerDisplayName(const std::string& strName, const std::string& strVendor,
                            const std::string& strModel);

// The message for a failed open, start or read of the scanner; bFeeder tells
// whether the sheet was to come from the document feeder.
wxString ScannerFaultText(SANE_Status status, const wxString& strScanner, bool bFeeder);

// Shows that message in an error box captioned with the scanner's name.
void TellScannerFault(SANE_Status status, const wxString& strScanner, bool bFeeder);
// The same for a scanner that could not be opened (an unplugged one cannot
// be found: the name SANE was given names no device).
void TellScannerOpenFault(SANE_Status status, const wxString& strScanner);

} // namespace twain
