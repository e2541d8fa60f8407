/*
 * Checks whether a newer program version is published and offers its download address to the user.
 * libcurl is loaded at run time; if that fails, the object stays usable but every check returns
 * false. A check opens a session, downloads a small tagged text into a temporary file, parses it,
 * compares version numbers and closes the session. The transfer runs on a worker thread while the
 * calling thread keeps handling events. The steps share the session, the name of the temporary
 * file and a flag that keeps one failure from showing two boxes.
 */
#include "app/UpdateChecker.h"

#include "core/DebugLog.h"
#include "core/Version.h"
#include "core/WebLinks.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>

// The libcurl entry points, taken by name from the library opened at run time.
struct CUpdateChecker::CCurl
{
    // dlsym returns untyped addresses, so the compiler cannot check these signatures against the
    // loaded library; they have to match the libcurl declarations by hand. The pointers may be
    // called only when the constructor found all of them.
    CURL* (*m_pEasyInit)() = nullptr;
    CURLcode (*m_pEasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*m_pEasyPerform)(CURL*) = nullptr;
    CURLcode (*m_pEasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*m_pEasyCleanup)(CURL*) = nullptr;
    curl_slist* (*m_pSlistAppend)(curl_slist*, const char*) = nullptr;
    void (*m_pSlistFreeAll)(curl_slist*) = nullptr;
    const char* (*m_pEasyStrerror)(CURLcode) = nullptr;
};

