/*
 * Builds what the viewer's tests look at and reads back what the control drew. Page descriptions,
 * such as those of GreyPages, are turned one by one into solid bitmaps and saved into one TIFF. A
 * frame gives the image control an exact client size, DrawControl has it draw into an off-screen
 * bitmap, and PixelAt picks colours from that image.
 */
#include "tests/viewer/ViewerTestSupport.h"

#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "tests/support/TestSupport.h"
#include "viewer/ImageWnd.h"

#include <cstring>
#include <wx/dcmemory.h>
#include <wx/image.h>

using namespace imaging;

// An empty page list writes nothing and still gives TRUE. A failure at a later page returns at
// once and does not remove the pages saved before it.
bool WriteTestDocument(const std::string& strPath, const std::vector<CTestPage>& pages,
                       const std::string& strDescription)
{
    CImageIO io(CImageIO::typeTIFF, false);
    bool bFirst = true;
    for (const CTestPage& p : pages)
    {
        PixelFormat format = p.m_bBlackAndWhite ? PixelFormat1bppIndexed : PixelFormat24bppRGB;
        CMultiPageBitmap page(p.m_iWidth, p.m_iHeight, format);
        page.SetResolution(p.m_fXRes, p.m_fYRes);
        BitmapData data;
        if (page.LockBits(nullptr, ImageLockModeWrite, format, &data) != Ok)
            return false;
        for (int y = 0; y < p.m_iHeight; ++y)
        {
            auto* row = static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
            if (p.m_bBlackAndWhite)
                std::memset(row, 0, static_cast<std::size_t>(data.Stride));
            else
                std::memset(row, p.m_ucGrey, static_cast<std::size_t>(p.m_iWidth) * 3);
        }
        page.UnlockBits(&data);
        if (p.m_bBlackAndWhite)
        {
            ColorPalette palette;
            // The zeroed bits of the page are index 0, so black has to be the first entry.
            palette.Entries = {MakeARGB(0xff, 0, 0, 0), MakeARGB(0xff, 255, 255, 255)};
            page.SetPalette(palette);
        }
        if (bFirst && !strDescription.empty())
        {
            PropertyItem item;
            item.id = PropertyTagImageDescription;
            item.type = PropertyTagTypeASCII;
            item.length = static_cast<std::uint32_t>(strDescription.size() + 1);
            item.value = const_cast<char*>(strDescription.c_str());
            page.SetPropertyItem(&item);
        }
        if (!io.SavePage(strPath, &page, !bFirst))
            return false;
        bFirst = false;
    }
    return true;
}

std::vector<CTestPage> GreyPages(int count, int width, int height)
{
    std::vector<CTestPage> pages(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        pages[i].m_iWidth = width;
        pages[i].m_iHeight = height;
        // Pages 0 to 7 get 20 to 230; page 8 would be 260, which the cast wraps to 4.
        pages[i].m_ucGrey = static_cast<unsigned char>(20 + 30 * i);
    }
    return pages;
}

CImageWndFrame::CImageWndFrame(const wxSize& client) : wxFrame(nullptr, wxID_ANY, "image control")
{
    // The frame is the parent and destroys the control with itself, so nothing else may delete
    // m_pWnd.
    m_pWnd = new CImageWnd(this, wxID_ANY);
    Show();
    // The control's own client area (inside its border) gets the size asked for.
    wxSize border = m_pWnd->GetSize() - m_pWnd->GetClientSize();
    SetClientSize(client + border);
    m_pWnd->SetSize(wxRect(wxPoint(0, 0), client + border));
    PumpPending();
}

wxImage DrawControl(CImageWnd& wnd)
{
    wxSize size = wnd.GetClientSize();
    wxBitmap bitmap(size);
    {
        // The inner block ends the DC before the conversion, so that the bitmap is no longer
        // selected into it when it is read.
        wxMemoryDC dc(bitmap);
        wnd.Draw(dc);
    }
    return bitmap.ConvertToImage();
}

wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}
