// The three filing pages: document name with its preview, file format, and
// the bills folder.
#include "core/AppServices.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "scanning/DocumentNaming.h"
#include "settings/BillsFolderPPG.h"
#include "settings/DocumentNamePPG.h"
#include "settings/FileFormatPPG.h"
#include "settings/SettingsSheet.h"
#include "tests/settings/SettingsTestSupport.h"

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace
{

// Copies the text out as UTF-8 bytes, so it compares directly with the std::string values the
// tests build. The buffer from utf8_str() is a temporary, so the copy has to be made here.
std::string Text(const wxString& s)
{
    return std::string(s.utf8_str());
}

class FilingPagesTest : public SettingsPageFixture
{
  protected:
    // The page gets the fixture's frame as its parent and is not deleted by the tests.
    // EnsureInitialized() runs before the page is handed out, because the tests read its controls
    // at once. Settings a test wants the page to show have to be written before this call.
    template <class Page> Page* Make()
    {
        auto* page = new Page(m_pFrame);
        page->EnsureInitialized();
        return page;
    }
    // Picks a list entry by its exact label, case included, so a test does not depend on list
    // positions. SetSelection() sends no event in wxWidgets, so the caller must call the page's
    // OnSelChange handler itself. The assertion leaves only this helper: after a missing label the
    // test goes on with the old selection.
    static void SelectValueText(wxChoice* list, const char* text)
    {
        int index = list->FindString(text, true);
        ASSERT_NE(index, wxNOT_FOUND) << text;
        list->SetSelection(index);
    }
    // Formats today's date with the same function the program has for date formats, addressed by
    // index. Index 3 is the entry the list shows as "MMM-YYYY".
    static std::string Today(int format)
    {
        return Text(FormatDateByIndex(wxDateTime::Today(), format));
    }
};

} // namespace

// Works on one page from start to end, so each step builds on the selections made before it. With
// nothing stored the preview is the date, a blank and invoice number 125, which shows that the
// blank is the default separator.
TEST_F(FilingPagesTest, PreviewFollowsTheChoicesOnThePage)
{
    CFilingPPG* page = Make<CFilingPPG>();
    EXPECT_EQ(Text(page->GetPreview()->GetValue()), Today(0) + " 125.tif");

    SelectValueText(page->GetList(CFilingPPG::IDC_SEPARATOR), "Dash");
    page->OnSelChangeSeparator();
    EXPECT_EQ(Text(page->GetPreview()->GetValue()), Today(0) + "-125.tif");

    // Everything in front, with the last segment of the account number.
    SelectValueText(page->GetList(CFilingPPG::IDC_SEPARATOR), "Underscore");
    page->OnSelChangeSeparator();
    SelectValueText(page->GetList(CFilingPPG::IDC_INVOICE), "Prepend the invoice number");
    SelectValueText(page->GetList(CFilingPPG::IDC_ACCOUNT_NUMBER), "Prepend the account number");
    SelectValueText(page->GetList(CFilingPPG::IDC_ACCOUNT_NAME), "Prepend the account name");
    SelectValueText(page->GetList(CFilingPPG::IDC_DATE_FORMAT), "MMM-YYYY");
    // One call serves all four lists: the handler rebuilds the preview from everything selected on
    // the page. The parts then read account name, account number, invoice number and date, joined
    // by the underscore chosen above.
    page->OnSelChangeSetting();
    EXPECT_EQ(Text(page->GetPreview()->GetValue()),
              "Electricity_4417123456789012_125_" + Today(3) + ".tif");

    // The first segment differs from the last.
    SelectValueText(page->GetList(CFilingPPG::IDC_ACCOUNT_NUMBER),
                    "Prepend the account number's first segment");
    page->OnSelChangeSetting();
    EXPECT_EQ(Text(page->GetPreview()->GetValue()), "Electricity_BNK_125_" + Today(3) + ".tif");

    // Nothing is stored before OK; then the page's choices are.
    EXPECT_FALSE(HasSetting(settings::WordSeparator));
    page->OnOK();
    EXPECT_EQ(Text(ReadSetting(settings::WordSeparator, "")), "_");
    // Stored values are codes, not list positions. Prepending the invoice number is stored as 1,
    // while the list's first entry, which leaves it out, is stored as 2, as the next test shows.
    EXPECT_EQ(ReadSetting(settings::InvoiceSetting, -1), 1);
    EXPECT_EQ(ReadSetting(settings::AccountNumberSetting, -1), 4);
    EXPECT_EQ(ReadSetting(settings::AccountNameSetting, -1), 2);
    EXPECT_EQ(ReadSetting(settings::DateFormat, -1), 3);
}

