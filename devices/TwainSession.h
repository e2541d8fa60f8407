#pragma once
// One conversation with the TWAIN data source manager and one source: loading
// the manager, opening it and a source, choosing the source, capabilities,
// enabling, the two notices of the source, and the buffered memory transfer of
// every pending image into a device-independent bitmap with its callbacks and
// the deferred-call queue. UI thread only.

#include "devices/FuncData.h"
#include "platform/twain/Twain.h"

#include <memory>
#include <string>
#include <wx/string.h>

class wxWindow;

// The source in use, shared by every session of the process: filled by the
// manager (default source, Select Source) and the destination of every
// request addressed to the source.
extern TW_IDENTITY g_SourceIdentity;

// Where sessions take the manager from. The program always uses the library
// next to it; tests point sessions at another library, or at an entry
// function of their own (then no library is loaded).
struct CTwainManagerLocation
{
    std::string m_strLibraryPath;
    DSMENTRYPROC m_pfnEntry = nullptr;
};

class CTwainSession
{
  public:
    explicit CTwainSession(wxWindow* hWnd = nullptr);
    virtual ~CTwainSession();
    CTwainSession(const CTwainSession&) = delete;
    CTwainSession& operator=(const CTwainSession&) = delete;

    // Loads the manager and opens it with the window. A loaded session whose
    // manager was closed opens it again.
    bool InitTwain(wxWindow* hWnd);
    virtual void GetIdentity();
    bool IsValidDriver() const { return m_hTwainDLL != nullptr && m_pDSMEntry != nullptr; }
    bool IsDSMOpen() const { return IsValidDriver() && m_bDSMOpen; }
    bool IsSourceOpen() const { return IsDSMOpen() && m_bSourceOpen; }

    // One request; TRUE for every return code but TWRC_FAILURE.
    bool CallTwainProc(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT,
                       TW_UINT16 MSG, TW_MEMREF pData);

    bool GetDefaultSource();
    virtual bool SelectSource();
    virtual bool OpenSource(TW_IDENTITY* pSource = nullptr);
    // Reserved slot; answers FALSE and is not called.
    virtual bool Reserved(void* pArgument);
    bool EnableSource(TW_BOOL bShowUI);
    virtual bool DisableSource();
    virtual bool CanCloseSource();
    void CloseSource();
    void CloseDSM();
    void ReleaseTwain();

    // Hands one window message to the enabled source; TRUE when it was the
    // source's (also when the request failed).
    bool ProcessEvent(TW_WINMSG msg, TW_EVENT* pEvent);
    // Acts on the source's notice: transfer-ready or close-request.
    bool ProcessTwainMessage(wxWindow* hMsgWnd, wxWindow* hOwner, TW_EVENT* pEvent);

    bool GetCapability(TW_CAPABILITY* pCap, TW_UINT16 cap, TW_UINT16 conType = TWON_DONTCARE16);
    bool GetCapabilityCurrent(TW_CAPABILITY* pCap, TW_UINT16 cap,
                              TW_UINT16 conType = TWON_DONTCARE16);
    bool GetCapabilityInt(TW_UINT16 cap, TW_UINT32& value);
    bool GetCapabilityBool(TW_UINT16 cap, TW_UINT8& value);
    bool GetCapabilityCurrentBool(TW_UINT16 cap, TW_UINT8& value);
    bool SetCapability(TW_CAPABILITY* pCap);
    bool SetCapability(TW_UINT16 cap, TW_UINT16 value, bool bSigned);
    bool SetCapability(TW_UINT16 cap, TW_FIX32 value);
    bool SetCapability(TW_UINT16 cap, bool value);
    bool SetIndicators(bool bIndicators);
    bool SetImageCount(int iCount);
    void SetImageLayout(float fWidth, float fHeight);

    bool EndTransfer(TW_PENDINGXFERS* pPending);
    bool ResetPendingTransfers(TW_PENDINGXFERS* pPending);
    void CancelPendingTransfers();

    void GetSourceIdentity(TW_IDENTITY& identity) const;
    wxString GetSourceName();
    wxString GetSourceManufacturer() const;
    wxString GetSourceProductName() const;

    // Transfers every pending image; called from the transfer-ready handling.
    void TransferImage();
    // Runs the queued calls from a later event, after the message's handling
    // has returned, so that a call may destroy this session and its window.
    void ProcessFuncQueue();
    // Copies one received strip into the rows; answers the rows copied.
    int CopyMemoryStrip(imaging::BITMAPINFOHEADER* pHeader, unsigned char* pBits,
                        const TW_IMAGEMEMXFER* pXfer, const TW_IMAGEINFO* pInfo);

    // Loads the manager and has it take its list of local sources on a
    // thread of its own, when it remembers no source; returns at once. The
    // first acquisition then finds the list taken.
    static void StartSourceListing();
    // Waits for that list; at once when none is being taken. The manager's
    // entry waits by itself; the WIA layer, which shares SANE, waits here.
    static void WaitForSourceListing();

    static void SetManagerLocationForTesting(const CTwainManagerLocation& location);
    // The manager library the program loads: next to the program first.
    static std::string DefaultManagerPath();

    void* m_hTwainDLL = nullptr;
    DSMENTRYPROC m_pDSMEntry = nullptr;
    TW_IDENTITY m_AppId{};
    TW_STATUS m_Status{};
    TW_UINT16 m_returnCode = TWRC_SUCCESS;
    wxWindow* m_hWndParent = nullptr;
    bool m_bSourceSelected = false;
    bool m_bDSMOpen = false;
    bool m_bSourceOpen = false;
    bool m_bSourceEnabled = false;
    int m_nModalUI = 1;
    // The creator assigns these four before the source is enabled.
    void* m_pXFerDoneData = nullptr;
    void* m_pXFerProgressData = nullptr;
    XFERDONEPROC m_pfnXFerDone = nullptr;
    XFERPROGRESSPROC m_pfnXFerProgress = nullptr;
    FuncQueue m_FuncQueue;
    int m_nImageCount = -1;
    bool m_bIndicators = true;
    // The last transfer ended because the source had no further sheet (its
    // image-done call then has no image).
    bool m_bNoMoreImages = false;

  private:
    // The transfer of one acquisition failed before an image existed: end and
    // reset the transfers, close, and tell the scan flow with no image.
    void AbandonTransfers();
    void RunFuncQueue(const std::weak_ptr<CTwainSession*>& alive);
    bool ReadOneValue(TW_CAPABILITY& cap, TW_ONEVALUE& value);

    // Expires when the session goes; the deferred queue run checks it.
    std::shared_ptr<CTwainSession*> m_pAlive;
    bool m_bInTransfer = false;
    bool m_bCloseRequested = false;
};

// TWAIN fixed-point numbers.
float Fix32ToFloat(TW_FIX32 value);
TW_FIX32 FloatToFix32(float value);
