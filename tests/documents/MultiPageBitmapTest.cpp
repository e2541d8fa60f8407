// The page object: frames of a document-backed bitmap, kept property items,
// Save and SaveAdd through the document entry point, with real statuses.

#include "documents/MultiPageBitmap.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

using namespace imaging;

namespace
{

// Follows a CMultiPageBitmap through its two states: backed by a document, where selecting a frame
// loads a page, and plain, where it answers for itself. The fixture writes a four-page TIFF for
// each test, with a different width and page name per page, so a test can tell which page was
// loaded. Frames are selected by the GUID that the dimension list hands out. The other tests start
// from a JPEG, a DIB in memory or a generated page, and check kept property items and saving to a
// path.
class MultiPageBitmap : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CImageIO io(CImageIO::typeTIFF, false);
        // Page i is 10 + i pixels wide: the page at index 2 has width 12 and the name "page 3".
        for (int i = 0; i < 4; ++i)
        {
            auto page = MakeGreyPage(10 + i, 5, i);
            SetTextItem(*page, PropertyTagPageName, "page " + std::to_string(i + 1));
            ASSERT_TRUE(io.SavePage(m_strDoc, page.get(), true));
        }
    }
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    // Built from m_Dir, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    const std::string m_strDoc = m_Dir / "four.tif";
};

} // namespace

TEST_F(MultiPageBitmap, DocumentFramesAreThePagesOfTheDocument)
{
    auto bmp = CMultiPageBitmap::FromFile(m_strDoc);
    ASSERT_TRUE(bmp);
    EXPECT_TRUE(bmp->IsDocumentBacked());
    ASSERT_EQ(bmp->GetFrameDimensionsCount(), 1u);
    // Filled with other values first, so that finding an empty GUID afterwards proves the call
    // wrote it.
    GUID dim{1, 2, 3, {4}};
    ASSERT_EQ(bmp->GetFrameDimensionsList(&dim, 1), Ok);
    EXPECT_EQ(dim, GUID());
    EXPECT_EQ(bmp->GetFrameCount(&dim), 4u);

    ASSERT_EQ(bmp->SelectActiveFrame(&dim, 2), Ok);
    EXPECT_EQ(bmp->GetCurrentPage(), 2);
    EXPECT_EQ(bmp->GetWidth(), 12u);
    EXPECT_EQ(GetTextItem(*bmp, PropertyTagPageName), "page 3");
    // Selecting the page shown reads nothing: the file may even be gone.
    ::unlink(m_strDoc.c_str());
    EXPECT_EQ(bmp->SelectActiveFrame(&dim, 2), Ok);
    EXPECT_EQ(bmp->GetWidth(), 12u);
}

TEST_F(MultiPageBitmap, FailedSelectionReportsItAndLeavesAPlainBitmap)
{
    auto bmp = CMultiPageBitmap::FromFile(m_strDoc);
    ASSERT_TRUE(bmp);
    GUID dim;
    bmp->GetFrameDimensionsList(&dim, 1);
    ASSERT_EQ(bmp->SelectActiveFrame(&dim, 1), Ok);
    // The document has pages 0 to 3. After the failure the page number falls back to 0, but the
    // pixels of page 1 stay, hence the width 10 + 1 = 11.
    EXPECT_NE(bmp->SelectActiveFrame(&dim, 9), Ok);
    EXPECT_FALSE(bmp->IsDocumentBacked());
    EXPECT_EQ(bmp->GetCurrentPage(), 0);
    EXPECT_EQ(bmp->GetWidth(), 11u); // the page it showed
    // From now on the frame questions are the bitmap's own.
    GUID own;
    ASSERT_EQ(bmp->GetFrameDimensionsList(&own, 1), Ok);
    EXPECT_EQ(own, FrameDimensionPage);
    EXPECT_EQ(bmp->GetFrameCount(&own), 1u);
}

TEST_F(MultiPageBitmap, OtherFilesArePlainBitmapsWithTheirOwnFrames)
{
    wxImage img(3, 2);
    wxMemoryOutputStream out;
    ASSERT_TRUE(img.SaveFile(out, wxBITMAP_TYPE_JPEG));
    std::string jpeg(out.GetSize(), '\0');
    out.CopyTo(jpeg.data(), jpeg.size());
    WriteWholeFile(m_Dir / "photo.jpg", jpeg);
    auto bmp = CMultiPageBitmap::FromFile(m_Dir / "photo.jpg");
    ASSERT_TRUE(bmp);
    EXPECT_FALSE(bmp->IsDocumentBacked());
    EXPECT_EQ(bmp->GetFrameCount(&FrameDimensionPage), 1u);
    EXPECT_FALSE(CMultiPageBitmap::FromFile(m_Dir / "missing.jpg"));
    EXPECT_FALSE(CMultiPageBitmap::FromFile(m_Dir / "missing.tif"));
}

