#pragma once
// The scan page with its scan flow in a frame, a temporary bills folder, a
// viewer and a post-processing runner that record what they are asked, and
// what a test reads back from filed documents.

#include "core/AppServices.h"
#include "core/Profile.h"
#include "devices/TwainSession.h"
#include "platform/fs/Files.h"
#include "scanning/DocumentViewer.h"
#include "scanning/Filing.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "devices/ScannerListing.h"
#include "tests/scanning/FileSyncProbe.h"
#include "tests/support/SaneProbe.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tiffio.h>
#include <vector>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

struct CFlowViewerLog
{
    int m_iCreated = 0;
    int m_iCleared = 0;
    int m_iOpened = 0;
    int m_iScanImages = 0;
    std::vector<unsigned> m_ScanCaptions;
    wxString m_strCaption;
    std::string m_strPath;
    int m_iPage = -1;
};
inline CFlowViewerLog g_FlowViewer;

class CFlowViewer : public CDocumentViewer, public CScanImageDisplay
{
  public:
    ~CFlowViewer() override
    {
        if (m_pWindow)
            m_pWindow->Destroy();
    }
    wxWindow* GetWindow() const override { return m_pWindow; }
    void Create(wxWindow* parent) override
    {
        ++g_FlowViewer.m_iCreated;
        m_pWindow = new wxDialog(parent, wxID_ANY, "viewer");
    }
    void OpenDocument(const wxString& strCaption, const std::string& strPath, int iPage) override
    {
        ++g_FlowViewer.m_iOpened;
        g_FlowViewer.m_strCaption = strCaption;
        g_FlowViewer.m_strPath = strPath;
        g_FlowViewer.m_iPage = iPage;
    }
    void Clear() override { ++g_FlowViewer.m_iCleared; }
    void ShowScanImage(const wxString&, const void*, const imaging::BITMAPINFO*,
                       unsigned captionId) override
    {
        ++g_FlowViewer.m_iScanImages;
        g_FlowViewer.m_ScanCaptions.push_back(captionId);
    }

  private:
    wxWindow* m_pWindow = nullptr;
};

// What a filed TIFF holds.
struct CTiffFacts
{
    int m_iPages = 0;
    std::vector<int> m_Compression;
    std::vector<int> m_Photometric;
    std::vector<float> m_XResolution;
    std::vector<unsigned> m_Widths;
    std::string m_strDescription;
    std::string m_strSoftware;
    std::string m_strDateTime;
};

inline CTiffFacts ReadTiffFacts(const std::string& path)
{
    CTiffFacts facts;
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return facts;
    do
    {
        ++facts.m_iPages;
        uint16_t compression = 0, photometric = 0;
        uint32_t width = 0;
        float xres = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        facts.m_Compression.push_back(compression);
        facts.m_Photometric.push_back(photometric);
        facts.m_XResolution.push_back(xres);
        facts.m_Widths.push_back(width);
        char* text = nullptr;
        if (facts.m_iPages == 1)
        {
            if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
                facts.m_strDescription = text;
            if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &text) && text)
                facts.m_strSoftware = text;
            if (TIFFGetField(tif, TIFFTAG_DATETIME, &text) && text)
                facts.m_strDateTime = text;
        }
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return facts;
}

// Temporary files the program left in its private temporary folder.
inline std::vector<std::string> LeftoverTempFiles()
{
    std::vector<std::string> names;
    std::string folder = files::PrivateTempFolder();
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name).rfind("IMG", 0) == 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Presses Cancel in the progress popup while it is shown.
inline bool PressProgressCancel()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* top = dynamic_cast<wxTopLevelWindow*>(window);
        if (!top || !top->IsShown() || top->GetTitle() != "Progress")
            continue;
        if (auto* button = dynamic_cast<wxButton*>(top->FindWindow(10)))
        {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            return true;
        }
    }
    return false;
}

// Runs a check at every event the main thread handles while it waits for a
// transfer, and presses Cancel in the progress popup once the check holds.
class CCancelWhen : public wxEventFilter
{
  public:
    explicit CCancelWhen(std::function<bool()> when) : m_When(std::move(when))
    {
        wxEvtHandler::AddFilter(this);
    }
    ~CCancelWhen() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent&) override
    {
        if (!m_bPressed && !m_bInside && m_When())
        {
            m_bInside = true;
            m_bPressed = PressProgressCancel();
            m_bInside = false;
        }
        return Event_Skip;
    }
    bool m_bPressed = false;

  private:
    std::function<bool()> m_When;
    bool m_bInside = false;
};

class ScanFlowFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        // Leftovers of earlier tests in this process do not count.
        for (const std::string& name : LeftoverTempFiles())
            std::filesystem::remove(files::JoinPath(files::PrivateTempFolder(), name));
        m_strOldBills = AppServices().m_strBillsFolder;
        AppServices().m_strBillsFolder = Bills();
        std::filesystem::create_directories(Bills() + "/Gas Co/123");
        g_FlowViewer = CFlowViewerLog();
        SetDocumentViewerFactory([] { return std::make_unique<CFlowViewer>(); });
        SetPostProcessingRunner(
            [this](const std::string& path, const CBatchJobItem& fields)
            {
                m_PostProcessed.push_back(path);
                m_PostProcessedInvoice.push_back(std::string(fields.m_strInvoiceNumber.utf8_str()));
            });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "test");
        m_pPage = new CTallyraPPG(m_pFrame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pPage, 1, wxEXPAND);
        m_pFrame->SetSizerAndFit(sizer);
        m_pFlow = AttachScanFlow(*m_pPage);
        m_pFlow->m_RunCountdown = [](const wxString&, int)
        {
            ADD_FAILURE() << "unexpected countdown";
            return int(wxID_CANCEL);
        };
        m_pFlow->m_AskPageCount = [](int&)
        {
            ADD_FAILURE() << "unexpected page-count question";
            return false;
        };
        SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    }
    void TearDown() override
    {
        if (m_pFlow)
            m_pFlow->DestroyTwain();
        m_pFlow.reset();
        if (m_pFrame)
        {
            m_pFrame->SetSizer(nullptr);
            m_pFrame->Destroy();
        }
        PumpPending();
        SetPostProcessingRunner(nullptr);
        SetDocumentViewerFactory(nullptr);
        AppServices().m_strBillsFolder = m_strOldBills;
    }

    std::string Bills() const { return m_Dir / "My Bills"; }
    std::string Document() const { return Bills() + "/Gas Co/123/2024-03-15 INV-7.tif"; }

    void SetFields(const wxString& name, const wxString& number, const wxString& invoice,
                   const wxDateTime& date)
    {
        m_pPage->LoadAccounts();
        m_pPage->FillAccountList();
        int index = m_pPage->GetAccountList()->FindString(name, true);
        ASSERT_NE(index, wxNOT_FOUND);
        m_pPage->GetAccountList()->SetSelection(index);
        m_pPage->OnSelchangeAccountName();
        int n = m_pPage->GetAccountNumberCombo()->FindString(number, true);
        ASSERT_NE(n, wxNOT_FOUND);
        m_pPage->GetAccountNumberCombo()->SetSelection(n);
        m_pPage->OnSelchangeAccountNumber();
        m_pPage->GetInvoiceEdit()->ChangeValue(invoice);
        m_pPage->GetDatePicker()->SetValue(date);
        ASSERT_TRUE(m_pPage->ReadControls());
        m_pPage->UpdateButtons();
    }

    // Runs a command of the page and waits until the scan is filed (or the
    // flow is idle again with nothing pending).
    void Command(int id)
    {
        int before = g_FlowViewer.m_iOpened;
        m_pPage->HandleCommand(id);
        m_bFiledOnTime = PumpUntil([&] { return g_FlowViewer.m_iOpened > before; }, 60000);
    }
    // Pumps until the scan is over: its temporary file was filed or dropped.
    bool WaitIdle(int ms = 20000)
    {
        bool bIdle = PumpUntil([&] { return m_pFlow->m_strImgTmpPath.empty(); }, ms);
        PumpPending();
        return bIdle;
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    CScriptedPrompts m_Prompts;
    std::string m_strOldBills;
    wxFrame* m_pFrame = nullptr;
    CTallyraPPG* m_pPage = nullptr;
    std::shared_ptr<CScanFlow> m_pFlow;
    std::vector<std::string> m_PostProcessed;
    std::vector<std::string> m_PostProcessedInvoice;
    bool m_bFiledOnTime = false;
};

// The flow against SANE's test backend: TWAIN through our manager library,
// loaded as the program loads it; WIA through our device manager.
class SaneScanFlowFixture : public ScanFlowFixture
{
  protected:
    void SetUp() override
    {
        ScanFlowFixture::SetUp();
        if (IsSkipped())
            return;
        CTwainManagerLocation location;
        location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
        CTwainSession::SetManagerLocationForTesting(location);
    }
    void TearDown() override
    {
        ScanFlowFixture::TearDown();
        CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
    }
    // Starts the program's start-up list of the scanners, slowed to 500 ms as
    // with many backends; TRUE once it is being taken.
    bool StartSlowScannerListing(CSaneProbe& probe)
    {
        probe.SlowLists(std::chrono::milliseconds(500));
        StartScannerListing();
        return PumpUntil([&] { return probe.Get().m_iLocalLists == 1; }, 5000);
    }
    // The scan file was renamed into doc, synced once under its own name
    // after its last content and before the rename, and doc's folder after it.
    static void ExpectScanFileSyncedOnceInto(const CFileSyncProbe& probe, const std::string& doc)
    {
        const CFileSyncProbe::CRenamedFile scan = probe.RenamedTo(doc);
        ASSERT_FALSE(scan.m_strPath.empty()) << "the scan file was renamed into the document";
        EXPECT_EQ(scan.m_iSyncs, 1);
        EXPECT_TRUE(scan.m_bSyncedBeforeTheRename);
        EXPECT_TRUE(scan.m_bFolderSyncedAfter);
    }
    // The test scanner's feeder has no paper sensor: the user's answer to
    // the feeder question decides between feeder and flatbed.
    void ChooseFeeder(bool bFeeder = true)
    {
        m_Prompts.ExpectMessage("Load the document feeder?",
                                bFeeder ? prompt::IDYES : prompt::IDNO);
    }
};
