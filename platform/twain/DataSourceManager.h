#pragma once
// Our TWAIN data source manager. It keeps the TWAIN states of each application
// (2 loaded, 3 manager open) and of its source (4 open, 5 enabled, 6 transfer
// ready, 7 transferring), answers a call made in the wrong state with
// TWRC_FAILURE and TWCC_SEQERROR, and passes the rest to the source. Sources
// are SANE devices. Transfer-ready and close-request are posted as events to
// the application's window and recognised again in MSG_PROCESSEVENT.
//
// UI thread only: the manager shows dialogs and posts toolkit events, and it
// takes no lock (its modal Select Source dialog may re-enter it). The one
// other thread is the start-up list of local sources; every request waits for
// it first, so that SANE is never called from two threads at once.

#include "platform/twain/SaneSource.h"
#include "platform/twain/SourceTable.h"
#include "platform/twain/Twain.h"

#include <map>
#include <memory>
#include <thread>
#include <wx/string.h>

class wxWindow;

namespace twain
{

class CSourceUIDlg;

class CDataSourceManager
{
  public:
    static CDataSourceManager& Instance();

    TW_UINT16 Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT,
                    TW_UINT16 MSG, TW_MEMREF pData);

    // Takes the local device list on a thread of its own, so that the first
    // acquisition finds it taken: only when no application has the manager
    // open, no list was taken and no complete source is remembered (that one
    // opens without any list).
    void StartListing();
    // Waits for that list; at once when none is being taken.
    void WaitForListing();

  private:
    struct OpenedSource
    {
        std::unique_ptr<CSaneSource> m_pSource;
        TW_IDENTITY m_Identity{};
        int m_iState = 4;
        TW_UINT16 m_iCondition = TWCC_SUCCESS;
        wxWindow* m_pNotify = nullptr;
        // Identifies the notices of one enabling; older ones are dropped.
        unsigned long m_iGeneration = 0;
        CSourceUIDlg* m_pUI = nullptr;
    };
    struct Application
    {
        TW_IDENTITY m_Identity{};
        wxWindow* m_pParent = nullptr;
        TW_UINT16 m_iCondition = TWCC_SUCCESS;
        std::unique_ptr<OpenedSource> m_pSource;
        std::size_t m_iNextSource = 0;
    };

    CDataSourceManager() = default;
    // The process ends after the list: SANE's backends are not left running.
    ~CDataSourceManager() { WaitForListing(); }

    TW_UINT16 OpenManager(TW_IDENTITY* pOrigin, TW_MEMREF pData);
    TW_UINT16 ManagerRequest(Application& app, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 Identity(Application& app, TW_UINT16 MSG, TW_IDENTITY* identity);
    TW_UINT16 SelectSource(TW_UINT32 appId, TW_IDENTITY* identity);
    TW_UINT16 SourceRequest(Application& app, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                            TW_MEMREF pData);
    TW_UINT16 Enable(OpenedSource& source, TW_USERINTERFACE* ui);
    void Disable(OpenedSource& source);
    TW_UINT16 ProcessEvent(OpenedSource& source, TW_EVENT* event);
    void PostNotice(OpenedSource& source, TW_UINT16 message);
    void CloseSource(Application& app);
    static wxString DisplayName(const SourceEntry& entry);
    // Takes the local device list when none was taken (or it found nothing).
    void EnsureSources();
    // The remembered source, or the first local device; null when there is none.
    const SourceEntry* DefaultSource();

    static TW_UINT16 Fail(TW_UINT16& condition, TW_UINT16 code)
    {
        condition = code;
        return TWRC_FAILURE;
    }

    std::map<TW_UINT32, Application> m_Apps;
    TW_UINT32 m_iNextAppId = 1;
    // The status of callers that have not opened the manager.
    TW_UINT16 m_iOrphanCondition = TWCC_SUCCESS;
    CSourceTable m_Sources;
    bool m_bSaneReady = false;
    unsigned long m_iGenerations = 0;
    // Only the UI thread starts and joins it; until joined, m_Sources is its own.
    std::thread m_Listing;
};

} // namespace twain