// Runs the real sheet in its modal loop and presses OK with the mouse. Separator "." and invoice
// code 9 match no list entry, while account number code 1 does. The two lists treat an unknown
// value differently when the page opens, yet both end up storing their first entry.
TEST_F(FilingPagesTest, StoredValuesOutsideTheListsStoreTheFirstEntryOnOKByMouse)
{
    WriteSetting(settings::WordSeparator, ".");
    WriteSetting(settings::InvoiceSetting, 9);
    WriteSetting(settings::AccountNumberSetting, 1);
    CSettingsPS sheet(109, m_pFrame, CSettingsPS::kDocumentName, nullptr);
    auto* page = dynamic_cast<CFilingPPG*>(sheet.GetPage(CSettingsPS::kDocumentName));
    std::string preview;
    // The starting values are the opposite of what is expected below, wxNOT_FOUND for the
    // separator and 0 for the invoice, so the checks fail if the queued function never runs.
    int separator = 0, invoice = -1;
    bool clicked = false;
    // ShowModal() blocks until the sheet closes, so the work is queued beforehand and runs inside
    // the modal loop. The results are copied to locals there, while the sheet is still open.
    sheet.CallAfter(
        [&]
        {
            separator = page->GetList(CFilingPPG::IDC_SEPARATOR)->GetSelection();
            invoice = page->GetList(CFilingPPG::IDC_INVOICE)->GetSelection();
            preview = Text(page->GetPreview()->GetValue());
            clicked = ClickByMouse(sheet.FindWindow(wxID_OK));
            // Without this way out a missed click would leave ShowModal() waiting forever. Ending
            // with wxID_CANCEL turns that into a failed expectation after three seconds at most.
            if (!clicked || !PumpUntil([&] { return !sheet.IsModal(); }, 3000))
                sheet.EndModal(wxID_CANCEL);
        });
    EXPECT_EQ(sheet.ShowModal(), wxID_OK);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(separator, wxNOT_FOUND);
    EXPECT_EQ(invoice, 0);
    // The preview uses the stored separator; the invoice list's first entry
    // leaves the invoice number out.
    EXPECT_EQ(preview, Today(0) + ".4417123456789012.tif");
    EXPECT_EQ(ReadSetting(settings::InvoiceSetting, -1), 2);
    // The separator list had no selection, and OK still replaced the stored "." with the blank of
    // the first entry. The preview seen before OK therefore differs from the names made
    // afterwards.
    EXPECT_EQ(Text(ReadSetting(settings::WordSeparator, "")), " ");
}

// Follows the rule that compression is enabled only for TIFF, and quality only for TIFF with JPEG.
// Compression 4 stands for no entry here; LZW is stored as 5 and JPEG as 7.
TEST_F(FilingPagesTest, FileFormatEnablesCompressionAndQualityByFormat)
{
    WriteSetting(settings::TIFFCompression, 4);
    WriteSetting(settings::JPEGQuality, 40);
    CFileFormatPPG* page = Make<CFileFormatPPG>();
    wxChoice* format = page->GetFormatList();
    wxChoice* compression = page->GetCompressionList();
    ASSERT_EQ(format->GetCount(), 2u);
    EXPECT_EQ(Text(format->GetString(0)), "PDF - Portable Document Format (.pdf)");
    EXPECT_EQ(Text(format->GetString(format->GetSelection())),
              "TIFF - Tagged Image File Format (.tif)");
    // Sorted: JPEG above LZW; an unknown compression shows LZW.
    EXPECT_EQ(Text(compression->GetString(0)), "JPEG (Joint Photographic Experts Group)");
    EXPECT_EQ(Text(compression->GetString(compression->GetSelection())), "LZW (Lempel-Ziv Welch)");
    EXPECT_EQ(page->GetQualitySlider()->GetValue(), 40);
    EXPECT_TRUE(compression->IsEnabled());
    EXPECT_FALSE(page->GetQualitySlider()->IsEnabled());

    // Entry 0 is JPEG, as checked above. The format is still TIFF, so the slider becomes usable.
    compression->SetSelection(0);
    page->OnSelChangeCompression();
    EXPECT_TRUE(page->GetQualitySlider()->IsEnabled());
    // Entry 0 is PDF. JPEG stays selected in the compression list, but both controls go grey, and
    // the last part of the test relies on that kept selection.
    format->SetSelection(0);
    page->OnSelChangeFileFormat();
    EXPECT_FALSE(compression->IsEnabled());
    EXPECT_FALSE(page->GetQualitySlider()->IsEnabled());
    // A disabled slider still takes a value set by code. OnOK() stores this 90 although the slider
    // is grey, unlike the greyed-out compression.
    page->GetQualitySlider()->SetValue(90);

    page->OnOK();
    // The greyed-out JPEG is not stored: scans for PDF documents stay lossless.
    EXPECT_EQ(ReadSetting(settings::TIFFCompression, -1), 5);
    EXPECT_EQ(ReadSetting(settings::JPEGQuality, -1), 90);
    // PDF is stored only while documents can be made as PDF.
    EXPECT_EQ(Text(ReadSetting(settings::DefaultDocumentType, "")),
              IsGhostscriptAvailable() ? ".pdf" : ".tif");
    // Back to TIFF, the JPEG still chosen is stored.
    format->SetSelection(1);
    page->OnSelChangeFileFormat();
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::TIFFCompression, -1), 7);
}