namespace
{

// Returns false for a missing name, which stops the chain of && in the constructor.
template <typename T> bool Take(void* library, const char* name, T& entry)
{
    entry = reinterpret_cast<T>(::dlsym(library, name));
    return entry != nullptr;
}

// Where the response goes: the temporary file, never more than the limit.
struct CDownload
{
    // DownloadFile opens and closes this descriptor; -1 means that it is not open.
    int m_iFd = -1;
    std::size_t m_uBytes = 0;
    // libcurl reports any refused chunk as the same write error, so the two flags record the
    // cause. The transfer thread sets them, and DownloadFile reads them after joining it.
    bool m_bTooLarge = false;
    bool m_bWriteFailed = false;
};

// libcurl calls this for each piece of the body and aborts the transfer when the result differs
// from the number of bytes passed in. Returning 0 is therefore how both failures stop the
// download.
size_t WriteResponse(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<CDownload*>(user);
    size_t n = size * count;
    // Counts the bytes that really arrive, so the limit holds even if the server announced no
    // size. A total of exactly kMaxResponse is still accepted.
    if (download->m_uBytes + n > CUpdateChecker::kMaxResponse)
    {
        download->m_bTooLarge = true;
        return 0;
    }
    size_t done = 0;
    while (done < n)
    {
        // write may take only part of the data: if 4096 of 10000 bytes go out, the next round
        // offers the remaining 5904. A signal only causes a retry, while a result of 0 counts as
        // failure so that the loop cannot spin for ever.
        ssize_t w = ::write(download->m_iFd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
        {
            download->m_bWriteFailed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    download->m_uBytes += n;
    return n;
}

// Keeps the main thread's events flowing while the transfer runs elsewhere;
// the windows of the program stay disabled by the caller meanwhile.
void PumpUntil(const std::atomic<bool>& done)
{
    while (!done)
    {
        // Handlers dispatched here run nested inside CheckForUpdate, while the worker is using the
        // session. They must not start another check on this object or destroy it.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        bool busy = false;
        // Without an active event loop, or away from the main thread, no events are handled and
        // the function just polls the flag.
        if (loop && wxIsMainThread())
        {
            while (loop->Pending() && !done)
            {
                loop->Dispatch();
                busy = true;
            }
            if (wxTheApp && wxTheApp->HasPendingEvents())
            {
                wxTheApp->ProcessPendingEvents();
                busy = true;
            }
        }
        // Sleeps only after a round without events, so the window stays responsive and an idle
        // wait does not occupy a processor.
        if (!busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

wxString ValueOf(const std::string& text, const char* tag, std::size_t limit, bool& found)
{
    std::size_t at = text.find(tag);
    if (at == std::string::npos)
    {
        found = false;
        return wxString();
    }
    std::size_t start = at + std::strlen(tag);
    // Without a following '<' the value runs to the end of the text.
    std::size_t end = text.find('<', start);
    std::string raw =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    wxString value = wxString::FromUTF8(raw);
    if (value.empty() && !raw.empty())
        value = wxString::From8BitData(raw.data(), raw.size());
    // The limit is applied after decoding, so it counts characters and cannot split a UTF-8
    // sequence.
    return value.Left(limit);
}

} // namespace

CUpdateChecker::CUpdateChecker(const char* pszLibrary, wxWindow* pParent) : m_pParent(pParent)
{
    // RTLD_NOW resolves the library's symbols here, so an unusable library shows up as a failed
    // load and not in the middle of a transfer.
    m_hLibrary = ::dlopen(pszLibrary, RTLD_NOW | RTLD_LOCAL);
    m_pCurl = new CCurl;
    bool ok = m_hLibrary && Take(m_hLibrary, "curl_easy_init", m_pCurl->m_pEasyInit) &&
              Take(m_hLibrary, "curl_easy_setopt", m_pCurl->m_pEasySetopt) &&
              Take(m_hLibrary, "curl_easy_perform", m_pCurl->m_pEasyPerform) &&
              Take(m_hLibrary, "curl_easy_getinfo", m_pCurl->m_pEasyGetinfo) &&
              Take(m_hLibrary, "curl_easy_cleanup", m_pCurl->m_pEasyCleanup) &&
              Take(m_hLibrary, "curl_slist_append", m_pCurl->m_pSlistAppend) &&
              Take(m_hLibrary, "curl_slist_free_all", m_pCurl->m_pSlistFreeAll) &&
              Take(m_hLibrary, "curl_easy_strerror", m_pCurl->m_pEasyStrerror);
    if (!ok)
    {
        // The user is told once, here; CheckForUpdate then returns false without another box.
        m_bUnavailable = true;
        GetDebugLog().Write("CUpdateChecker::CUpdateChecker::dlopen:  %s",
                            m_hLibrary ? "entry point missing" : ::dlerror());
        ShowError(res::String(164));
    }
}

// The order matters: closing the session calls through the function table into the library, so the
// table and the library must outlive it.
CUpdateChecker::~CUpdateChecker()
{
    Disconnect();
    RemoveTempFile();
    delete m_pCurl;
    if (m_hLibrary)
        ::dlclose(m_hLibrary);
}

void CUpdateChecker::ShowError(const wxString& strText)
{
    m_bErrorShown = true;
    prompt::MessageBox(strText, prompt::MB_OK | prompt::MB_ICONERROR, m_pParent);
}

void CUpdateChecker::ShowInformation(const wxString& strText)
{
    prompt::MessageBox(strText, prompt::MB_OK | prompt::MB_ICONINFORMATION, m_pParent);
}

void CUpdateChecker::RemoveTempFile()
{
    if (!m_strTempFile.empty())
    {
        ::unlink(m_strTempFile.c_str());
        m_strTempFile.clear();
    }
}

// Returns true if a newer version was offered, whatever the user answered, and false when the
// program is up to date or the check failed.
bool CUpdateChecker::CheckForUpdate(const wxString& strAgent, const wxString& strSite,
                                    const wxString& strFileName, const wxString& strVersion)
{
    if (m_bUnavailable)
        return false;
    m_Current = CUpdateInfo();
    m_Current.m_strVersion = strVersion;
    m_strSite = strSite;
    // Cleared for each check, or an error from an earlier one would silence the message for this
    // one.
    m_bErrorShown = false;

    // One box per failure: a step that showed its error is not followed by a second box.
    if (!Connect(strAgent))
    {
        if (!m_bErrorShown)
            ShowInformation(res::String(6));
        return false;
    }
    bool offered = false;
    if (!DownloadFile(wxString::Format("%s/%s", strSite, strFileName)) || !ParseVersionFile())
    {
        // DownloadFile shows a box for each of its failures, and ParseVersionFile does so for a
        // file it cannot read. What is left for this message is a file that lacks one of the
        // expected tags.
        if (!m_bErrorShown)
            ShowInformation(res::String(165));
    }
    else if (!IsNewerVersion(m_Published.m_strVersion, m_Current.m_strVersion))
        ShowInformation(res::String(32815));
    else
    {
        offered = true;
        if (prompt::MessageBox(FormatOffer(m_Published), prompt::MB_YESNO | prompt::MB_ICONQUESTION,
                               m_pParent) == prompt::IDYES)
        {
            // The download address comes from the network: only a secure
            // address (or one on this machine) goes to the browser.
            if (links::IsSecureOrLoopbackAddress(m_Published.m_strFileName2))
                links::OpenLink(m_Published.m_strFileName2);
            else
                ShowInformation(res::Format(166, {m_strSite}));
        }
    }
    // Reached by all outcomes after a successful Connect, so a session never lasts longer than one
    // check.
    Disconnect();
    return offered;
}

bool CUpdateChecker::Connect(const wxString& strAgent)
{
    CURL* curl = m_pCurl->m_pEasyInit();
    if (!curl)
    {
        ShowError(res::String(6));
        return false;
    }
    m_pSession = curl;
    m_pCurl->m_pEasySetopt(curl, CURLOPT_USERAGENT, static_cast<const char*>(strAgent.utf8_str()));
    return true;
}

void CUpdateChecker::Disconnect()
{
    if (m_pSession)
    {
        m_pCurl->m_pEasyCleanup(static_cast<CURL*>(m_pSession));
        m_pSession = nullptr;
    }
}

bool CUpdateChecker::DownloadFile(const wxString& strUrl)
{
    CURL* curl = static_cast<CURL*>(m_pSession);
    links::CUrlParts parts;
    // Plain HTTP would let anyone on the way change what is offered.
    if (!links::IsSecureOrLoopbackAddress(strUrl) || !links::SplitUrl(strUrl, parts))
    {
        GetDebugLog().Write("CUpdateChecker::DownloadFile::refused:  %s",
                            static_cast<const char*>(strUrl.utf8_str()));
        ShowError(res::String(165));
        return false;
    }

    // An empty name means that no file could be made; m_iFd then stays -1 and the next test
    // reports it.
    m_strTempFile = files::MakeTempFile(m_strTempFolder, "TLX", ".tmp");
    CDownload download;
    // Without O_CREAT the file must already exist, and O_NOFOLLOW makes the call fail if the name
    // is a symbolic link.
    if (!m_strTempFile.empty())
        download.m_iFd = ::open(m_strTempFile.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (download.m_iFd < 0)
    {
        RemoveTempFile();
        ShowError(res::Format(166, {m_strSite}));
        return false;
    }

    std::string url(strUrl.utf8_str());
    std::string protocol(parts.m_strScheme.utf8_str());
    auto& setopt = m_pCurl->m_pEasySetopt;
    // The chain stops at the first option the loaded library refuses. No transfer is then started,
    // result keeps CURLE_FAILED_INIT, and the shared clean-up below still runs. The numbers are
    // written as long because setopt is variadic and converts nothing. The first request may use
    // only the scheme of the address itself, and redirects only https.
    bool ok = setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              setopt(curl, CURLOPT_PROTOCOLS_STR, protocol.c_str()) == CURLE_OK &&
              setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              setopt(curl, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
              setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L) == CURLE_OK &&
              setopt(curl, CURLOPT_TIMEOUT, 60L) == CURLE_OK &&
              setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponse)) ==
                  CURLE_OK &&
              setopt(curl, CURLOPT_WRITEFUNCTION, &WriteResponse) == CURLE_OK &&
              setopt(curl, CURLOPT_WRITEDATA, &download) == CURLE_OK;
    // This machine is never reached through a proxy.
    if (ok && links::IsLoopbackHost(parts.m_strHost))
        ok = setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK;
    // Never a cached copy: every check fetches the file again.
    curl_slist* headers = m_pCurl->m_pSlistAppend(nullptr, "Cache-Control: no-cache");
    if (headers)
        headers = m_pCurl->m_pSlistAppend(headers, "Pragma: no-cache");
    if (ok && headers)
        ok = setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK;

    CURLcode result = CURLE_FAILED_INIT;
    long status = 0;
    if (ok)
    {
        std::atomic<bool> done{false};
        CCurl* api = m_pCurl;
        // The lambda uses local variables by reference, which is valid because the thread is
        // joined before they go out of scope. result is set before done and read only after the
        // join.
        std::thread transfer(
            [&]
            {
                result = api->m_pEasyPerform(curl);
                done = true;
            });
        PumpUntil(done);
        transfer.join();
        // libcurl reports a delivered error page such as a 404 as a successful transfer, so the
        // status has to be fetched separately.
        m_pCurl->m_pEasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    // The session refers to the header list without copying it and lives on until Disconnect, so
    // the reference is dropped before the list is freed.
    setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    if (headers)
        m_pCurl->m_pSlistFreeAll(headers);

    // close can report a write error that was delayed until now, so its result counts towards
    // success.
    bool closed = ::close(download.m_iFd) == 0;
    // Only a whole answer of the server counts: a cut transfer, an error page
    // or an oversized reply is not the version file.
    bool complete = ok && result == CURLE_OK && status == 200 && !download.m_bTooLarge &&
                    !download.m_bWriteFailed && closed;
    GetDebugLog().Write("CUpdateChecker::DownloadFile::result:  %d, status %ld, %zu bytes",
                        static_cast<int>(result), status, download.m_uBytes);
    if (!complete)
    {
        RemoveTempFile();
        // A problem with the local file gets message 166 with the site name; a transfer problem or
        // a reply that is too large gets 165.
        if (download.m_bWriteFailed || !closed)
            ShowError(res::Format(166, {m_strSite}));
        else
            ShowError(res::String(165));
        return false;
    }
    return true;
}

bool CUpdateChecker::ParseVersionFile()
{
    std::ifstream in(m_strTempFile, std::ios::binary);
    std::ostringstream text;
    bool read = false;
    if (in)
    {
        text << in.rdbuf();
        // An empty file counts as read, because it sets no bad bit on the input. The missing tags
        // then make ParseVersionText fail.
        read = !in.bad();
    }
    in.close();
    // Removed before the result is examined, so the file is gone on both paths; the parser works
    // on the copy in memory.
    RemoveTempFile();
    if (!read)
    {
        ShowError(res::Format(166, {m_strSite}));
        return false;
    }
    return ParseVersionText(text.str(), m_Published);
}

// All five tags must be present, though their values may be empty. The values are collected in a
// local object, so info is unchanged on failure.
bool CUpdateChecker::ParseVersionText(const std::string& strText, CUpdateInfo& info)
{
    bool found = true;
    CUpdateInfo parsed;
    // The closing bracket is part of each search text, which keeps "<filename>" from matching
    // "<filename2>".
    parsed.m_strVersion = ValueOf(strText, "<version>", kMaxNameLength, found);
    parsed.m_strFileName = ValueOf(strText, "<filename>", kMaxNameLength, found);
    parsed.m_strFileName2 = ValueOf(strText, "<filename2>", kMaxNameLength, found);
    parsed.m_strMessage = ValueOf(strText, "<message>", kMaxMessageLength, found);
    parsed.m_strMessage2 = ValueOf(strText, "<message2>", kMaxMessageLength, found);
    if (!found)
        return false;
    info = parsed;
    return true;
}

void CUpdateChecker::SplitVersion(const wxString& strVersion, unsigned parts[4])
{
    // As sscanf("%u.%u.%u.%u") reads it: numbers separated by single dots,
    // the rest 0 after the first part that cannot be read.
    for (int i = 0; i < 4; ++i)
        parts[i] = 0;
    std::string text(strVersion.utf8_str());
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Blanks before a number are skipped, as %u does, so "1. 4" reads as 1 and 4.
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            return;
        unsigned long long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        {
            // value is at most UINT_MAX before each step, so the multiplication fits in 64 bits.
            // Longer numbers stay at UINT_MAX and do not wrap round to a small value.
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            if (value > UINT_MAX)
                value = UINT_MAX;
            ++pos;
        }
        parts[i] = static_cast<unsigned>(value);
        // "2.10" ends here and gives 2, 10, 0, 0; "3.1b2" stops at the letter and gives 3, 1, 0,
        // 0.
        if (pos >= text.size() || text[pos] != '.')
            return;
        ++pos;
    }
}

bool CUpdateChecker::IsNewerVersion(const wxString& strPublished, const wxString& strCurrent)
{
    unsigned published[4], current[4];
    SplitVersion(strPublished, published);
    SplitVersion(strCurrent, current);
    for (int i = 0; i < 4; ++i)
    {
        if (published[i] != current[i])
            return published[i] > current[i];
    }
    return false;
}

wxString CUpdateChecker::FormatOffer(const CUpdateInfo& published)
{
    unsigned parts[4];
    SplitVersion(published.m_strVersion, parts);
    // Only three parts are shown, although the fourth also counts in the comparison.
    wxString version = res::Format(1008, {FormatShortVersion(parts[0], parts[1], parts[2])});
    wxString text = res::Format(1054, {version}) + "\n\n";
    // An empty message adds nothing, so no extra blank lines appear in the box.
    if (!published.m_strMessage2.empty())
        text += published.m_strMessage2 + "\n\n";
    // The address comes from the network: the user sees where Yes leads.
    text += res::Format(9701, {published.m_strFileName2}) + "\n\n";
    text += res::String(7);
    return text;
}
