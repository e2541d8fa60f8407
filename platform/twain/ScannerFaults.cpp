/*
 * Puts a SANE failure into words for the user and shows it in an error box. Both Tell functions
 * take their wording from ScannerFaultText, which displays nothing itself; the one for opening
 * replaces the text of a single status. The scanner's name arrives ready for display and serves
 * twice, inside the sentence and as the caption of the box.
 */
#include "platform/twain/ScannerFaults.h"

#include "platform/prompt/PromptService.h"

#include <wx/intl.h>

namespace twain
{

// Vendor and model are joined first and trimmed afterwards, so a missing half leaves no stray
// space: an empty vendor with model "X100" gives " X100", then "X100 (name)". With both empty only
// the joining space is left, the trim removes it, and the bare name is returned.
wxString ScannerDisplayName(const std::string& strName, const std::string& strVendor,
                            const std::string& strModel)
{
    wxString maker = wxString::FromUTF8(strVendor + " " + strModel);
    maker.Trim(true).Trim(false);
    wxString name = wxString::FromUTF8(strName);
    return maker.empty() ? name : maker + " (" + name + ")";
}

// Yields a sentence for whatever status it gets, even SANE_STATUS_GOOD, which would read as an
// error through the default case; callers therefore sort out the harmless statuses first. bFeeder
// changes only the wording for missing documents.
wxString ScannerFaultText(SANE_Status status, const wxString& strScanner, bool bFeeder)
{
    switch (status)
    {
    case SANE_STATUS_JAMMED:
        return wxString::Format(_("The paper is jammed in %s.\n\nClear the jam, then scan again."),
                                strScanner);
    case SANE_STATUS_NO_DOCS:
        return bFeeder ? wxString::Format(_("The document feeder of %s is empty.\n\nLoad the "
                                            "pages, then scan again."),
                                          strScanner)
                       : wxString::Format(_("%s found no document to scan.\n\nPlace the page, "
                                            "then scan again."),
                                          strScanner);
    case SANE_STATUS_COVER_OPEN:
        return wxString::Format(_("The cover of %s is open.\n\nClose it, then scan again."),
                                strScanner);
    case SANE_STATUS_IO_ERROR:
        return wxString::Format(_("%s does not answer (input/output error).\n\nCheck its cable "
                                  "and power, then scan again."),
                                strScanner);
    case SANE_STATUS_DEVICE_BUSY:
        return wxString::Format(_("%s is busy.\n\nWait until it is free, then scan again."),
                                strScanner);
    case SANE_STATUS_NO_MEM:
        return wxString::Format(_("%s ran out of memory."), strScanner);
    case SANE_STATUS_ACCESS_DENIED:
        return wxString::Format(_("Access to %s was denied."), strScanner);
    default:
        return wxString::Format(_("%s reports an error: %s."), strScanner,
                                wxString::FromUTF8(sane_strstatus(status)));
    }
}

// SANE_STATUS_EOF is how SANE marks the normal end of a frame, so it is as silent as
// SANE_STATUS_GOOD.
void TellScannerFault(SANE_Status status, const wxString& strScanner, bool bFeeder)
{
    // A scan cancelled at the device is the user's own doing.
    if (status == SANE_STATUS_GOOD || status == SANE_STATUS_EOF || status == SANE_STATUS_CANCELLED)
        return;
    prompt::MessageBox(ScannerFaultText(status, strScanner, bFeeder),
                       prompt::MB_OK | prompt::MB_ICONERROR, nullptr, strScanner);
}

// Has no filter for harmless statuses: each call shows a box, so call it only after an open has
// failed.
void TellScannerOpenFault(SANE_Status status, const wxString& strScanner)
{
    wxString text = status == SANE_STATUS_INVAL
                        ? wxString::Format(_("%s cannot be found.\n\nConnect it and switch it on, "
                                             "or choose another scanner in the scanner settings."),
                                           strScanner)
                        : ScannerFaultText(status, strScanner, false);
    prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONERROR, nullptr, strScanner);
}

} // namespace twain