// OnOK() writes what the lists show, not only what was changed. Opening the page and confirming is
// enough to turn compression 4 into 5.
TEST_F(FilingPagesTest, UnchangedFileFormatStoresLzwForAnUnknownCompression)
{
    WriteSetting(settings::TIFFCompression, 4);
    CFileFormatPPG* page = Make<CFileFormatPPG>();
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::TIFFCompression, -1), 5);
    EXPECT_EQ(Text(ReadSetting(settings::DefaultDocumentType, "")), ".tif");
}

// The folder lives in the program-wide services, so the old value is kept and put back at the end
// for the tests that follow.
TEST_F(FilingPagesTest, BillsFolderMustBeAnExistingFolder)
{
    CScopedTempDir dir;
    std::string old = AppServices().m_strBillsFolder;
    // "Bills" is never created inside the temporary folder, so the page opens with a path that
    // does not exist.
    AppServices().m_strBillsFolder = dir / "Bills";
    CBillsFolderPPG* page = Make<CBillsFolderPPG>();
    EXPECT_EQ(Text(page->GetFolderEdit()->GetValue()), dir / "Bills");
    {
        // Prompts are scripted for one block at a time, so the message expected here cannot be
        // mixed up with the one for the plain file below.
        CScriptedPrompts prompts;
        prompts.ExpectMessage("This directory cannot be accessed:  " + dir / "Bills" +
                              "\n\nPlease choose a valid directory.");
        EXPECT_FALSE(page->OnKillActive());
        EXPECT_EQ(prompts.History().at(0).m_uStyle & prompt::MB_ICONMASK, prompt::MB_ICONWARNING);
    }
    // A file is no folder to file documents in.
    WriteWholeFile(dir / "file", "x");
    page->GetFolderEdit()->ChangeValue(wxString::FromUTF8(dir / "file"));
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("This directory cannot be accessed:");
        EXPECT_FALSE(page->OnKillActive());
    }
    // Typed with a trailing slash, stored with it; only on OK.
    page->GetFolderEdit()->ChangeValue(wxString::FromUTF8(dir.Path() + "/"));
    // OnKillActive() only checks the typed folder. The services keep the old path until OnOK()
    // takes over the new one.
    EXPECT_TRUE(page->OnKillActive());
    EXPECT_EQ(AppServices().m_strBillsFolder, dir / "Bills");
    page->OnOK();
    EXPECT_EQ(AppServices().m_strBillsFolder, dir.Path() + "/");
    // OnOK() changes the folder in the services only; the page leaves the stored setting
    // unwritten.
    EXPECT_FALSE(HasSetting(settings::MyBillsRootDir));
    AppServices().m_strBillsFolder = old;
}

TEST_F(FilingPagesTest, BillsFolderBrowseStartsAtTheTypedFolder)
{
    CScopedTempDir dir;
    CBillsFolderPPG* page = Make<CBillsFolderPPG>();
    page->GetFolderEdit()->ChangeValue(wxString::FromUTF8(dir.Path()));
    // Has to exist before OnBrowse() asks for a folder. It records each request and answers with
    // "chosen", which the page puts into the edit field; the test itself does not create that
    // folder.
    CFolderPrompts prompts(dir / "chosen");
    page->OnBrowse();
    ASSERT_EQ(prompts.m_Requests.size(), 1u);
    EXPECT_EQ(Text(prompts.m_Requests[0].m_strInitialDir), dir.Path());
    EXPECT_EQ(Text(prompts.m_Requests[0].m_strTitle), "Choose a folder to store your documents.");
    EXPECT_EQ(Text(page->GetFolderEdit()->GetValue()), dir / "chosen");
}
