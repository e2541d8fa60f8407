#pragma once
// The product's web addresses and what may be opened from them. The web site,
// the support address and the update site are settings; a link taken from a
// setting or from the network is opened only when it is the kind of address
// it claims to be.

#include <functional>
#include <wx/string.h>

namespace links
{

// Defaults of "Settings"`WebSiteURL`, `SupportAddress` (`UpdateURL` defaults
// to the web site).
inline constexpr char kDefaultWebSite[] = "https://www.tallyra.example.org";
inline constexpr char kDefaultSupportAddress[] = "support@tallyra.example.org";

wxString GetWebSite();
wxString GetSupportAddress();
// The base address of the update check's version file, without a trailing slash.
wxString GetUpdateSite();

struct CUrlParts
{
    wxString m_strScheme; // lower case
    wxString m_strHost;   // lower case, IPv6 without brackets
};
// FALSE for anything but scheme://host[:port][/...] without blanks or controls.
bool SplitUrl(const wxString& strUrl, CUrlParts& parts);

bool IsLoopbackHost(const wxString& strHost);
// An http or https address.
bool IsWebAddress(const wxString& strUrl);
// What the program fetches or opens from the network: https anywhere, plain
// http only on a loopback address.
bool IsSecureOrLoopbackAddress(const wxString& strUrl);
// "mailto:" and the address, or empty when it is not a plain e-mail address.
wxString MailtoLink(const wxString& strAddress);

// Opens an address with the desktop's default program (browser or mail).
// FALSE when nothing could be started.
bool OpenLink(const wxString& strUrl);
// Replaces how OpenLink opens (tests); returns the previous opener.
using CLinkOpener = std::function<bool(const wxString&)>;
CLinkOpener SetLinkOpener(CLinkOpener opener);

} // namespace links
