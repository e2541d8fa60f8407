#pragma once
// A TWAIN session with its message window, as the scan flow makes them, with
// callbacks that keep every image and note each call in a list.

#include "devices/TwainMsgWnd.h"
#include "devices/TwainSession.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CCapturedImage
{
    imaging::BITMAPINFOHEADER m_Header{};
    std::vector<imaging::RGBQUAD> m_Colors;
    std::vector<unsigned char> m_Rows; // biSizeImage bytes
    std::size_t m_iBlockSize = 0;
    int m_iPending = 0;
    int RowBytes() const { return (m_Header.biBitCount * m_Header.biWidth + 31) / 32 * 4; }
};

class CSessionPair
{
  public:
    using WindowFactory = CTwainMsgWnd* (*)(std::unique_ptr<CTwainSession>* ppTwain);
    explicit CSessionPair(std::vector<std::string>* pNotes, WindowFactory makeWindow = nullptr);
    ~CSessionPair();

    // InitTwain with the message window, then OpenSource.
    bool Start();
    // Deletes the window, and with it the session.
    void Destroy();

    std::unique_ptr<CTwainSession> m_pTwain;
    CTwainMsgWnd* m_pWnd = nullptr;
    std::vector<std::string>* m_pNotes;
    std::vector<CCapturedImage> m_Images;
    int m_iDone = 0;
    int m_iDoneAnswer = 0;
    // Whether the message window was enabled at the last progress report.
    bool m_bWindowEnabledDuringTransfer = true;
    std::function<void(FuncQueue*)> m_OnDone;
    std::function<void(long percent)> m_OnProgress;

  private:
    static long OnProgress(void* pBits, imaging::BITMAPINFOHEADER* pHeader, bool bDone,
                           FuncQueue* pQueue, void* pUser, long lPercent);
    static int OnDone(HGLOBAL hDib, int iPending, FuncQueue* pQueue, void* pUser);
};
