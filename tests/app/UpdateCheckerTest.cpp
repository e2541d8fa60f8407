// The update check: the version file's form, the version comparison, the
// offer, and the outcome table against a loopback HTTP server of the test's own.

#include "app/UpdateChecker.h"
#include "core/WebLinks.h"
#include "platform/fs/Files.h"
#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <dirent.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// A one-thread HTTP server on 127.0.0.1 at a port of the system's choice. It
// answers every request with the raw bytes it was given and closes the
// connection; it stops at destruction.
class CLoopbackServer
{
  public:
    // If a socket call fails, the constructor returns with port 0 and no thread, and the fixture's
    // SetUp turns that into a failed assertion.
    CLoopbackServer()
    {
        m_iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port; getsockname() then reports which one it gave.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (m_iListen < 0 ||
            ::bind(m_iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_iListen, 8) != 0 ||
            ::getsockname(m_iListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_iPort = ntohs(addr.sin_port);
        // Started last, when the socket is already listening. A client that connects before the
        // first accept waits in the backlog.
        m_Thread = std::thread([this] { Serve(); });
    }
    // The order matters: raise the flag, join, then close, so the descriptor stays valid as long
    // as the thread uses it. An idle server notices the flag within about 50 ms.
    ~CLoopbackServer()
    {
        m_bStop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_iListen >= 0)
            ::close(m_iListen);
    }
    int Port() const { return m_iPort; }
    std::string Site() const { return "http://127.0.0.1:" + std::to_string(m_iPort); }
    // The bytes stay in force for later requests until replaced. The lock is needed because the
    // server thread copies them.
    void Answer(const std::string& raw)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_strAnswer = raw;
    }
    int Requests() const { return m_iRequests; }
    std::string LastRequest()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_strLastRequest;
    }

    // Builds a well-formed reply whose Content-Length matches the body. The failure cases write
    // their own headers to break that match.
    static std::string Ok(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

  private:
    void Serve()
    {
        // Bounded: the test ends it; each wait is short.
        while (!m_bStop)
        {
            // Waiting in steps of 50 ms instead of blocking in accept lets the loop look at
            // m_bStop again.
            pollfd p{m_iListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int fd = ::accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string request;
            char buf[2048];
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Reads up to the blank line that ends the headers, for at most 5 seconds. The whole
            // buffer is searched because the end mark may be split between two reads. A GET has no
            // body, so nothing more is expected.
            while (request.find("\r\n\r\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
            {
                pollfd c{fd, POLLIN, 0};
                if (::poll(&c, 1, 50) <= 0)
                    continue;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                // Zero means the client closed its side, a negative value an error; whatever has
                // arrived is still recorded and answered.
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // Copied under the lock and sent outside it, so a slow client does not hold up
            // Answer() or LastRequest().
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_strLastRequest = request;
                answer = m_strAnswer;
            }
            // Counted before the reply goes out, so a client that has received its answer finds
            // the count and the last request up to date.
            ++m_iRequests;
            std::size_t sent = 0;
            while (sent < answer.size())
            {
                // A client may hang up early, for example on an oversized reply. Without
                // MSG_NOSIGNAL that send could raise SIGPIPE and end the test program.
                ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                // send() may take just part of the data; the next round goes on from this offset.
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    int m_iListen = -1;
    int m_iPort = 0;
    // Atomic because the test's thread writes it while the server thread reads it; the request
    // count crosses the threads the other way.
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_iRequests{0};
    std::mutex m_Lock;
    std::string m_strAnswer;
    std::string m_strLastRequest;
    std::thread m_Thread;
};

// Makes a complete version file with the five tags the parser needs. The version also goes into
// both file names, so "2.2.5" gives a download address ending in tallyra-2.2.5.
std::string VersionFile(const std::string& version, const std::string& message2 = "Fixes.")
{
    return "<?xml version=\"1.0\"?>\n<update>\n<version>" + version +
           "</version>\n<filename>tallyra-" + version +
           ".tar.gz</filename>\n<filename2>https://downloads.example.org/tallyra-" + version +
           "</filename2>\n<message>New</message>\n<message2>" + message2 +
           "</message2>\n</update>\n";
}

TEST(UpdateVersionFile, FiveTagsInAnyOrderWithTheirLimits)
{
    CUpdateInfo info;
    // No closing tags here: a value runs from its tag to the next "<". The text before the first
    // tag is ignored, and <filename> must not be mistaken for <filename2>, which comes earlier.
    ASSERT_TRUE(CUpdateChecker::ParseVersionText(
        "junk <message2> two <message>one<filename2>http://x/y<filename>f.exe<version>2.1.2.73",
        info));
    EXPECT_EQ(info.m_strVersion, "2.1.2.73");
    EXPECT_EQ(info.m_strFileName, "f.exe");
    EXPECT_EQ(info.m_strFileName2, "http://x/y");
    EXPECT_EQ(info.m_strMessage, "one");
    // Values are not trimmed.
    EXPECT_EQ(info.m_strMessage2, " two ");

    // Both values exceed their limits: 300 characters are cut to 259 and 1100 to 1023, and the
    // parse still succeeds.
    std::string longName(300, 'n');
    std::string longMessage(1100, 'm');
    ASSERT_TRUE(CUpdateChecker::ParseVersionText("<version>1<filename>" + longName +
                                                     "<filename2>x<message>" + longMessage +
                                                     "<message2></message2>",
                                                 info));
    EXPECT_EQ(info.m_strFileName.length(), 259u);
    EXPECT_EQ(info.m_strMessage.length(), 1023u);
    // An empty tag is accepted as an empty value, while the next case, with <message2> absent, is
    // refused.
    EXPECT_TRUE(info.m_strMessage2.empty());

    EXPECT_FALSE(
        CUpdateChecker::ParseVersionText("<version>1<filename>a<filename2>b<message>c", info));
}

TEST(UpdateVersionFile, VersionsCompareByFourParts)
{
    struct Case
    {
        const char* published;
        const char* current;
        bool newer;
    } cases[] = {
        {"2.1.2.73", "2.1.2.72", true},  {"2.1.2", "2.1.2.72", false}, {"3", "2.1.2.72", true},
        {"2.1.2.72", "2.1.2.72", false}, {"2.10", "2.9.9.9", true},    {"x", "0.0.0.1", false},
        {"2.1.3junk", "2.1.2.9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUpdateChecker::IsNewerVersion(c.published, c.current), c.newer)
            << c.published << " vs " << c.current;
}

TEST(UpdateVersionFile, OfferUsesTheProgramsShortVersionForm)
{
    CUpdateInfo info;
    info.m_strVersion = "2.2.5";
    info.m_strMessage2 = "Faster scans.";
    info.m_strFileName2 = "https://downloads.example.org/tallyra-2.2.5";
    EXPECT_EQ(CUpdateChecker::FormatOffer(info),
              "A newer version of Tallyra is available (Version 2.2.05).\n\nFaster scans.\n\n"
              "Download address:  https://downloads.example.org/tallyra-2.2.5\n\n"
              "Would you like to download the newer version now?");
    info.m_strVersion = "3.0.0.9";
    // An empty message takes its blank line with it, leaving one gap before the address.
    info.m_strMessage2.clear();
    EXPECT_EQ(CUpdateChecker::FormatOffer(info),
              "A newer version of Tallyra is available (Version 3.0).\n\n"
              "Download address:  https://downloads.example.org/tallyra-2.2.5\n\n"
              "Would you like to download the newer version now?");
}

TEST(WebLinks, OnlySecureOrLoopbackAddressesAreFetchedOrOpened)
{
    // The first flag says whether the text is a web address at all, the second whether it is https
    // or points to this machine. Plain http to another host gives true and false.
    struct Case
    {
        const char* url;
        bool web;
        bool secureOrLoopback;
    } cases[] = {
        {"https://www.tallyra.example.org/get", true, true},
        {"http://www.tallyra.example.org/get", true, false},
        {"http://127.0.0.1:8080/version.xml", true, true},
        {"http://localhost/x", true, true},
        {"http://[::1]:99/", true, true},
        {"http://127.0.0.1.evil.example/", true, false},
        {"http://127.0.0.1@evil.example/", true, false},
        {"http://127.255.3.4/", true, true},
        {"http://127.0.0.999/", true, false},
        {"http://127.0.0.1.2/", true, false},
        {"http://127.1/", true, false},
        {"http://[::2]/", true, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"https://exa mple.org", false, false},
        {"ftp://example.org/", false, false},
        {"", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(links::IsWebAddress(c.url), c.web) << c.url;
        EXPECT_EQ(links::IsSecureOrLoopbackAddress(c.url), c.secureOrLoopback) << c.url;
    }
    EXPECT_EQ(links::MailtoLink("support@tallyra.example.org"),
              "mailto:support@tallyra.example.org");
    // A question mark would add header fields to the mail and a comma a second recipient, so both
    // give an empty link, as does text without an @.
    EXPECT_EQ(links::MailtoLink("a@b?body=x"), "");
    EXPECT_EQ(links::MailtoLink("a@b.org,c@d.org"), "");
    EXPECT_EQ(links::MailtoLink("nobody"), "");
}

// Gives each test its own server, temporary folder and profile, and records links in place of
// opening them.
class UpdateCheckerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_GT(m_Server.Port(), 0);
        // The opener is a process-wide setting, so no browser starts during a test and TearDown
        // puts the previous one back. Returning true reports the link as opened.
        m_PreviousOpener = links::SetLinkOpener(
            [this](const wxString& url)
            {
                m_Opened.push_back(std::string(url.utf8_str()));
                return true;
            });
    }
    void TearDown() override { links::SetLinkOpener(m_PreviousOpener); }

    // Runs one check with a fresh checker. An empty site stands for the fixture's own server, and
    // the result is that of CheckForUpdate().
    bool Check(const std::string& version = "2.1.2.72", const std::string& site = "")
    {
        CUpdateChecker checker;
        EXPECT_FALSE(checker.IsUnavailable());
        checker.SetTempFolder(m_Temp.Path());
        return checker.CheckForUpdate("Tallyra", site.empty() ? m_Server.Site() : site,
                                      "version.xml", version);
    }
    // Counts the entries in the temporary folder whose names begin with TLX; rfind with position 0
    // tests just the start of the name. The tests expect 0 once a check has ended, whatever its
    // outcome.
    int TempFiles() const
    {
        int n = 0;
        if (DIR* dir = ::opendir(m_Temp.Path().c_str()))
        {
            while (dirent* e = ::readdir(dir))
                if (std::string(e->d_name).rfind("TLX", 0) == 0)
                    ++n;
            ::closedir(dir);
        }
        return n;
    }
    static std::string Text(unsigned id) { return std::string(res::String(id).utf8_str()); }
    // Message 166 names the web site, so the expected text is built with this server's address.
    std::string Check166() const
    {
        return std::string(res::Format(166, {wxString::FromUTF8(m_Server.Site())}).utf8_str());
    }

    CLoopbackServer m_Server;
    CScopedTempDir m_Temp;
    CScopedProfile m_Profile;
    links::CLinkOpener m_PreviousOpener;
    std::vector<std::string> m_Opened;
};

TEST_F(UpdateCheckerTest, NewerVersionIsOfferedAndOpenedOnYes)
{
    m_Server.Answer(CLoopbackServer::Ok(VersionFile("2.2.5", "Better batch jobs.")));
    CScriptedPrompts prompts;
    prompts.ExpectMessage("A newer version of Tallyra is available (Version 2.2.05).\n\n"
                          "Better batch jobs.\n\n"
                          "Download address:  https://downloads.example.org/tallyra-2.2.5\n\n"
                          "Would you like to download",
                          prompt::IDYES);
    EXPECT_TRUE(Check());
    EXPECT_TRUE(prompts.AllUsed());
    ASSERT_EQ(prompts.History().size(), 1u);
    // The full style is compared here, buttons included, since the offer must be a question with
    // Yes and No.
    EXPECT_EQ(prompts.History()[0].m_uStyle, unsigned(prompt::MB_YESNO | prompt::MB_ICONQUESTION));
    EXPECT_EQ(m_Opened, std::vector<std::string>{"https://downloads.example.org/tallyra-2.2.5"});
    EXPECT_EQ(TempFiles(), 0);
    // The request names the file under the site, asks for a fresh copy and the agent.
    std::string request = m_Server.LastRequest();
    // The position 0 makes this a test of the request's first line, not a search through the
    // headers.
    EXPECT_EQ(request.rfind("GET /version.xml HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("User-Agent: Tallyra\r\n"), std::string::npos);
    EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST_F(UpdateCheckerTest, NoOnTheOfferOpensNothing)
{
    m_Server.Answer(CLoopbackServer::Ok(VersionFile("3")));
    CScriptedPrompts prompts;
    prompts.ExpectMessage("A newer version of Tallyra is available (Version 3.0).", prompt::IDNO);
    // True means that a newer version was offered, whatever the user replied.
    EXPECT_TRUE(Check());
    EXPECT_TRUE(m_Opened.empty());
}

TEST_F(UpdateCheckerTest, PlainHttpDownloadAddressIsNotOpened)
{
    std::string file = VersionFile("9.0.0.1");
    std::size_t at = file.find("https://");
    file.replace(at, 8, "http://");
    m_Server.Answer(CLoopbackServer::Ok(file));
    CScriptedPrompts prompts;
    prompts.ExpectMessage("A newer version", prompt::IDYES);
    // Answering Yes leads to the message with the web site in place of the download, and the check
    // still returns true.
    prompts.ExpectMessage(Check166());
    EXPECT_TRUE(Check());
    EXPECT_TRUE(m_Opened.empty());
}

// Most cases carry version 9, which would be offered if the reply were accepted, so a missing
// offer shows that the reply itself was turned down.
TEST_F(UpdateCheckerTest, OutcomeTable)
{
    // 100 bytes above the limit, used once with a matching Content-Length and once without one, so
    // the limit is tested against the announced size and against the bytes received.
    const std::string big(CUpdateChecker::kMaxResponse + 100, 'x');
    struct Case
    {
        const char* name;
        std::string answer;
        // A file that arrived but lacks a tag gives text 165 with the information icon; a failed
        // transfer gives the same text with the error icon.
        std::vector<std::pair<unsigned, unsigned>> boxes; // string id, icon
    } cases[] = {
        {"not newer",
         CLoopbackServer::Ok(VersionFile("2.1.2")),
         {{32815, prompt::MB_ICONINFORMATION}}},
        {"tag missing",
         CLoopbackServer::Ok("<version>9<filename>a<filename2>b<message>c"),
         {{165, prompt::MB_ICONINFORMATION}}},
        {"error response",
         "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(VersionFile("9").size()) +
             "\r\nConnection: close\r\n\r\n" + VersionFile("9"),
         {{165, prompt::MB_ICONERROR}}},
        {"truncated",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + VersionFile("9"),
         {{165, prompt::MB_ICONERROR}}},
        {"too large announced",
         CLoopbackServer::Ok(VersionFile("9") + big),
         {{165, prompt::MB_ICONERROR}}},
        {"too large unannounced",
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + VersionFile("9") + big,
         {{165, prompt::MB_ICONERROR}}},
        {"not http", "garbage\r\n\r\n", {{165, prompt::MB_ICONERROR}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Server.Answer(c.answer);
        // New in each round, so an unused or extra message counts against the case that caused it.
        CScriptedPrompts prompts;
        for (const auto& box : c.boxes)
            prompts.ExpectMessage(Text(box.first));
        EXPECT_FALSE(Check());
        EXPECT_TRUE(prompts.AllUsed());
        // Stops the test on a different number of boxes, because the loop below uses the same
        // index for both lists.
        ASSERT_EQ(prompts.History().size(), c.boxes.size());
        // The mask leaves the buttons out, so just the icon is compared.
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(prompts.History()[i].m_uStyle & prompt::MB_ICONMASK, c.boxes[i].second);
        EXPECT_EQ(TempFiles(), 0);
        EXPECT_TRUE(m_Opened.empty());
    }
}

TEST_F(UpdateCheckerTest, EveryCheckDownloadsTheFileAgain)
{
    m_Server.Answer(CLoopbackServer::Ok(VersionFile("1.0")));
    for (int i = 0; i < 2; ++i)
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage(Text(32815));
        EXPECT_FALSE(Check("2.0.0.0"));
    }
    // Two checks make two requests, so the second did not reuse the first one's file.
    EXPECT_EQ(m_Server.Requests(), 2);
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(UpdateCheckerTest, ClosedPortIsASiteThatCannotBeReached)
{
    int port;
    {
        // A server that has just been destroyed leaves a port that was free a moment ago and has
        // no listener now, so the connection is refused.
        CLoopbackServer gone;
        port = gone.Port();
    }
    CScriptedPrompts prompts;
    prompts.ExpectMessage(Text(165));
    EXPECT_FALSE(Check("2.1.2.72", "http://127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(UpdateCheckerTest, TemporaryFileThatCannotBeMadeIsReported)
{
    m_Server.Answer(CLoopbackServer::Ok(VersionFile("9")));
    CScriptedPrompts prompts;
    prompts.ExpectMessage(Check166());
    CUpdateChecker checker;
    // This subfolder is not created, so the temporary file cannot be opened.
    checker.SetTempFolder(m_Temp / "missing");
    EXPECT_FALSE(checker.CheckForUpdate("Tallyra", m_Server.Site(), "version.xml", "1.0.0.0"));
    // The file comes before the download: when it cannot be made, no request is sent.
    EXPECT_EQ(m_Server.Requests(), 0);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_NE(prompts.History()[0].m_strText.find("Please check the Tallyra web site:  http"),
              std::string::npos);
}

TEST_F(UpdateCheckerTest, MissingLibraryIsReportedOnceAndTheCheckDoesNothing)
{
    CScriptedPrompts prompts;
    prompts.ExpectMessage(Text(164));
    // No library has this name, so loading it fails and the checker reports itself unavailable.
    CUpdateChecker checker("libcurl-missing.so.4");
    EXPECT_TRUE(checker.IsUnavailable());
    EXPECT_FALSE(checker.CheckForUpdate("Tallyra", m_Server.Site(), "version.xml", "1.0.0.0"));
    // One box in total, counting both the construction and the check that follows.
    EXPECT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].m_uStyle & prompt::MB_ICONMASK, unsigned(prompt::MB_ICONERROR));
}

} // namespace
