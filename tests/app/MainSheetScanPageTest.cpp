// The main sheet hands its commands to the scan page it holds.

#include "app/TallyraPS.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "scanning/TallyraPPG.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>

TEST(ScanPageSheet, AppendCommandFromTheSheetReachesThePage)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no display";
    CScopedProfile profile;
    CScopedTempDir dir;
    std::string old = AppServices().m_strBillsFolder;
    AppServices().m_strBillsFolder = dir.Path();
    auto* sheet = new CTallyraPS();
    auto* page = new CTallyraPPG(sheet->GetNotebook());
    sheet->AddPage(page);
    int appended = 0, scanned = 0;
    page->SetCommandHandler(CTallyraPPG::ID_APPEND, [&] { ++appended; });
    page->SetCommandHandler(CTallyraPPG::ID_SCAN_NEW, [&] { ++scanned; });
    // Ctrl+Alt+A is command 1077 of the sheet's accelerators, forwarded to the active page.
    wxCommandEvent command(wxEVT_MENU, CTallyraPPG::ID_APPEND);
    command.SetEventObject(sheet);
    sheet->ProcessWindowEvent(command);
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(scanned, 0);
    sheet->Destroy();
    PumpPending();
    AppServices().m_strBillsFolder = old;
}