TEST_F(MultiPageBitmap, RefusedItemsAreKeptAndTheFirstCopyStays)
{
    // The header takes 40 bytes, the palette two entries of 4, and the single row 4: eight pixels
    // of one bit fill one byte, and DIB rows are padded to four.
    std::vector<std::uint8_t> dib(40 + 4 * 2 + 4, 0);
    BITMAPINFOHEADER h;
    h.biWidth = 8;
    h.biHeight = 1;
    h.biBitCount = 1;
    h.biClrUsed = 2;
    std::memcpy(dib.data(), &h, sizeof h);
    auto bmp = CMultiPageBitmap::FromDIB(dib.data(), dib.size());
    ASSERT_TRUE(bmp);
    // The bitmap itself refuses text items.
    char first[] = "first", second[] = "second";
    // The length counts the closing zero: five letters and one make 6.
    PropertyItem item{PropertyTagImageDescription, 6, PropertyTagTypeASCII, first};
    // The qualified name goes past the override and asks the base class directly.
    EXPECT_EQ(bmp->Bitmap::SetPropertyItem(&item), PropertyNotSupported);
    EXPECT_EQ(bmp->SetPropertyItem(&item), Ok);
    PropertyItem again{PropertyTagImageDescription, 7, PropertyTagTypeASCII, second};
    // Ok comes back although the new value is dropped, so the status does not tell a caller which
    // text is kept.
    EXPECT_EQ(bmp->SetPropertyItem(&again), Ok);
    const unsigned size = bmp->GetPropertyItemSize(PropertyTagImageDescription);
    EXPECT_EQ(size, sizeof(PropertyItem) + 6);
    std::vector<std::uint8_t> buffer(size);
    auto* got = reinterpret_cast<PropertyItem*>(buffer.data());
    ASSERT_EQ(bmp->GetPropertyItem(PropertyTagImageDescription, size, got), Ok);
    EXPECT_STREQ(static_cast<const char*>(got->value), "first");
    // The value points into the caller's buffer, right behind the struct, so the item is usable
    // just as long as that buffer lives.
    EXPECT_EQ(got->value, buffer.data() + sizeof(PropertyItem));
    EXPECT_EQ(bmp->GetPropertyItemSize(PropertyTagArtist), 0u);
    EXPECT_EQ(bmp->GetPropertyItem(PropertyTagArtist, size, got), PropertyNotFound);
}

TEST_F(MultiPageBitmap, SaveAndSaveAddGoThroughTheDocumentStore)
{
    auto page = MakeTextPage(40, 20);
    // An extension that names no document type writes the default type's format.
    ASSERT_EQ(page->Save(m_Dir / "scan.jpg"), Ok);
    EXPECT_EQ(page->GetSavePath(), m_Dir / "scan.jpg");
    CImageIO tiff(CImageIO::typeTIFF, false);
    EXPECT_EQ(tiff.GetPageCount(m_Dir / "scan.jpg"), 1);
    // Without parameters the page is appended to the file of the last Save, here its second copy.
    ASSERT_EQ(page->SaveAdd(nullptr), Ok);
    EXPECT_EQ(tiff.GetPageCount(m_Dir / "scan.jpg"), 2);
    // A lone save flag closes a multi-frame file: nothing is written.
    EncoderParameters flush{{EncoderSaveFlag, 1, 4, nullptr}};
    const std::string before = ReadWholeFile(m_Dir / "scan.jpg");
    EXPECT_EQ(page->SaveAdd(&flush), Ok);
    EXPECT_EQ(ReadWholeFile(m_Dir / "scan.jpg"), before);

    // A PDF path writes a one-page PDF.
    ASSERT_EQ(page->Save(m_Dir / "scan.pdf"), Ok);
    EXPECT_EQ(ReadWholeFile(m_Dir / "scan.pdf").substr(0, 5), "%PDF-");
    // Failures are reported.
    CMultiPageBitmap other(4, 4, PixelFormat8bppIndexed);
    // This bitmap has not been saved before, so there is no file to add to.
    EXPECT_EQ(other.SaveAdd(nullptr), WrongState);
    EXPECT_NE(other.Save(m_Dir / "no/such/folder.tif"), Ok);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}
