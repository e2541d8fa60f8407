#include "app/AboutCredits.h"

#include "app/TallyraApp.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

namespace
{

const wxString kCopyrightSign = wxString::FromUTF8("\xC2\xA9");

wxString CopyrightSigns(wxString text)
{
    text.Replace("(c)", kCopyrightSign);
    text.Replace("(C)", kCopyrightSign);
    return text;
}

wxString FromLibrary(const char* text)
{
    if (!text)
        return wxString();
    wxString value = wxString::FromUTF8(text);
    return value.empty() ? wxString::From8BitData(text) : value;
}

} // namespace

CLibraryCredits LinkedLibraryCredits()
{
    CLibraryCredits credits;
    credits.m_strTiffVersion = FromLibrary(TIFFGetVersion());

    // The JPEG library keeps its version and copyright in its message table.
    jpeg_error_mgr errors;
    // Filling in the error manager is enough to reach the table; no compressor or decompressor has
    // to be created.
    jpeg_std_error(&errors);
    if (errors.jpeg_message_table && errors.last_jpeg_message >= JMSG_COPYRIGHT)
    {
        credits.m_strJpegVersion = FromLibrary(errors.jpeg_message_table[JMSG_VERSION]);
        credits.m_strJpegCopyright = FromLibrary(errors.jpeg_message_table[JMSG_COPYRIGHT]);
    }
    credits.m_strZlibVersion = FromLibrary(zlibVersion());

    // Calling an empty std::function throws, so the hook is tested first. Without it, or when it
    // returns false, m_bHaveGhostscript stays false.
    if (AppHooks().m_GetGhostscriptProduct)
    {
        std::string product, copyright;
        if (AppHooks().m_GetGhostscriptProduct(product, copyright))
        {
            credits.m_bHaveGhostscript = true;
            credits.m_strGhostscriptProduct = FromLibrary(product.c_str());
            credits.m_strGhostscriptCopyright = FromLibrary(copyright.c_str());
        }
    }
    return credits;
}

wxString BuildCreditsText(const CLibraryCredits& credits)
{
    wxString text = _("This product uses ");

    wxString tiff = CopyrightSigns(credits.m_strTiffVersion);
    // The pair goes first: replacing "\n" alone would leave a stray "\r" before each space.
    tiff.Replace("\r\n", " ");
    tiff.Replace("\n", " ");
    tiff.Replace("Version", "ver.");
    text += tiff + ", ";

    // Name the JPEG library that is really there: libjpeg-turbo reports the
    // IJG interface version, and its own name in its copyright line.
    wxString name = credits.m_strJpegCopyright.Contains("libjpeg-turbo")
                        ? "libjpeg-turbo JPEG Library"
                        : "IJG JPEG Library";
    wxString jpeg = wxString::Format("%s, ver. %s, %s, ", name, credits.m_strJpegVersion,
                                     credits.m_strJpegCopyright);
    jpeg = CopyrightSigns(jpeg);
    // Replace does not look again at what it has just put in: four spaces become two, then one.
    // The loop ends on the pass that replaces nothing.
    while (jpeg.Replace("  ", " "))
        ;
    text += jpeg;

    // zlib reports only its version; its notice names its two authors.
    text += wxString::Format("ZLIB %s, ", credits.m_strZlibVersion) + "Copyright " +
            kCopyrightSign + _(" Jean-loup Gailly and Mark Adler");

    if (credits.m_bHaveGhostscript)
        text += _(", and PDF capability is provided by ") + credits.m_strGhostscriptProduct + " " +
                CopyrightSigns(credits.m_strGhostscriptCopyright);
    else
        text += ".";
    return text;
}
