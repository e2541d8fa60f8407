#pragma once
// The page as the viewer draws it: scaled from the page's own rows straight
// to the display size, with the resampling the viewer's setting asks for.
// The result is, pixel for pixel, what the toolkit's resampling of a full
// colour copy of the page gives, without that copy (25 MB for a 300 dpi
// letter page, 100 MB for a 600 dpi colour one): only a few converted rows
// and one row of sums are held at a time.

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace imaging
{
struct ImageData;
}

// Whether ScalePage takes pages of this kind (1, 4 and 8 indexed bits, 24 and
// 32 bits without alpha).
bool CanScalePage(const imaging::ImageData& page);

// The page at size: nearest neighbour, box average, bilinear or bicubic as
// the toolkit computes them; high quality is box average when shrinking and
// bicubic otherwise. An invalid image when the page or the size is empty or
// the page is not one CanScalePage takes.
wxImage ScalePage(const imaging::ImageData& page, const wxSize& size, wxImageResizeQuality quality);
