#pragma once
// The WIA side of the scan flow: one scan run synchronously on the main
// thread as a series of WIA acquisitions (a feeder run, or one flatbed page
// with a countdown before the next), each with a fresh adapter; the adapter's
// data callback collects each page, prepares it and appends it to the scan's
// temporary TIFF, and the pages received are filed at the end whatever ended
// the scan.

#include "devices/WiaAdapter.h"
#include "scanning/BatchJobItem.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

class CScanFlow;
class CTallyraPPG;

// Intent and data type of a "Scanner Settings"`PixelType`.
struct CWiaPictureType
{
    wia::LONG m_lIntent;
    wia::LONG m_lDataType;
};
CWiaPictureType WiaPictureTypeFor(int iPixelType);

// A scan extent in whole pixels; 0 when the size is not set (below 0.0001 inch).
wia::LONG WiaExtentPixels(int iDpi, double dInches);

class CScanFlowWia
{
  public:
    // The flow's document fields as the command took them.
    CScanFlowWia(CScanFlow& flow, CTallyraPPG& page, const CBatchJobItem& fields);

    // lPages: -1 for as many as the device delivers, else the number wanted.
    void WIAScan(long lPages);

    // One adapter set up for one scan, or null (device error, Cancel at the
    // feeder question). bFeederEmpty: the last feeder run ran out of paper,
    // whatever the device's paper sensor says.
    std::unique_ptr<CWIAAdapter> GetWIA(bool bPromptAllowed, long lPages, bool& bUseFeeder,
                                        bool& bHideDialog, wia::LONG& lIntent,
                                        bool bFeederEmpty = false);

    static wia::HRESULT OnWIATransfer(void* pUser, wia::LONG lMessage, wia::LONG lOffset,
                                      wia::LONG lLength, wia::LONG lResLength, wia::BYTE* pBuffer);

    long m_lPages = 0;
    long m_lPagesAsked = 0;
    long m_lCapacity = 0;
    std::string m_strMake;
    std::string m_strModel;

  private:
    void OnTransfer(wia::LONG lMessage, wia::LONG lOffset, wia::LONG lLength,
                    const wia::BYTE* pBuffer);
    std::size_t PaletteBytes() const;
    void FilePage();
    void ReleaseDib();
    void ShowPartialPage();

    CScanFlow& m_Flow;
    CTallyraPPG& m_Page;
    CBatchJobItem m_Fields;
    // The bitmap of the page being received.
    std::vector<wia::BYTE> m_WIADib;
    bool m_bHaveDib = false;
    long m_nWIADibSize = 0;
    long m_nBytesTransfered = 0;
    // The arriving page is shown at most every 50 ms (the data come in many
    // small pieces); the first piece of a page always shows.
    std::chrono::steady_clock::time_point m_LastShown{};
};
