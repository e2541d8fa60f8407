/*
 * Computes where drawn buttons place their parts and prepares their pictures, keeping no state
 * between calls. The layout functions turn client sizes and flags into coordinates, with
 * CenterInClient resolving those left at -1. The picture functions first drop the alpha channel
 * through FlattenAlpha, so that from then on transparency is told by colour alone.
 */
#include "controls/ButtonGeometry.h"

#include <algorithm>

namespace buttons
{

namespace
{

// Transparent pixels of a PNG take the given colour; the alpha goes.
void FlattenAlpha(wxImage& image, const wxColour& colour)
{
    // An alpha of 127 gives way to the colour and 128 keeps its own; partial transparency does not
    // survive. Images without alpha pass unchanged.
    if (!image.HasAlpha())
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) < 128)
                image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
    image.ClearAlpha();
}

} // namespace

// The value -1 is reserved for "centre this", so it cannot be used as a position. An extent of 25
// in a client of 20 gives -5 >> 1 = -3, where a division by 2 would give -2.
wxPoint CenterInClient(wxPoint pt, wxSize extent, wxSize client)
{
    // Arithmetic shift: a negative difference rounds towards minus infinity.
    if (pt.x == -1)
        pt.x = (client.x - extent.x) >> 1;
    if (pt.y == -1)
        pt.y = (client.y - extent.y) >> 1;
    return pt;
}

wxRect FocusRect(const wxRect& rc)
{
    // A 40 x 10 rectangle is inset by 10 / 4 = 2, a 100 x 23 one by 3 because 23 / 4 = 5 is
    // capped.
    int inset = std::min(std::min(rc.width, rc.height) / 4, 3);
    wxRect focus = rc;
    focus.Deflate(inset);
    return focus;
}

// With rcDraw.x 0, a client of 100 x 30, a 16 x 16 picture, a caption 13 high and no offset, the
// picture lands at (6, 7) and the caption at (26, 7): 16 + 4 + 6 across, and (30 - 13) >> 1 = 8
// less one down. The offset is added after centring, so it shifts centred and fixed coordinates
// alike.
CThemedLayout LayoutThemedButton(const wxRect& rcDraw, wxSize client, bool bHasBitmap, wxSize image,
                                 bool bHasCaption, wxSize caption, int iOffset)
{
    CThemedLayout layout;
    if (bHasBitmap)
    {
        wxPoint pt(bHasCaption ? rcDraw.x + kImageMargin : -1, -1);
        pt = CenterInClient(pt, image, client);
        layout.m_ptImage = wxPoint(pt.x + iOffset, pt.y + iOffset);
    }
    if (bHasCaption)
    {
        // Measured from the client area's left edge.
        wxPoint pt(bHasBitmap ? image.x + kImageSpacing + kImageMargin : -1, -1);
        pt = CenterInClient(pt, caption, client);
        // A vertically centred caption sits one pixel higher.
        layout.m_ptCaption = wxPoint(pt.x + iOffset, pt.y + iOffset - 1);
    }
    return layout;
}

bool HitDropDown(wxPoint pt, wxSize client, bool bHasItems)
{
    if (!bHasItems)
        return false;
    // The right and bottom edges are exclusive: in a client 100 wide the zone covers x from 84 to
    // 99.
    return pt.y >= 0 && pt.y < client.y && pt.x >= client.x - kDropDownWidth && pt.x < client.x;
}

std::array<CArrowRow, 4> ArrowRows(int x, int y)
{
    return {{{y - 3, x - 3, x + 3}, {y - 2, x - 2, x + 2}, {y - 1, x - 1, x + 1}, {y, x, x}}};
}

