#pragma once
// Documents and windows for the viewer's tests.

#include <memory>
#include <string>
#include <vector>
#include <wx/colour.h>
#include <wx/frame.h>

class CImageWnd;

// One page of a test document: a solid grey (or, with bBlackAndWhite, a
// 1-bit page, all black), at its resolution.
struct CTestPage
{
    int m_iWidth = 100;
    int m_iHeight = 130;
    float m_fXRes = 100;
    float m_fYRes = 100;
    unsigned char m_ucGrey = 128;
    bool m_bBlackAndWhite = false;
};

// Writes a TIFF document of these pages; the first page carries the
// description (tag 270) when one is given. FALSE on failure.
bool WriteTestDocument(const std::string& strPath, const std::vector<CTestPage>& pages,
                       const std::string& strDescription = std::string());
// count pages, page i grey 20 + 30 * i.
std::vector<CTestPage> GreyPages(int count, int width = 100, int height = 130);

// A frame holding an image control whose client area is exactly client.
class CImageWndFrame : public wxFrame
{
  public:
    explicit CImageWndFrame(const wxSize& client);
    CImageWnd* m_pWnd;
};

// The control's drawing as an image of its client size.
wxImage DrawControl(CImageWnd& wnd);
// The colour of a pixel of an image.
wxColour PixelAt(const wxImage& image, int x, int y);
