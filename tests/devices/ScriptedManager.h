#pragma once
// A scripted TWAIN manager for the session's tests: an entry function in the
// test itself (installed through the session's test seam while the object
// lives). It records every call by name, in order, with what the callbacks
// note in between, and plays back images, pending counts and failures.

#include "devices/TwainSession.h"
#include "platform/twain/Twain.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class wxWindow;

class CScriptedManager
{
  public:
    struct Image
    {
        TW_IMAGEINFO m_Info{};
        // The source's rows, m_iBytesPerRow apart (colour as red, green, blue).
        std::vector<unsigned char> m_Rows;
        TW_UINT32 m_iBytesPerRow = 0;
        TW_UINT32 m_iRowsPerStrip = 2;
        // XFERDONE after this many rows: an image shorter than announced.
        int m_iStopAfterRows = -1;
        // The strip (counted from 1) answered with m_iStripCode instead.
        int m_iFailStrip = 0;
        TW_UINT16 m_iStripCode = TWRC_FAILURE;
        // Count at the end of this image's transfer.
        TW_UINT16 m_iPendingAfter = 0;
    };

    CScriptedManager();
    ~CScriptedManager();
    CScriptedManager(const CScriptedManager&) = delete;
    CScriptedManager& operator=(const CScriptedManager&) = delete;

    // Pixel rows filled with a pattern; row bytes padded to 4 unless given.
    static Image MakeImage(int width, int length, int bitsPerPixel, TW_INT16 pixelType,
                           TW_UINT32 bytesPerRow = 0);

    // The occurrence-th call (from 1; 0: every one) of DAT/MSG answers rc,
    // with the condition code cc when rc is TWRC_FAILURE.
    void Answer(TW_UINT16 DAT, TW_UINT16 MSG, TW_UINT16 rc, TW_UINT16 cc = TWCC_BUMMER,
                int occurrence = 0);
    // A capability get answers this one value (in a container of conType).
    void SetCap(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item,
                TW_UINT16 conType = TWON_ONEVALUE);

    // Posts a notice to the window given with MSG_ENABLEDS (or MSG_OPENDSM).
    void PostNotice(TW_UINT16 message);
    void Note(const std::string& what) { m_Calls.push_back(what); }
    // The calls from the first one named first on.
    std::vector<std::string> CallsFrom(const std::string& first) const;
    int Count(const std::string& name) const;

    std::vector<std::string> m_Calls;
    std::deque<Image> m_Images;
    TW_SETUPMEMXFER m_Setup{4, 1 << 20, 4096};
    TW_IMAGELAYOUT m_Layout{};
    TW_PALETTE8 m_Palette{};
    TW_IDENTITY m_Default{};
    // What MSG_USERSELECT writes into the identity (unless it answers otherwise).
    TW_IDENTITY m_Selected{};
    bool m_bWipeOnCancel = false;

    // What the calls carried.
    TW_IDENTITY m_AppIdAtOpen{};
    TW_IDENTITY m_IdentityAtSelect{};
    std::vector<std::pair<TW_UINT16, TW_ONEVALUE>> m_Sets;
    TW_IMAGELAYOUT m_LayoutSet{};
    std::vector<TW_UINT32> m_StripLengths;
    wxWindow* m_pWindow = nullptr;

  private:
    static TW_UINT16 Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT,
                           TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 Handle(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData,
                     const std::string& name);
    TW_UINT16 Strip(TW_IMAGEMEMXFER* xfer);

    struct Scripted
    {
        TW_UINT16 m_iDAT, m_iMSG, m_iCode, m_iCondition;
        int m_iOccurrence;
    };
    std::vector<Scripted> m_Answers;
    std::map<std::string, int> m_Seen;
    std::map<TW_UINT16, std::pair<TW_UINT16, TW_ONEVALUE>> m_Caps;
    TW_UINT16 m_iCondition = TWCC_SUCCESS;
    int m_iStrip = 0;
    TW_UINT32 m_iRowsSent = 0;
    TW_UINT32 m_iNextAppId = 1;
};
