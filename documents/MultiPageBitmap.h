#pragma once
// CMultiPageBitmap: the page object the program passes around. A bitmap that
// can stand for one page of a document file: frame questions and frame
// selection of a document-backed bitmap become CImageIO calls on its
// document, and Save/SaveAdd write through CImageIO. It also keeps the
// property items that bitmaps made in memory refuse (the TIFF text tags), so
// that they travel from the scan to the file and from the file to the viewer.

#include "platform/imaging/Bitmap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

// What an image encoder is asked to do; only the save flag is looked at.
struct EncoderParameter
{
    imaging::GUID Guid;
    std::uint32_t NumberOfValues = 0;
    std::uint32_t Type = 0;
    const void* Value = nullptr;
};
using EncoderParameters = std::vector<EncoderParameter>;
inline constexpr imaging::GUID EncoderSaveFlag{
    0x54a1c0e1, 0x7a11, 0x4d0e, {0x9a, 0x53, 0x61, 0x76, 0x65, 0x46, 0x6c, 0x67}};

class CMultiPageBitmap : public imaging::Bitmap
{
  public:
    // Plain bitmaps of each kind; see imaging::Bitmap.
    CMultiPageBitmap(int width, int height, imaging::PixelFormat format);
    explicit CMultiPageBitmap(const std::string& fileName);
    explicit CMultiPageBitmap(std::span<const std::uint8_t> stream);
    CMultiPageBitmap(const imaging::BITMAPINFO* info, const void* bits);
    explicit CMultiPageBitmap(imaging::ImageData image);
    ~CMultiPageBitmap() override;

    // A TIFF or PDF document gives a document-backed bitmap of its first page;
    // any other file a plain bitmap. Null on failure.
    static std::unique_ptr<CMultiPageBitmap> FromFile(const std::string& fileName);
    // A plain bitmap read from an encoded image in memory (rendered PDF pages).
    static std::unique_ptr<CMultiPageBitmap> FromStream(std::span<const std::uint8_t> stream);
    // A plain bitmap from a device-independent bitmap (scanned pages).
    static std::unique_ptr<CMultiPageBitmap> FromBITMAPINFO(const imaging::BITMAPINFO* info,
                                                            const void* bits);
    static std::unique_ptr<CMultiPageBitmap> FromDIB(const void* dib, std::size_t size);

    unsigned GetFrameDimensionsCount() const override;
    imaging::Status GetFrameDimensionsList(imaging::GUID* dimensionIDs,
                                           unsigned count) const override;
    unsigned GetFrameCount(const imaging::GUID* dimensionID) const override;
    // Document-backed: loads that page. When it cannot be loaded, the bitmap
    // keeps showing its page, is no longer document-backed, and the failure
    // is returned.
    imaging::Status SelectActiveFrame(const imaging::GUID* dimensionID, unsigned index) override;
    // Document-backed: page index of the document, read by the caller (the
    // viewer reads the next page ahead), becomes the current frame as
    // SelectActiveFrame would make it.
    imaging::Status AdoptFrame(unsigned index, std::unique_ptr<CMultiPageBitmap> page);

    // Writes the bitmap as a new document (type by extension, else the default
    // type); the encoder is ignored. The file becomes the save path.
    imaging::Status Save(const std::string& fileName, const imaging::GUID* encoder = nullptr,
                         const EncoderParameters* params = nullptr);
    // Appends the bitmap as a page of the save path; a lone save-flag
    // parameter (how multi-frame writers close a file) does nothing.
    imaging::Status SaveAdd(const EncoderParameters* params);

    // The kept-item fallback: an item the bitmap refuses is kept (the first
    // copy of an id stays).
    imaging::Status SetPropertyItem(const imaging::PropertyItem* item) override;
    unsigned GetPropertyItemSize(imaging::PROPID id) const override;
    imaging::Status GetPropertyItem(imaging::PROPID id, unsigned size,
                                    imaging::PropertyItem* buffer) const override;

    bool IsDocumentBacked() const { return !m_strDocumentPath.empty(); }
    int GetCurrentPage() const { return m_iCurrentPage; }
    const std::string& GetDocumentPath() const { return m_strDocumentPath; }
    const std::string& GetSavePath() const { return m_strSavePath; }

  private:
    CMultiPageBitmap();
    // A block holding the record followed by its value.
    struct KeptItem
    {
        std::unique_ptr<std::uint8_t[]> m_pBlock;
        std::size_t m_size = 0;
    };
    int SaveDocumentType() const;

    int m_iCurrentPage = 0;
    std::string m_strDocumentPath;
    std::string m_strSavePath;
    std::map<imaging::PROPID, KeptItem> m_keptItems;
};
