/*
 * Reads the product's addresses from the profile, takes addresses apart and hands them to the
 * desktop. SplitUrl is the base of the address checks: IsWebAddress and IsSecureOrLoopbackAddress
 * judge only the scheme and host it returns. OpenLink makes no check of its own, so a caller has
 * to apply one of them, or build the link with MailtoLink, beforehand.
 */
#include "core/WebLinks.h"

#include "core/Profile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <wx/utils.h>

namespace links
{

namespace
{

CLinkOpener& Opener()
{
    // Built at first use, so it is ready even for a call made during static initialisation. Empty
    // means the desktop's browser.
    static CLinkOpener opener;
    return opener;
}

bool IsAsciiAlnum(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

wxString GetWebSite()
{
    return ReadSetting(settings::WebSiteURL, kDefaultWebSite);
}

wxString GetSupportAddress()
{
    return ReadSetting(settings::SupportAddress, kDefaultSupportAddress);
}

wxString GetUpdateSite()
{
    wxString site = ReadSetting(settings::UpdateURL, GetWebSite());
    // Every trailing slash goes, so that a path can be appended with exactly one.
    while (site.EndsWith("/"))
        site.RemoveLast();
    return site;
}

bool SplitUrl(const wxString& strUrl, CUrlParts& parts)
{
    for (wxUniChar c : strUrl)
        if (c <= ' ' || c == 0x7F)
            return false;
    int colon = strUrl.Find("://");
    // Covers both a missing separator (-1) and an empty scheme (0).
    if (colon <= 0)
        return false;
    wxString scheme = strUrl.Left(static_cast<size_t>(colon)).Lower();
    for (wxUniChar c : scheme)
        if (!IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    wxString rest = strUrl.Mid(static_cast<size_t>(colon) + 3);
    // The authority is cut off first, so that an "@" or ":" in the path or query is not taken for
    // part of it.
    size_t end = rest.find_first_of("/?#");
    wxString authority = end == wxString::npos ? rest : rest.Left(end);
    // user:password@host: the host is what follows the last "@".
    int at = authority.Find('@', true);
    if (at != wxNOT_FOUND)
        authority = authority.Mid(static_cast<size_t>(at) + 1);
    wxString host;
    if (authority.StartsWith("["))
    {
        int close = authority.Find(']');
        if (close == wxNOT_FOUND)
            return false;
        // For "[::1]:8080" the bracket closes at 4, and three characters from 1 give "::1".
        host = authority.Mid(1, static_cast<size_t>(close) - 1);
    }
    else
    {
        host = authority.BeforeFirst(':');
    }
    if (host.empty())
        return false;
    // Written only on success; a refused address leaves parts as it was.
    parts.m_strScheme = scheme;
    parts.m_strHost = host.Lower();
    return true;
}

bool IsLoopbackHost(const wxString& strHost)
{
    const std::string host(strHost.Lower().utf8_str());
    if (host == "localhost")
        return true;
    // Only a complete address: four numbers of 0 to 255 in 127.0.0.0/8, or ::1.
    struct in_addr v4;
    // The address is in network order; after ntohl the first number is in the top eight bits.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    struct in6_addr v6;
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsWebAddress(const wxString& strUrl)
{
    CUrlParts parts;
    return SplitUrl(strUrl, parts) && (parts.m_strScheme == "https" || parts.m_strScheme == "http");
}

bool IsSecureOrLoopbackAddress(const wxString& strUrl)
{
    CUrlParts parts;
    if (!SplitUrl(strUrl, parts))
        return false;
    if (parts.m_strScheme == "https")
        return true;
    return parts.m_strScheme == "http" && IsLoopbackHost(parts.m_strHost);
}

wxString MailtoLink(const wxString& strAddress)
{
    // A plain local@domain address: nothing that a mail link would read as
    // headers, a body or a second recipient.
    int at = strAddress.Find('@');
    // First and last "@" must coincide, and not at position 0, so there is exactly one and the
    // local part is not empty.
    if (at <= 0 || strAddress.Find('@', true) != at)
        return wxString();
    wxString local = strAddress.Left(static_cast<size_t>(at));
    wxString domain = strAddress.Mid(static_cast<size_t>(at) + 1);
    if (domain.empty() || domain.Find('.') == wxNOT_FOUND || domain.StartsWith(".") ||
        domain.EndsWith(".") || domain.Contains(".."))
        return wxString();
    for (wxUniChar c : local)
        if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '+' && c != '-')
            return wxString();
    for (wxUniChar c : domain)
        if (!IsAsciiAlnum(c) && c != '.' && c != '-')
            return wxString();
    return "mailto:" + strAddress;
}

bool OpenLink(const wxString& strUrl)
{
    if (Opener())
        return Opener()(strUrl);
    return wxLaunchDefaultBrowser(strUrl);
}

// An empty opener brings the desktop's browser back.
CLinkOpener SetLinkOpener(CLinkOpener opener)
{
    CLinkOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

} // namespace links
