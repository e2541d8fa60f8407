#pragma once
// A fresh profile and a frame to hold settings pages, for the page tests.

#include "core/Profile.h"
#include "devices/TwainMsgWnd.h"
#include "devices/TwainSession.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/frame.h>

// Answers folder dialogs with a fixed folder (empty: cancelled) and keeps
// what each one asked for; any other prompt fails the test. Installed for the
// life of the object.
class CFolderPrompts : public prompt::CPromptService
{
  public:
    explicit CFolderPrompts(const std::string& strAnswer) : m_strAnswer(strAnswer)
    {
        m_pPrevious = prompt::SetPromptService(std::make_unique<CForward>(*this));
    }
    ~CFolderPrompts() override { prompt::SetPromptService(std::move(m_pPrevious)); }

    int MessageBox(const prompt::MessageRequest& request) override
    {
        ADD_FAILURE() << "unexpected message: " << request.m_strText;
        return prompt::IDCANCEL;
    }
    bool ChooseFile(const prompt::FileRequest&, std::vector<wxString>&) override
    {
        ADD_FAILURE() << "unexpected file dialog";
        return false;
    }
    bool ChooseFolder(const prompt::FolderRequest& request, wxString& path) override
    {
        m_Requests.push_back(request);
        if (m_strAnswer.empty())
            return false;
        path = wxString::FromUTF8(m_strAnswer);
        return true;
    }

    std::string m_strAnswer;
    std::vector<prompt::FolderRequest> m_Requests;

  private:
    class CForward : public prompt::CPromptService
    {
      public:
        explicit CForward(CPromptService& target) : m_Target(target) {}
        int MessageBox(const prompt::MessageRequest& r) override { return m_Target.MessageBox(r); }
        bool ChooseFile(const prompt::FileRequest& r, std::vector<wxString>& p) override
        {
            return m_Target.ChooseFile(r, p);
        }
        bool ChooseFolder(const prompt::FolderRequest& r, wxString& p) override
        {
            return m_Target.ChooseFolder(r, p);
        }

      private:
        CPromptService& m_Target;
    };
    std::unique_ptr<prompt::CPromptService> m_pPrevious;
};

class SettingsPageFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "settings");
    }
    void TearDown() override
    {
        if (m_pFrame)
            m_pFrame->Destroy();
        PumpPending();
    }

    // The profile file's whole text: what a page wrote, or that it wrote nothing.
    std::string ProfileText() const { return ReadWholeFile(GetProfilePath()); }

    CScopedProfile m_Profile;
    wxFrame* m_pFrame = nullptr;
};

// Sessions made while it lives load the TWAIN manager built next to the program.
class CScopedTwainManager
{
  public:
    CScopedTwainManager()
    {
        CTwainManagerLocation location;
        location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
        CTwainSession::SetManagerLocationForTesting(location);
    }
    ~CScopedTwainManager() { CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation()); }
    CScopedTwainManager(const CScopedTwainManager&) = delete;
    CScopedTwainManager& operator=(const CScopedTwainManager&) = delete;
};

// A settings page fixture with an open TWAIN session on the manager built
// next to the program, as the scanner pages need.
class TwainSettingsFixture : public SettingsPageFixture
{
  protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        if (IsSkipped())
            return;
        m_pManager = std::make_unique<CScopedTwainManager>();
        m_pTwain = std::make_unique<CTwainSession>();
        m_pMsgWnd = new CTwainMsgWnd(&m_pTwain);
        m_pMsgWnd->Create(m_pFrame);
        m_pTwain->InitTwain(m_pMsgWnd);
    }
    void TearDown() override
    {
        if (m_pMsgWnd)
            m_pMsgWnd->Destroy();
        m_pManager.reset();
        SettingsPageFixture::TearDown();
    }

    std::unique_ptr<CScopedTwainManager> m_pManager;
    std::unique_ptr<CTwainSession> m_pTwain;
    CTwainMsgWnd* m_pMsgWnd = nullptr;
};
