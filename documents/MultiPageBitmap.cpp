/*
 * Lets one bitmap object stand either for plain pixels or for the current page of a TIFF or PDF
 * file. FromFile ties it to a document by setting m_strDocumentPath; from then on the frame
 * methods turn to CImageIO with that path instead of the base class, and a page change takes over
 * another object's image and kept items. Saving has its own path, which Save sets and SaveAdd
 * needs. Property items go to the base class first and to m_keptItems only when it does not
 * support them.
 */
#include "documents/MultiPageBitmap.h"

#include "documents/ImageIO.h"

#include <cstring>
#include <vector>

using namespace imaging;

CMultiPageBitmap::CMultiPageBitmap() = default;

CMultiPageBitmap::CMultiPageBitmap(int width, int height, PixelFormat format)
    : Bitmap(width, height, format)
{
}

CMultiPageBitmap::CMultiPageBitmap(const std::string& fileName) : Bitmap(fileName)
{
}

CMultiPageBitmap::CMultiPageBitmap(std::span<const std::uint8_t> stream) : Bitmap(stream)
{
}

CMultiPageBitmap::CMultiPageBitmap(const BITMAPINFO* info, const void* bits) : Bitmap(info, bits)
{
}

CMultiPageBitmap::CMultiPageBitmap(ImageData image) : Bitmap(std::move(image))
{
}

CMultiPageBitmap::~CMultiPageBitmap() = default;

