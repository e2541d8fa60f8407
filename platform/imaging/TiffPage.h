#pragma once
// The one reader of TIFF pages: every page libtiff can decode becomes pixels.
// 1-bit grey pages stay 1bppIndexed, 4- and 8-bit grey and palette pages stay
// indexed with their colours (min-is-white pages get a descending grey
// palette), 8-bit RGB and JPEG YCbCr pages become 24bppRGB (blue, green, red);
// every other page (tiles, separate planes, 16-bit samples, other depths and
// photometrics) goes through libtiff's RGBA reader into 24bppRGB, or
// 32bppARGB when it has alpha. Text tags become property items, with the
// compression as a SHORT item.

#include "platform/imaging/ImageData.h"

typedef struct tiff TIFF;

namespace imaging
{

// Decodes the current directory of tif. GenericError when a strip or tile
// cannot be decoded, UnknownImageFormat when libtiff cannot decode the page.
Status DecodeTiffPage(TIFF* tif, ImageData& out);

} // namespace imaging
