/*
 * Makes the HTML help viewer accept pages by file name and turns their bytes into text. CanRead
 * decides whether a page is taken; ReadFile then decodes it by the declared character set, UTF-8
 * or Latin-1, in that order.
 */
#include "app/HelpPageFilter.h"

#include <string>
#include <wx/filesys.h>
#include <wx/html/htmlpars.h>
#include <wx/strconv.h>
#include <wx/stream.h>

bool CHelpPageFilter::CanRead(const wxFSFile& file) const
{
    // An archive member's location is "<archive>#zip:<member>"; a page's may
    // end in an anchor.
    wxString location = file.GetLocation();
    if (location.Contains("#zip:"))
        location = location.AfterLast(':');
    // For "tallyra.htb#zip:Intro.HTM#top" the step above leaves "Intro.HTM#top", and this one
    // leaves "intro.htm".
    location = location.BeforeFirst('#').Lower();
    return location.EndsWith(".htm") || location.EndsWith(".html");
}

wxString CHelpPageFilter::ReadFile(const wxFSFile& file) const
{
    wxInputStream* stream = file.GetStream();
    if (!stream)
        return wxString();
    std::string bytes;
    char buffer[4096];
    while (stream->Read(buffer, sizeof buffer).LastRead() > 0)
        bytes.append(buffer, stream->LastRead());
    // The META tag names the character set; without one UTF-8, else Latin-1.
    wxString charset = wxHtmlParser::ExtractCharsetInformation(
        wxString(bytes.data(), wxConvISO8859_1, bytes.size()));
    // The tag is searched in a Latin-1 reading, which accepts any byte, because the real character
    // set is not known yet. If decoding with the named set gives nothing for a page that has
    // bytes, UTF-8 is tried below.
    if (!charset.empty())
    {
        wxCSConv conv(charset);
        wxString page(bytes.data(), conv, bytes.size());
        if (!page.empty() || bytes.empty())
            return page;
    }
    wxString page = wxString::FromUTF8(bytes.data(), bytes.size());
    return page.empty() && !bytes.empty() ? wxString(bytes.data(), wxConvISO8859_1, bytes.size())
                                          : page;
}
