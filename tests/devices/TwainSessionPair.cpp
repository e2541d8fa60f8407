/*
 * Ties a session to its message window and records what its callbacks deliver. The session gets
 * two static functions with the pair as user data, through which they find their way back to the
 * object. OnDone copies each image out of its global block, then runs the test's own hook.
 */
#include "tests/devices/TwainSessionPair.h"

#include <cstring>

CSessionPair::CSessionPair(std::vector<std::string>* pNotes, WindowFactory makeWindow)
    : m_pNotes(pNotes)
{
    m_pTwain = std::make_unique<CTwainSession>();
    m_pTwain->m_pfnXFerDone = &CSessionPair::OnDone;
    m_pTwain->m_pfnXFerProgress = &CSessionPair::OnProgress;
    m_pTwain->m_pXFerDoneData = this;
    m_pTwain->m_pXFerProgressData = this;
    // The window gets the address of m_pTwain itself, so the pair must not move while the window
    // lives.
    m_pWnd = makeWindow ? makeWindow(&m_pTwain) : new CTwainMsgWnd(&m_pTwain);
    m_pWnd->Create(nullptr);
}

CSessionPair::~CSessionPair()
{
    Destroy();
}

void CSessionPair::Destroy()
{
    delete m_pWnd;
    // A test may call Destroy before the destructor does; deleting the null pointer then does
    // nothing.
    m_pWnd = nullptr;
}

bool CSessionPair::Start()
{
    return m_pTwain->InitTwain(m_pWnd) && m_pTwain->OpenSource();
}

long CSessionPair::OnProgress(void* pBits, imaging::BITMAPINFOHEADER* pHeader, bool bDone,
                              FuncQueue*, void* pUser, long lPercent)
{
    auto* self = static_cast<CSessionPair*>(pUser);
    std::string note = !pBits || !pHeader ? "progress aborted"
                       : bDone            ? "progress done"
                                          : "progress " + std::to_string(lPercent);
    if (self->m_pNotes)
        self->m_pNotes->push_back(note);
    self->m_bWindowEnabledDuringTransfer = self->m_pWnd && self->m_pWnd->IsEnabled();
    if (self->m_OnProgress)
        self->m_OnProgress(lPercent);
    return 0;
}

int CSessionPair::OnDone(HGLOBAL hDib, int iPending, FuncQueue* pQueue, void* pUser)
{
    auto* self = static_cast<CSessionPair*>(pUser);
    ++self->m_iDone;
    if (self->m_pNotes)
        self->m_pNotes->push_back(std::string(hDib ? "done image " : "done none ") +
                                  std::to_string(iPending));
    if (hDib)
    {
        CCapturedImage image;
        image.m_iBlockSize = GlobalSize(hDib);
        image.m_iPending = iPending;
        auto* p = static_cast<const unsigned char*>(GlobalLock(hDib));
        std::memcpy(&image.m_Header, p, sizeof image.m_Header);
        image.m_Colors.resize(image.m_Header.biClrUsed);
        if (!image.m_Colors.empty())
            std::memcpy(image.m_Colors.data(), p + 40, 4 * image.m_Colors.size());
        // The palette follows the 40-byte header with four bytes an entry: two colours put the
        // first row at 48.
        const unsigned char* rows = p + 40 + 4 * image.m_Header.biClrUsed;
        image.m_Rows.assign(rows, rows + image.m_Header.biSizeImage);
        GlobalUnlock(hDib);
        // The callback owns the block, so it is freed once copied.
        GlobalFree(hDib);
        self->m_Images.push_back(std::move(image));
    }
    // Runs last, so the hook already sees the new count and image.
    if (self->m_OnDone)
        self->m_OnDone(pQueue);
    return self->m_iDoneAnswer;
}
