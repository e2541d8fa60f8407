#pragma once
// The check for a newer version: downloads "version.xml" from the product's
// site into a temporary "TLX" file, reads its five tags, compares the
// published version with the running one and, when it is newer, offers to
// open its download address. Every failure is reported in message boxes.
// libcurl is opened at run time, so that the program runs without it.
//
// Only a complete response with status 200 of at most kMaxResponse bytes
// counts as the version file; HTTPS checks certificates, plain HTTP is used
// only on a loopback address; the temporary file is removed on every path.

#include <string>
#include <wx/string.h>

class wxWindow;

struct CUpdateInfo
{
    wxString m_strVersion;
    wxString m_strFileName;
    wxString m_strFileName2;
    wxString m_strMessage;
    wxString m_strMessage2;
};

class CUpdateChecker
{
  public:
    static constexpr std::size_t kMaxResponse = 64 * 1024;
    // Longest values kept of the version file's tags.
    static constexpr std::size_t kMaxNameLength = 259;
    static constexpr std::size_t kMaxMessageLength = 1023;

    // Opens the library and takes its entry points; shows string 164 when
    // that fails. The name is the soname to open (tests pass a missing one).
    explicit CUpdateChecker(const char* pszLibrary = "libcurl.so.4", wxWindow* pParent = nullptr);
    ~CUpdateChecker();
    CUpdateChecker(const CUpdateChecker&) = delete;
    CUpdateChecker& operator=(const CUpdateChecker&) = delete;

    bool IsUnavailable() const { return m_bUnavailable; }

    // TRUE only when a newer version was found and offered. strSite is the
    // base address without a trailing slash; strVersion the running
    // program's four-part version.
    bool CheckForUpdate(const wxString& strAgent, const wxString& strSite,
                        const wxString& strFileName, const wxString& strVersion);

    // Folder of the temporary file; the private temporary folder when empty.
    void SetTempFolder(const std::string& strFolder) { m_strTempFolder = strFolder; }
    const CUpdateInfo& GetPublished() const { return m_Published; }

    // The five values, each the text after its tag up to the next "<" (first
    // occurrence of each tag, in any order, values cut to their limits).
    // FALSE when a tag is missing.
    static bool ParseVersionText(const std::string& strText, CUpdateInfo& info);
    // Four numbers of a dotted version ("%u.%u.%u.%u"); missing or unreadable parts are 0.
    static void SplitVersion(const wxString& strVersion, unsigned parts[4]);
    static bool IsNewerVersion(const wxString& strPublished, const wxString& strCurrent);
    // The question of the offer: strings 1054 and 1008 with the first three
    // parts of the version in the program's short form, message2, the
    // download address, string 7.
    static wxString FormatOffer(const CUpdateInfo& published);

  private:
    struct CCurl;

    bool Connect(const wxString& strAgent);
    bool DownloadFile(const wxString& strUrl);
    bool ParseVersionFile();
    void Disconnect();
    void ShowError(const wxString& strText);
    void ShowInformation(const wxString& strText);
    void RemoveTempFile();

    wxWindow* m_pParent;
    CUpdateInfo m_Current;
    CUpdateInfo m_Published;
    void* m_pSession = nullptr;
    std::string m_strTempFile;
    std::string m_strTempFolder;
    wxString m_strSite;
    void* m_hLibrary = nullptr;
    CCurl* m_pCurl = nullptr;
    bool m_bUnavailable = false;
    // A step of this check already told the user why it failed.
    bool m_bErrorShown = false;
};
