#pragma once
// The TWAIN session's deferred calls and the shapes of its callbacks. The
// scan flow never starts the next acquisition from inside a callback: it
// pushes the continuation onto the session's queue, which runs after the
// transfer loop has returned.

#include "platform/imaging/ImagingTypes.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/twain/GlobalMemory.h"

#include <deque>

struct CFuncData;
using FuncQueue = std::deque<CFuncData>;

// After every strip (bDone false), after the last strip (bDone true, percent
// 100), and once with null bits and header when a transfer fails or is
// cancelled. Bits and header point into the image block and are valid only
// during the call. The result is ignored.
using XFERPROGRESSPROC = long (*)(void* pBits, imaging::BITMAPINFOHEADER* pHeader, bool bDone,
                                  FuncQueue* pQueue, void* pUserData, long lPercent);
// Once per image: the image block (unlocked; the callee owns it and frees it)
// and the transfers still pending (65535: the source does not know), or a null
// block and 0 when the image failed or was cancelled. -1 stops the acquisition.
using XFERDONEPROC = int (*)(HGLOBAL hDib, int iPending, FuncQueue* pQueue, void* pUserData);
// A queued call. The result is ignored.
using FUNCDATAPROC = long (*)(WPARAM wParam, LPARAM lParam, FuncQueue* pQueue, void* pUserData);

// One deferred call; a null func is skipped.
struct CFuncData
{
    FUNCDATAPROC func = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    void* lCallbackData = nullptr;
};
