#pragma once
// Geometry of the image control: the size at which a page is drawn in each fit
// mode, the scroll ranges and steps, and the size of a page on a printer page.
// Pure arithmetic: every product is taken in floating point or 64-bit integers,
// nothing divides by zero, and no result exceeds what a bitmap can hold.

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace fit
{

// Fit modes, as stored in "Image Viewer"`FitTo`.
enum EFitMode : int
{
    kBestFit = 0,
    kFitToWidth = 1,
    kFitToHeight = 2,
    kActualSize = 3,
    kPixelToPixel = 4,
};
inline constexpr int kFitModeCount = 5;

// Interpolation modes, as stored in "Image Viewer"`DisplayScaleAlgorithm`.
enum EScaleAlgorithm : int
{
    kBilinear = 3,
    kBicubic = 4,
    kNearestNeighbor = 5,
    kHighQualityBilinear = 6,
    kHighQualityBicubic = 7,
};
inline constexpr int kDefaultScaleAlgorithm = kHighQualityBilinear;

// A stored value that names no mode gives the default (best fit, high-quality bilinear).
int NormalizeFitMode(int stored);
int NormalizeScaleAlgorithm(int stored);

// The resize quality that renders an interpolation mode: the high-quality modes
// average the source pixels when a page is made smaller.
wxImageResizeQuality ResizeQuality(int algorithm, bool bShrinking);

// No side of a rendered page exceeds this (the largest image surface the
// toolkit makes), nor its area kMaxDisplayArea; larger sizes shrink keeping
// their aspect.
inline constexpr int kMaxDisplaySide = 32767;
inline constexpr long long kMaxDisplayArea = 1LL << 26;

// A page's pixel size and resolution in dots per inch. A resolution of 0 or
// less on either axis counts as 1 on both.
struct CPageMetrics
{
    wxSize m_Size;
    double m_dXRes = 0;
    double m_dYRes = 0;
};

// The size at which a page is drawn in mode for a client area of that size on
// a screen of screenDpi dots per inch. Modes 0 to 2 keep the page's physical
// aspect; mode 3 draws it at its physical size, mode 4 one image pixel per
// screen pixel. An empty page or an empty client area (modes 0 to 2) gives 0 x 0.
wxSize DisplaySize(int mode, const CPageMetrics& page, const wxSize& client,
                   const wxSize& screenDpi);

// The size of a scan preview fitted into the client area by its pixel aspect.
wxSize PreviewSize(const wxSize& image, const wxSize& client);

// Centring: half the free space, 0 when the page is larger.
int CentreMargin(int client, int display);

// Largest scroll position on an axis: display − client, not below 0.
int ScrollMaximum(int display, int client);
// Line and page steps on an axis whose page is size pixels long.
int ScrollLineStep(int size);
int ScrollPageStep(int size);

enum EScrollRequest
{
    kScrollLineUp,
    kScrollLineDown,
    kScrollPageUp,
    kScrollPageDown,
    kScrollThumb, // thumb position and thumb track: the position given
    kScrollTop,
    kScrollBottom,
    kScrollEnd, // end of scroll: unchanged
};
// The new position for a request, limited to 0 and maximum.
int ScrollPosition(EScrollRequest request, int position, int size, int maximum, int thumb);

// The size of a page on a printer page whose printable area is printable
// device pixels at printerDpi: as large as fits, at the page's physical aspect.
wxSize PrintSize(const CPageMetrics& page, const wxSize& printable, const wxSize& printerDpi);

} // namespace fit
