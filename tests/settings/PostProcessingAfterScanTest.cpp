// The whole road of Scan New with the program's own parts: the scan page and
// its flow, our TWAIN manager over SANE's test backend, the image viewer
// window and the post-processing runner as the program wires them.

#include "core/AppServices.h"
#include "core/Profile.h"
#include "devices/TwainSession.h"
#include "platform/fs/Files.h"
#include "scanning/DocumentNaming.h"
#include "scanning/Filing.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "settings/PostProcessing.h"
#include "tests/support/TestSupport.h"
#include "viewer/ImageViewer.h"
#include "viewer/ImageViewerHost.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// Files one scanned page and follows it to the viewer and to the command. The library location,
// the viewer factory, the runner and the bills folder are program-wide, so they are set before the
// page is built and put back at the end.
TEST(PostProcessingAfterScan, TheFiledDocumentIsShownAndHandedToTheCommandOnce)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no display";
    CScopedProfile profile;
    CScopedTempDir dir;
    CScriptedPrompts prompts;
    std::string bills = dir / "My Bills";
    // The account and its number exist as folders before the page is made, and are then picked
    // from its lists by those names.
    std::filesystem::create_directories(bills + "/Gas Co/123");
    std::string old = AppServices().m_strBillsFolder;
    AppServices().m_strBillsFolder = bills;
    CTwainManagerLocation location;
    location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
    CTwainSession::SetManagerLocationForTesting(location);
    SetDocumentViewerFactory([] { return std::make_unique<CImageViewerHost>(); });
    SetPostProcessingRunner(
        [](const std::string& strDocument, const CBatchJobItem& fields)
        {
            // The values are passed by position: document, account name, account number, invoice
            // number, date, notes. The date is already text here, such as 2024-03-15.
            RunPostProcessing({strDocument, fields.m_strAccountName, fields.m_strAccountNumber,
                               fields.m_strInvoiceNumber, FormatDocumentDate(fields.m_dtDate),
                               fields.m_strNotes});
        });
    std::string out = dir / "ran";
    // The output file is the shell's $0, the document $1 and the invoice date $2. The document's
    // path contains blanks, so it must arrive as one argument. The command appends, so a second
    // run would leave a second line.
    WriteSetting(settings::PostProcessingExe,
                 wxString::FromUTF8("/bin/sh -c 'printf \"%s|%s\\n\" \"$1\" \"$2\" >> \"$0\"' " +
                                    out + " %document% %invoicedate%"));

    auto* frame = new wxFrame(nullptr, wxID_ANY, "test");
    auto* page = new CTallyraPPG(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    std::shared_ptr<CScanFlow> flow = AttachScanFlow(*page);
    // The account comes first, its number second. Selecting by code sends no event, so each
    // handler is called by hand.
    page->GetAccountList()->SetSelection(page->GetAccountList()->FindString("Gas Co"));
    page->OnSelchangeAccountName();
    page->GetAccountNumberCombo()->SetSelection(page->GetAccountNumberCombo()->FindString("123"));
    page->OnSelchangeAccountNumber();
    page->GetInvoiceEdit()->ChangeValue("INV-7");
    page->GetDatePicker()->SetValue(wxDateTime(15, wxDateTime::Mar, 2024));
    ASSERT_TRUE(page->ReadControls());

    std::string doc = bills + "/Gas Co/123/2024-03-15 INV-7.tif";
    // The test scanner's feeder senses no paper: the answer takes the feeder.
    prompts.ExpectMessage("Load the document feeder?", prompt::IDYES);
    page->HandleCommand(CTallyraPPG::ID_SCAN_NEW);
    auto* host = dynamic_cast<CImageViewerHost*>(page->GetImageViewer());
    ASSERT_NE(host, nullptr);
    // The scan goes on while events are pumped, so the test waits until the viewer shows the filed
    // path, for up to a minute.
    EXPECT_TRUE(PumpUntil(
        [&] { return host->GetViewer() && host->GetViewer()->GetDocumentPath() == doc; }, 60000));
    ASSERT_TRUE(host->GetViewer());
    EXPECT_EQ(host->GetViewer()->GetPageNumber(), 1);
    EXPECT_TRUE(PumpUntil([&] { return files::IsRegularFile(out); }, 10000));
    // Keeps pumping for another 300 ms, so that an unwanted second run has time to add its line
    // before the file is compared.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(ReadWholeFile(out), doc + "|2024-03-15\n");
    EXPECT_EQ(page->GetInvoiceEdit()->GetValue(), "");
    EXPECT_TRUE(prompts.AllUsed());
    EXPECT_EQ(prompts.History().size(), 1u);

    // The TWAIN session and the flow go first, while the page they work with still exists.
    // Destroying a frame is deferred in wxWidgets, so PumpPending() follows to let it happen
    // before the factory and the runner are taken away.
    flow->DestroyTwain();
    flow.reset();
    frame->SetSizer(nullptr);
    frame->Destroy();
    PumpPending();
    SetPostProcessingRunner(nullptr);
    SetDocumentViewerFactory(nullptr);
    CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
    AppServices().m_strBillsFolder = old;
}
