/*
 * Builds the tooltip text of a page line by line, adding the image and compression lines only when
 * the caller's flags say their data is there. The wording comes from string resources; the numbers
 * are formatted here and passed in as arguments.
 */
#include "viewer/PageToolTip.h"

#include "resources/Resources.h"

wxString CompressionName(int compression)
{
    switch (compression)
    {
    case 1:
        return res::String(139);
    case 2:
        return res::String(140);
    case 3:
        return res::String(141);
    case 4:
        return res::String(142);
    case 5:
        return res::String(143);
    case 6:
    case 7:
        return res::String(144);
    case 32773:
        return res::String(145);
    default:
        return wxString();
    }
}

wxString ComposePageToolTip(const CPageToolTipInfo& info)
{
    if (info.m_iPage < 0)
        return wxString();
    wxString text = res::Format(
        146, {wxString::Format("%d", info.m_iPage + 1), wxString::Format("%u", info.m_uPageCount)});
    if (info.m_bHasImage)
    {
        // Zero resolutions count as 1 dot per inch on both axes.
        double xRes = info.m_dXRes, yRes = info.m_dYRes;
        // The negated test catches NaN as well as zero and negative values. Both axes are replaced
        // together, so 300 by 0 becomes 1 by 1, and the divisions below cannot divide by zero.
        if (!(xRes > 0) || !(yRes > 0))
            xRes = yRes = 1;
        text += "\n" + res::Format(147, {wxString::Format("%dx%dx%d", info.m_iWidth, info.m_iHeight,
                                                          info.m_iBitsPerPixel)});
        text += "\n" +
                res::Format(148, {wxString::FromCDouble(xRes, 0), wxString::FromCDouble(yRes, 0)});
        // A width of 2550 pixels at 300 dots per inch gives 8.50, written with a point in any
        // locale.
        text += "\n" + res::Format(149, {wxString::FromCDouble(info.m_iWidth / xRes, 2),
                                         wxString::FromCDouble(info.m_iHeight / yRes, 2)});
    }
    if (info.m_bHasCompression)
    {
        wxString name = CompressionName(info.m_iCompression);
        if (!name.empty())
            text += "\n" + res::Format(150, {name});
    }
    return text;
}
