#pragma once
// Preparation of a scanned image for the TIFF page writer: the layout of the
// device-independent bitmap a scanner delivers (40-byte header, palette, rows;
// a negative height marks top-down rows), the 3 x 3 median filter for
// black-and-white pages, the colour byte order of 24-bit pages and the row
// order. Everything here works in place on the image's memory.

#include "controls/ProgressPopup.h"
#include "platform/imaging/ImagingTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

class CMultiPageBitmap;
class wxWindow;

// Sets an ASCII property item of the page (the writer turns it into a TIFF tag).
void SetTextItem(CMultiPageBitmap& bitmap, imaging::PROPID id, const std::string& text);
// The document's description as the page's description, title and page name.
void SetDescriptionItems(CMultiPageBitmap& bitmap, const std::string& description);

// Where the parts of a scanned image lie; bValid is FALSE when the header is
// not one the program can handle or the rows do not fit in the block.
struct CScannedImageLayout
{
    bool bValid = false;
    std::size_t uPaletteBytes = 0;
    std::size_t uStride = 0; // bytes per row, a multiple of four
    int iWidth = 0;
    int iHeight = 0; // rows, whatever the sign of biHeight
    std::size_t uBitsOffset = 0;
};

// The palette has biClrUsed entries, or 2^biBitCount when that is 0 (8 bits
// or less); the rows follow it, as the TWAIN transfer writes them.
CScannedImageLayout GetScannedImageLayout(const imaging::BITMAPINFOHEADER* pHeader,
                                          std::size_t uBlockSize);

// Turns top-down rows into bottom-up ones in place (biHeight becomes
// positive). The header must describe valid rows after its palette.
bool FlipVertical(imaging::BITMAPINFOHEADER* pHeader);

// Exchanges the first and third byte of every pixel of a 24-bit image, so
// that scanned blue, green, red pixels reach the writer as red, green, blue.
void SwapRedAndBlue(const CScannedImageLayout& layout, std::uint8_t* pBits);

// Called once per filtered row; FALSE cancels.
using MedianProgress = std::function<bool()>;

// The 3 x 3 median of a 1-bit image: every pixel with all eight neighbours
// takes the majority of its neighbourhood, the outermost rows and columns keep
// theirs. FALSE when progress cancelled; the rows are then unchanged. Images
// of fewer than three rows are left as they are.
bool ApplyMedianFilter(const CScannedImageLayout& layout, std::uint8_t* pBits,
                       const MedianProgress& progress);

// Dots per inch from a resolution field (dots per inch x 254); 0 when the
// field holds none.
float DotsPerInchFromField(std::int32_t iField);

// What a scanned page is labelled with.
struct CScannedPageText
{
    wxString m_strDescription; // ImageDescription, title and PageName
    wxString m_strMake;        // the scanner's maker and model
    wxString m_strModel;
    // The scanner settings' resolution, for an image that carries none.
    int m_iFallbackDpiX = 300;
    int m_iFallbackDpiY = 300;
};

// Turns scanned images into page bitmaps for the TIFF page writer: median
// filter ("Scanner Settings"`ApplyMedianFilter`) with a cancellable progress
// popup, colour order, row order, resolution and the text items that become
// the page's TIFF tags. One per scan page: the owner name is looked up once.
//
// Filtering a page usually takes a few milliseconds: the popup appears only
// when a page takes longer than kShowPopupAfter, and events are pumped every
// 50 ms from then on. The popup made for one page of a scan run serves the
// run's later pages (hidden in between) and goes at EndRun.
class CImagePreparation
{
  public:
    static constexpr std::chrono::milliseconds kShowPopupAfter = CProgressPopup::kShowAfter;

    CImagePreparation();
    ~CImagePreparation();
    CImagePreparation(const CImagePreparation&) = delete;
    CImagePreparation& operator=(const CImagePreparation&) = delete;

    // A new page bitmap of the image in the block of uSize bytes (which the
    // caller keeps and frees), or null when the image is not one the program
    // can handle or the median filter was cancelled (bCancelled then set).
    // pOwner owns the progress popup.
    std::unique_ptr<CMultiPageBitmap> ProcessImage(void* pDib, std::size_t uSize,
                                                   const CScannedPageText& text, wxWindow* pOwner,
                                                   bool& bCancelled);

    // The Artist of scanned pages: the user's full name, else the login
    // name, else the product name; looked up the first time only.
    const wxString& GetArtist();
    bool HasLookedUpArtist() const { return !m_strArtist.empty(); }

    // The scan run is over: its popup, when one was needed, goes (and saves
    // its position when the user moved it).
    void EndRun();
    // The run's popup; null while no page needed one.
    CProgressPopup* GetPopup() const { return m_pPopup.get(); }
    // How long a page filters before the popup shows (tests shorten it).
    void SetShowPopupAfter(std::chrono::milliseconds delay) { m_ShowPopupAfter = delay; }

  private:
    wxString m_strArtist;
    std::unique_ptr<CProgressPopup> m_pPopup;
    std::chrono::milliseconds m_ShowPopupAfter = kShowPopupAfter;
};