// For a client of 100 x 30 at the origin with the menu closed, the content is 76 x 22 at (3, 3),
// the separator stands at x = 82 from y = 2 to 27, and the arrow's tip is at (90, 15). A picture
// 16 wide puts the caption at 3 + 16 + 8 = 27.
CMenuLayout LayoutMenuButton(const wxRect& rcClient, bool bDropped, int iBitmapWidth)
{
    // The themed form: the content 4 pixels inside, moved up and left by one
    // unless the menu is showing.
    CMenuLayout layout;
    const int offset = -1;
    wxRect draw = rcClient;
    wxRect content = draw;
    content.Deflate(4);
    if (!bDropped)
        content.Offset(offset, offset);
    content.width -= kDropDownWidth;
    layout.m_rcContent = content;

    // Derived from the client rectangle rather than the content, so the separator and arrow stay
    // in place when the menu opens.
    wxRect sep = draw;
    sep.Deflate(2);
    sep.width -= kDropDownWidth;
    layout.m_iSeparatorX = sep.GetRight() + 1;
    layout.m_iSeparatorTop = sep.y;
    layout.m_iSeparatorBottom = sep.GetBottom();

    layout.m_rcArrowBox =
        wxRect(layout.m_iSeparatorX, sep.y, kDropDownWidth, std::max(sep.height, 0));
    wxRect box = layout.m_rcArrowBox;
    layout.m_ptArrowTip =
        wxPoint((box.x + box.x + box.width) / 2, (box.y + box.y + box.height) / 2);

    // (6 + offset + a) with a = 0 themed.
    layout.m_ptPicture = wxPoint(6 + offset, 6 + offset);
    layout.m_iCaptionLeft = content.x + (iBitmapWidth > 0 ? iBitmapWidth + 8 : 8);
    return layout;
}

wxImage MakeDisabledImage(const wxImage& source, const wxColour& mask, wxSize size,
                          const wxColour& shadow, const wxColour& highlight)
{
    if (!source.IsOk() || size.x <= 0 || size.y <= 0)
        return wxImage();
    wxImage mapped = source.Copy();
    // The order matters: clear pixels first become the mask colour, then the mask becomes white.
    // Scaling comes last and takes the nearest pixel, because blending would create near-white
    // edge colours that count as ink.
    FlattenAlpha(mapped, mask);
    mapped.Replace(mask.Red(), mask.Green(), mask.Blue(), 255, 255, 255);
    if (mapped.GetSize() != size)
        mapped.Rescale(size.x, size.y, wxIMAGE_QUALITY_NEAREST);

    // Points outside the picture are not ink, so the lookup at (x - 1, y - 1) needs no special
    // case for the first row and column.
    auto ink = [&mapped](int x, int y)
    {
        if (x < 0 || y < 0 || x >= mapped.GetWidth() || y >= mapped.GetHeight())
            return false;
        return !(mapped.GetRed(x, y) == 255 && mapped.GetGreen(x, y) == 255 &&
                 mapped.GetBlue(x, y) == 255);
    };
    wxImage out(size.x, size.y);
    out.InitAlpha();
    for (int y = 0; y < size.y; ++y)
    {
        for (int x = 0; x < size.x; ++x)
        {
            if (ink(x, y))
            {
                out.SetRGB(x, y, shadow.Red(), shadow.Green(), shadow.Blue());
                out.SetAlpha(x, y, 255);
            }
            else if (ink(x - 1, y - 1))
            {
                out.SetRGB(x, y, highlight.Red(), highlight.Green(), highlight.Blue());
                out.SetAlpha(x, y, 255);
            }
            else
            {
                out.SetRGB(x, y, 255, 255, 255);
                out.SetAlpha(x, y, 0);
            }
        }
    }
    return out;
}

wxImage FirstImage(const wxImage& strip, wxSize size, const wxColour& mask)
{
    if (!strip.IsOk() || size.x <= 0 || size.y <= 0)
        return wxImage();
    wxImage image(size.x, size.y);
    // Filled with the mask colour first, so that a strip smaller than size leaves the uncovered
    // part transparent.
    image.SetRGB(wxRect(0, 0, size.x, size.y), mask.Red(), mask.Green(), mask.Blue());
    // Clipped to the strip, since GetSubImage requires a rectangle that lies inside the image.
    wxRect take(0, 0, std::min(size.x, strip.GetWidth()), std::min(size.y, strip.GetHeight()));
    wxImage part = strip.GetSubImage(take);
    FlattenAlpha(part, mask);
    image.Paste(part, 0, 0);
    image.SetMaskColour(mask.Red(), mask.Green(), mask.Blue());
    return image;
}

} // namespace buttons
