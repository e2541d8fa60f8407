#pragma once
// Where the owner-drawn buttons put their picture, caption, focus rectangle,
// drop-down zone and arrow. Pure geometry, shared by CThemedButton and
// CMenuButton.

#include <array>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

namespace buttons
{

// CThemedButton: picture 6 pixels from the left edge when there is a caption,
// caption 4 pixels after the picture.
inline constexpr int kImageMargin = 6;
inline constexpr int kImageSpacing = 4;
// CMenuButton: the drop-down zone is the rightmost 16 pixels.
inline constexpr int kDropDownWidth = 16;

// Each coordinate of pt that is -1 becomes the one that centres an object of
// extent in a client area of size client: (client - extent) halved, rounding
// towards minus infinity.
wxPoint CenterInClient(wxPoint pt, wxSize extent, wxSize client);

// The focus rectangle sits inside rc by a quarter of its smaller side, at
// most 3 pixels.
wxRect FocusRect(const wxRect& rc);

struct CThemedLayout
{
    wxPoint m_ptImage;   // valid when the button has a bitmap
    wxPoint m_ptCaption; // valid when the button has a caption
};

// rcDraw: the drawing rectangle; iOffset: the content offset (1 while a
// classic button is pressed, else 0).
CThemedLayout LayoutThemedButton(const wxRect& rcDraw, wxSize client, bool bHasBitmap, wxSize image,
                                 bool bHasCaption, wxSize caption, int iOffset);

// TRUE when a point in client coordinates lies in the drop-down zone of a
// button of width iWidth; there is no zone while the menu has no items.
bool HitDropDown(wxPoint pt, wxSize client, bool bHasItems);

// The four rows of the downward arrow whose tip is at (x, y), each as the
// first and last pixel: 7, 5, 3 and 1 pixels wide.
struct CArrowRow
{
    int m_iY;
    int m_iLeft;
    int m_iRight;
};
std::array<CArrowRow, 4> ArrowRows(int x, int y);

// CMenuButton: the rectangle of the caption and focus (content), the
// separator's x and the arrow's tip, from the client rectangle, themed.
struct CMenuLayout
{
    wxRect m_rcContent;
    int m_iSeparatorX;
    int m_iSeparatorTop;
    int m_iSeparatorBottom;
    wxRect m_rcArrowBox;
    wxPoint m_ptArrowTip;
    wxPoint m_ptPicture;
    int m_iCaptionLeft;
};
CMenuLayout LayoutMenuButton(const wxRect& rcClient, bool bDropped, int iBitmapWidth);

// The picture of a disabled button: a copy of the bitmap whose mask colour was
// turned white, drawn with the disabled-state effect: white pixels stay
// clear, every other pixel is drawn in the shadow colour over a copy in the
// highlight colour moved one pixel right and down. Clear pixels have alpha 0.
wxImage MakeDisabledImage(const wxImage& source, const wxColour& mask, wxSize size,
                          const wxColour& shadow, const wxColour& highlight);

// Image 0 of a strip of images of size cx x cy, the mask colour transparent.
wxImage FirstImage(const wxImage& strip, wxSize size, const wxColour& mask);

} // namespace buttons