std::unique_ptr<CMultiPageBitmap> CMultiPageBitmap::FromFile(const std::string& fileName)
{
    const int type = CImageIO::GetDocumentType(fileName);
    if (type == CImageIO::typeTIFF || type == CImageIO::typePDF)
    {
        CImageIO io(type, true);
        auto page = io.LoadPage(fileName, 0);
        if (page)
        {
            page->m_strDocumentPath = fileName;
            page->m_iCurrentPage = 0;
        }
        return page;
    }
    auto bitmap = std::make_unique<CMultiPageBitmap>(fileName);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

std::unique_ptr<CMultiPageBitmap> CMultiPageBitmap::FromStream(std::span<const std::uint8_t> stream)
{
    auto bitmap = std::make_unique<CMultiPageBitmap>(stream);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

std::unique_ptr<CMultiPageBitmap> CMultiPageBitmap::FromBITMAPINFO(const BITMAPINFO* info,
                                                                   const void* bits)
{
    auto bitmap = std::make_unique<CMultiPageBitmap>(info, bits);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

std::unique_ptr<CMultiPageBitmap> CMultiPageBitmap::FromDIB(const void* dib, std::size_t size)
{
    auto decoded = Bitmap::FromDIB(dib, size);
    if (!decoded)
        return nullptr;
    // The default constructor is private, so std::make_unique cannot call it.
    auto bitmap = std::unique_ptr<CMultiPageBitmap>(new CMultiPageBitmap());
    bitmap->TakeImage(*decoded);
    return bitmap;
}

unsigned CMultiPageBitmap::GetFrameDimensionsCount() const
{
    if (IsDocumentBacked())
        return 1;
    return Bitmap::GetFrameDimensionsCount();
}

// For a document this fills the single entry that GetFrameDimensionsCount announces; a larger
// count is accepted and the other entries stay untouched.
Status CMultiPageBitmap::GetFrameDimensionsList(GUID* dimensionIDs, unsigned count) const
{
    if (!IsDocumentBacked())
        return Bitmap::GetFrameDimensionsList(dimensionIDs, count);
    if (!dimensionIDs || count < 1)
        return InvalidParameter;
    dimensionIDs[0] = GUID();
    return Ok;
}

// For a document the dimension is ignored and the page count is asked of the file on each call; a
// failed count is reported as 0.
unsigned CMultiPageBitmap::GetFrameCount(const GUID* dimensionID) const
{
    if (!IsDocumentBacked())
        return Bitmap::GetFrameCount(dimensionID);
    CImageIO io(CImageIO::GetDocumentType(m_strDocumentPath), true);
    const int count = io.GetPageCount(m_strDocumentPath);
    return count > 0 ? unsigned(count) : 0;
}

Status CMultiPageBitmap::SelectActiveFrame(const GUID* dimensionID, unsigned index)
{
    if (!IsDocumentBacked())
        return Bitmap::SelectActiveFrame(dimensionID, index);
    // The page already shown is not read again.
    if (int(index) == m_iCurrentPage)
        return Ok;
    const int type = CImageIO::GetDocumentType(m_strDocumentPath);
    CImageIO io(type, true);
    // A PDF's information is read with its first page and stays: every
    // further page is only rendered.
    io.SetReadDocumentInfo(type != CImageIO::typePDF);
    // A larger index would turn negative in the conversion to int, so it takes the failure path
    // below without a load.
    auto page = index <= unsigned(INT32_MAX) ? io.LoadPage(m_strDocumentPath, int(index)) : nullptr;
    // The information items must be copied before the take-over below, which replaces m_keptItems
    // and with it the only copies of items kept there.
    if (page && type == CImageIO::typePDF)
        for (PROPID id : CImageIO::kPdfInformationItems)
            if (const unsigned size = GetPropertyItemSize(id))
            {
                // Whole 64-bit words give the record proper alignment: a size of 41 bytes becomes
                // 6 words, or 48 bytes.
                std::vector<std::uint64_t> buffer((size + 7) / 8);
                auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
                if (GetPropertyItem(id, size, item) == Ok)
                    page->SetPropertyItem(item);
            }
    if (!page)
    {
        // No longer tied to the document; the page shown stays.
        m_iCurrentPage = 0;
        m_strDocumentPath.clear();
        m_strSavePath.clear();
        return InvalidParameter;
    }
    // Only the image, the page number and the kept items change; the document path and save path
    // stay as they were.
    m_iCurrentPage = int(index);
    TakeImage(*page);
    m_keptItems = std::move(page->m_keptItems);
    return Ok;
}

// Nothing is copied from the outgoing page, so page must already carry the items the caller wants
// to keep. It is consumed even when the call is refused.
Status CMultiPageBitmap::AdoptFrame(unsigned index, std::unique_ptr<CMultiPageBitmap> page)
{
    if (!IsDocumentBacked() || !page || index > unsigned(INT32_MAX))
        return InvalidParameter;
    m_iCurrentPage = int(index);
    TakeImage(*page);
    m_keptItems = std::move(page->m_keptItems);
    return Ok;
}

// Goes by m_strSavePath, so that path must be set before the call. Save and SaveAdd both ask here
// and so agree on the type.
int CMultiPageBitmap::SaveDocumentType() const
{
    const int type = CImageIO::GetDocumentType(m_strSavePath);
    return type == CImageIO::typeOther ? CImageIO::GetDefaultDocumentType() : type;
}

Status CMultiPageBitmap::Save(const std::string& fileName, const GUID*, const EncoderParameters*)
{
    // Set before the write and left in place if the write fails.
    m_strSavePath = fileName;
    CImageIO io(SaveDocumentType(), true);
    return io.SavePage(m_strSavePath, this, false) ? Ok : Win32Error;
}

Status CMultiPageBitmap::SaveAdd(const EncoderParameters* params)
{
    // Tested before the path, so closing succeeds even when nothing was saved. With a second
    // parameter in the list the call appends a page.
    if (params && params->size() == 1 && (*params)[0].Guid == EncoderSaveFlag)
        return Ok;
    if (m_strSavePath.empty())
        return WrongState;
    CImageIO io(SaveDocumentType(), true);
    return io.SavePage(m_strSavePath, this, true) ? Ok : Win32Error;
}

Status CMultiPageBitmap::SetPropertyItem(const PropertyItem* item)
{
    const Status status = Bitmap::SetPropertyItem(item);
    if (status != PropertyNotSupported)
        return status;
    if (m_keptItems.count(item->id))
        return Ok; // the first copy stays
    KeptItem kept;
    kept.m_size = sizeof(PropertyItem) + item->length;
    kept.m_pBlock = std::make_unique<std::uint8_t[]>(kept.m_size);
    auto* record = reinterpret_cast<PropertyItem*>(kept.m_pBlock.get());
    *record = *item;
    // The copied record still points at the caller's value; it must point into its own block.
    // Moving kept later moves only the owning pointer, so this address stays valid.
    record->value = kept.m_pBlock.get() + sizeof(PropertyItem);
    if (item->length)
        std::memcpy(record->value, item->value, item->length);
    m_keptItems.emplace(item->id, std::move(kept));
    return Ok;
}

// The size covers the record and its value, and is what GetPropertyItem expects; 0 means that
// neither place has the item.
unsigned CMultiPageBitmap::GetPropertyItemSize(PROPID id) const
{
    const unsigned size = Bitmap::GetPropertyItemSize(id);
    if (size != 0)
        return size;
    auto it = m_keptItems.find(id);
    return it == m_keptItems.end() ? 0 : unsigned(it->second.m_size);
}

Status CMultiPageBitmap::GetPropertyItem(PROPID id, unsigned size, PropertyItem* buffer) const
{
    const Status status = Bitmap::GetPropertyItem(id, size, buffer);
    if (status == Ok)
        return status;
    auto it = m_keptItems.find(id);
    if (it == m_keptItems.end())
        return status;
    // A kept item needs exactly the size GetPropertyItemSize gave, not merely enough room.
    if (!buffer || size != it->second.m_size)
        return InvalidParameter;
    std::memcpy(buffer, it->second.m_pBlock.get(), it->second.m_size);
    // Point the value into the caller's buffer, or it would refer to the kept block, which goes
    // away when another page is taken over.
    buffer->value = reinterpret_cast<std::uint8_t*>(buffer) + sizeof(PropertyItem);
    return Ok;
}
