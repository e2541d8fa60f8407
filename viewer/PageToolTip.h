#pragma once
// The image control's tooltip: the page number, and for a page with an image
// its size, resolution, physical size and compression.

#include <wx/string.h>

struct CPageToolTipInfo
{
    int m_iPage = -1; // 0-based; -1: no page, no tooltip
    unsigned m_uPageCount = 0;
    bool m_bHasImage = false;
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iBitsPerPixel = 0;
    double m_dXRes = 0; // dots per inch
    double m_dYRes = 0;
    bool m_bHasCompression = false; // the image carries TIFF tag 259
    int m_iCompression = 0;

    bool operator==(const CPageToolTipInfo&) const = default;
};

// Lines joined by "\n"; empty when there is no page.
wxString ComposePageToolTip(const CPageToolTipInfo& info);

// The name of a TIFF compression value; empty for values without one.
wxString CompressionName(int compression);
