/*
 * Answers TWAIN calls for several applications, keeping for each the state that decides which
 * calls are allowed. Entry finds the caller by the Id it got on opening the manager, then hands
 * the call to the manager's own requests or to the source that application has open. Enabling
 * leads to a notice posted to a window; the application passes it back through MSG_PROCESSEVENT,
 * which starts the first sheet and reaches state 6. Transfers and MSG_ENDXFER then alternate until
 * nothing is pending and state 5 returns. Failures leave a condition code, which a status request
 * reads and clears.
 */
#include "platform/twain/DataSourceManager.h"

#include "platform/twain/SaneMapping.h"
#include "platform/twain/ScannerFaults.h"
#include "platform/twain/SelectSourceDlg.h"
#include "platform/twain/SourceUIDlg.h"

#include <cstring>
#include <system_error>
#include <wx/event.h>
#include <wx/window.h>

namespace twain
{

namespace
{

// The event type of the manager's notices. Each event carries the TWAIN
// message, the source it is for and the enabling it belongs to.
wxEventType NoticeEventType()
{
    // wxNewEventType gives a new value at each call, so it is kept: posting and recognising a
    // notice must use the same type.
    static const wxEventType type = wxNewEventType();
    return type;
}

} // namespace

CDataSourceManager& CDataSourceManager::Instance()
{
    static CDataSourceManager manager;
    return manager;
}

TW_UINT16 CDataSourceManager::Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG,
                                    TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    // This has to come before the source table or SANE is used, because the listing thread may
    // still be filling the one through the other.
    WaitForListing();
    if (!pOrigin)
        return TWRC_FAILURE;
    if (DG == DG_CONTROL && DAT == DAT_PARENT && MSG == MSG_OPENDSM)
        return OpenManager(pOrigin, pData);

    auto it = m_Apps.find(pOrigin->Id);
    if (it == m_Apps.end())
    {
        // A caller without an open manager has no record of its own, so its status comes from one
        // code shared by all such callers. This is how it learns why MSG_OPENDSM failed.
        if (DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET && pData)
        {
            *static_cast<TW_STATUS*>(pData) = TW_STATUS{m_iOrphanCondition, 0};
            m_iOrphanCondition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        // State 2: only MSG_OPENDSM is allowed.
        return Fail(m_iOrphanCondition, TWCC_SEQERROR);
    }
    Application& app = it->second;
    // Parent and identity calls belong to the manager whatever the destination. A status call is
    // told apart by it: without a destination it asks for the manager's condition, with one for
    // the source's.
    if (DAT == DAT_PARENT || DAT == DAT_IDENTITY || (DAT == DAT_STATUS && !pDest))
    {
        if (DG != DG_CONTROL)
            return Fail(app.m_iCondition, TWCC_BADPROTOCOL);
        return ManagerRequest(app, DAT, MSG, pData);
    }
    if (!pDest)
        return Fail(app.m_iCondition, TWCC_BADDEST);
    if (!app.m_pSource)
        return Fail(app.m_iCondition, TWCC_SEQERROR);
    // The destination must be the very source this application has open; another application's
    // source is refused here too.
    if (pDest->Id != app.m_pSource->m_Identity.Id)
        return Fail(app.m_iCondition, TWCC_BADDEST);
    return SourceRequest(app, DG, DAT, MSG, pData);
}

void CDataSourceManager::StartListing()
{
    // A thread that has finished stays joinable until it is joined, so this also refuses a second
    // listing before the first is collected. With an application open, SANE may be in use on this
    // thread.
    if (m_Listing.joinable() || !m_Apps.empty() || m_Sources.IsLoaded())
        return;
    bool bRemembered = false;
    CSourceTable::ReadDefaultSource(&bRemembered);
    if (bRemembered)
        return;
    try
    {
        // The thread makes its own pair of sane_init and sane_exit and leaves m_bSaneReady alone,
        // so the first MSG_OPENDSM initialises SANE again. If sane_init fails, the table stays
        // unloaded and EnsureSources tries later.
        m_Listing = std::thread(
            [this]
            {
                // As an acquisition would: the backends go again, the list stays.
                SANE_Int version = 0;
                if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
                    return;
                m_Sources.Refresh(false);
                sane_exit();
            });
    }
    catch (const std::system_error&)
    {
        // No thread: the list is taken when the first acquisition needs it.
    }
}

void CDataSourceManager::WaitForListing()
{
    // Joining makes the thread no longer joinable, so later calls return at once.
    if (m_Listing.joinable())
        m_Listing.join();
}

TW_UINT16 CDataSourceManager::OpenManager(TW_IDENTITY* pOrigin, TW_MEMREF pData)
{
    auto it = m_Apps.find(pOrigin->Id);
    if (it != m_Apps.end())
        return Fail(it->second.m_iCondition, TWCC_SEQERROR);
    auto* handle = static_cast<TW_HANDLE*>(pData);
    // The data points to a handle holding the application's window. It may not be null, because
    // notices go there when MSG_ENABLEDS names no other window.
    if (!handle || !*handle)
        return Fail(m_iOrphanCondition, TWCC_BADVALUE);
    if (!m_bSaneReady)
    {
        // The device list outlives SANE's initialisation: it is taken once per
        // session, not once per acquisition.
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return Fail(m_iOrphanCondition, TWCC_BUMMER);
        m_bSaneReady = true;
    }
    Application app;
    // The new Id is written into the caller's own identity, which it must pass with later calls.
    // Ids count up and are not reused after closing: the first application gets 1, and if it
    // closes and opens again it gets 2.
    pOrigin->Id = m_iNextAppId++;
    app.m_Identity = *pOrigin;
    app.m_pParent = static_cast<wxWindow*>(*handle);
    m_Apps.emplace(pOrigin->Id, std::move(app));
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSourceManager::ManagerRequest(Application& app, TW_UINT16 DAT, TW_UINT16 MSG,
                                             TW_MEMREF pData)
{
    switch (DAT)
    {
    case DAT_PARENT:
        if (MSG != MSG_CLOSEDSM)
            return Fail(app.m_iCondition, MSG == MSG_OPENDSM ? TWCC_SEQERROR : TWCC_BADPROTOCOL);
        // The source has to be closed first; closing the manager does not do it for the
        // application.
        if (app.m_pSource)
            return Fail(app.m_iCondition, TWCC_SEQERROR);
        // This destroys the record that app refers to, so nothing below may use app.
        m_Apps.erase(app.m_Identity.Id);
        // SANE is shared by the applications, so only the last one to close shuts it down.
        if (m_Apps.empty() && m_bSaneReady)
        {
            // The backends go; the list of their devices stays for the session.
            sane_exit();
            m_bSaneReady = false;
        }
        return TWRC_SUCCESS;
    case DAT_IDENTITY:
        return Identity(app, MSG, static_cast<TW_IDENTITY*>(pData));
    case DAT_STATUS:
        if (MSG != MSG_GET || !pData)
            return Fail(app.m_iCondition, MSG != MSG_GET ? TWCC_BADPROTOCOL : TWCC_BADVALUE);
        *static_cast<TW_STATUS*>(pData) = TW_STATUS{app.m_iCondition, 0};
        // Reading the condition clears it, so a second status request answers TWCC_SUCCESS.
        app.m_iCondition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    default:
        return Fail(app.m_iCondition, TWCC_BADPROTOCOL);
    }
}

void CDataSourceManager::EnsureSources()
{
    if (!m_Sources.IsLoaded())
        m_Sources.Refresh(false);
}

const SourceEntry* CDataSourceManager::DefaultSource()
{
    // A remembered source opens without any list: the
    // backends' device searches take seconds where opening takes
    // milliseconds.
    bool bComplete = false;
    SourceEntry remembered = CSourceTable::ReadDefaultSource(&bComplete);
    if (bComplete)
        return &m_Sources.Add(remembered);
    EnsureSources();
    return m_Sources.Default();
}

TW_UINT16 CDataSourceManager::Identity(Application& app, TW_UINT16 MSG, TW_IDENTITY* identity)
{
    if (!identity)
        return Fail(app.m_iCondition, TWCC_BADVALUE);
    // Cleared before each identity request, so reaching the end of the list leaves no error
    // behind.
    app.m_iCondition = TWCC_SUCCESS;
    switch (MSG)
    {
    case MSG_GETDEFAULT:
    {
        const SourceEntry* entry = DefaultSource();
        if (!entry)
            return Fail(app.m_iCondition, TWCC_NODS);
        m_Sources.FillIdentity(*entry, *identity);
        return TWRC_SUCCESS;
    }
    case MSG_GETFIRST:
        app.m_iNextSource = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        EnsureSources();
        // The position is kept per application. With two sources, MSG_GETFIRST gives entry 0 and
        // moves to 1, MSG_GETNEXT gives entry 1 and moves to 2, and the next call finds 2 >= 2 and
        // ends the list.
        if (app.m_iNextSource >= m_Sources.Entries().size())
            return TWRC_ENDOFLIST;
        m_Sources.FillIdentity(m_Sources.Entries()[app.m_iNextSource++], *identity);
        return TWRC_SUCCESS;
    case MSG_USERSELECT:
        return SelectSource(app.m_Identity.Id, identity);
    case MSG_OPENDS:
    {
        if (app.m_pSource)
            return Fail(app.m_iCondition, TWCC_MAXCONNECTIONS);
        const SourceEntry* entry =
            identity->ProductName[0] ? m_Sources.FindByIdentity(*identity) : DefaultSource();
        // A named source is first looked up among the entries already known. Only when that fails
        // and no list was taken is the slow device search worth making, followed by a second
        // lookup.
        if (!entry && identity->ProductName[0] && !m_Sources.IsLoaded())
        {
            EnsureSources();
            entry = m_Sources.FindByIdentity(*identity);
        }
        if (!entry)
            return Fail(app.m_iCondition, TWCC_NODS);
        // The source is held locally until it has opened. A failure therefore destroys it and
        // leaves the application without a source, free to try another.
        auto source = std::make_unique<CSaneSource>(*entry);
        SANE_Status status = source->Open();
        if (status != SANE_STATUS_GOOD)
        {
            // As the driver, the manager tells why the scanner cannot be used.
            TellScannerOpenFault(status, DisplayName(*entry));
            return Fail(app.m_iCondition, ConditionForStatus(status));
        }
        // The source in use is remembered, so that later sessions open it
        // without any list; the user's choice in Select Source replaces it.
        bool bRemembered = false;
        CSourceTable::ReadDefaultSource(&bRemembered);
        if (!bRemembered)
            CSourceTable::WriteDefaultSource(*entry);
        auto opened = std::make_unique<OpenedSource>();
        opened->m_pSource = std::move(source);
        m_Sources.FillIdentity(*entry, opened->m_Identity);
        *identity = opened->m_Identity;
        app.m_pSource = std::move(opened);
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        // An enabled source must be disabled first. The error goes to the source's condition when
        // there is one, otherwise to the application's, so the status request has to be addressed
        // accordingly.
        if (!app.m_pSource || app.m_pSource->m_iState != 4)
            return Fail(app.m_pSource ? app.m_pSource->m_iCondition : app.m_iCondition,
                        TWCC_SEQERROR);
        if (identity->Id != app.m_pSource->m_Identity.Id)
            return Fail(app.m_iCondition, TWCC_BADDEST);
        CloseSource(app);
        return TWRC_SUCCESS;
    default:
        return Fail(app.m_iCondition, TWCC_BADPROTOCOL);
    }
}

// Takes the application's Id rather than its record, since the record may be gone once the
// dialog's event loop has run. The Id can be looked up again; a reference could not be checked.
TW_UINT16 CDataSourceManager::SelectSource(TW_UINT32 appId, TW_IDENTITY* identity)
{
    EnsureSources();
    const SourceEntry* current =
        identity->ProductName[0] ? m_Sources.FindByIdentity(*identity) : nullptr;
    if (!current)
        current = DefaultSource();
    const std::string currentName = current ? current->m_strName : std::string();
    std::vector<SourceEntry> entries = m_Sources.Entries();
    int selected = -1;
    // When the current source is not in the list, selected stays -1 and no row is marked as
    // current.
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].m_strName == currentName)
            selected = static_cast<int>(i);
    }
    int row;
    {
        CSelectSourceDlg dialog(nullptr, entries, selected);
        // Network scanners only when the user asks: the search takes seconds.
        dialog.SetNetworkSearch(
            [this, &entries]()
            {
                // The local list is replaced together with the one handed to the dialog, because
                // the row it returns is used below as an index into entries. A list left from
                // before the search could give another scanner or run past the end.
                m_Sources.Refresh(true);
                entries = m_Sources.Entries();
                return entries;
            });
        row = dialog.Run();
    }
    // The dialog's event loop may have let the application close the manager.
    if (m_Apps.find(appId) == m_Apps.end())
        return TWRC_FAILURE;
    if (row < 0)
        return TWRC_CANCEL;
    m_Sources.FillIdentity(entries[static_cast<std::size_t>(row)], *identity);
    // The choice is the manager's default from now on.
    CSourceTable::WriteDefaultSource(entries[static_cast<std::size_t>(row)]);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSourceManager::SourceRequest(Application& app, TW_UINT32 DG, TW_UINT16 DAT,
                                            TW_UINT16 MSG, TW_MEMREF pData)
{
    OpenedSource& s = *app.m_pSource;
    CSaneSource& source = *s.m_pSource;
    auto inState = [&](int low, int high) { return s.m_iState >= low && s.m_iState <= high; };
    auto sequenceError = [&]() { return Fail(s.m_iCondition, TWCC_SEQERROR); };
    auto answer = [&](TW_UINT16 rc)
    {
        // The source's condition is copied on success as well, so an earlier error does not
        // linger. TakeFault comes after the call it reports on, and its message does not change
        // the return code.
        s.m_iCondition = source.Condition();
        // A device failure is shown as the scanner's own dialog would show it.
        if (std::optional<SANE_Status> fault = source.TakeFault())
            TellScannerFault(*fault, DisplayName(source.Entry()), source.FeederInUse());
        return rc;
    };
    bool isGet = MSG == MSG_GET || MSG == MSG_GETCURRENT || MSG == MSG_GETDEFAULT;

    if (DG == DG_CONTROL)
    {
        switch (DAT)
        {
        case DAT_STATUS:
            if (MSG != MSG_GET || !pData)
                return Fail(s.m_iCondition, TWCC_BADPROTOCOL);
            *static_cast<TW_STATUS*>(pData) = TW_STATUS{s.m_iCondition, 0};
            s.m_iCondition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        case DAT_CAPABILITY:
            // Settings may change only before enabling, in state 4; asking for them is allowed up
            // to state 7.
            if ((MSG == MSG_SET || MSG == MSG_RESET) ? !inState(4, 4) : !inState(4, 7))
                return sequenceError();
            return answer(source.Capability(MSG, static_cast<TW_CAPABILITY*>(pData)));
        case DAT_CUSTOMDSDATA:
            if (!inState(4, 4))
                return sequenceError();
            return answer(source.CustomData(MSG, static_cast<TW_CUSTOMDSDATA*>(pData)));
        case DAT_USERINTERFACE:
            if (MSG == MSG_ENABLEDS)
            {
                if (!inState(4, 4))
                    return sequenceError();
                auto* ui = static_cast<TW_USERINTERFACE*>(pData);
                if (!ui)
                    return Fail(s.m_iCondition, TWCC_BADVALUE);
                // The window is chosen in order: the one named in this call, the one kept from an
                // earlier enabling, then the one given when the manager was opened.
                if (!s.m_pNotify)
                    s.m_pNotify = app.m_pParent;
                if (ui->hParent)
                    s.m_pNotify = static_cast<wxWindow*>(ui->hParent);
                return Enable(s, ui);
            }
            if (MSG == MSG_DISABLEDS)
            {
                if (!inState(5, 5))
                    return sequenceError();
                Disable(s);
                s.m_iCondition = TWCC_SUCCESS;
                return TWRC_SUCCESS;
            }
            break;
        case DAT_EVENT:
            if (MSG != MSG_PROCESSEVENT)
                break;
            if (!inState(5, 7))
                return sequenceError();
            return ProcessEvent(s, static_cast<TW_EVENT*>(pData));
        case DAT_SETUPMEMXFER:
            if (MSG != MSG_GET)
                break;
            if (!inState(4, 6))
                return sequenceError();
            return answer(source.SetupMemXfer(static_cast<TW_SETUPMEMXFER*>(pData)));
        case DAT_PENDINGXFERS:
        {
            auto* pending = static_cast<TW_PENDINGXFERS*>(pData);
            if (MSG == MSG_ENDXFER || MSG == MSG_RESET)
            {
                // Ending a transfer is valid with one ready or running, but dropping all the
                // pending ones only between transfers, in state 6. From state 7 the application
                // sends MSG_ENDXFER first.
                if (MSG == MSG_ENDXFER ? !inState(6, 7) : !inState(6, 6))
                    return sequenceError();
                TW_PENDINGXFERS local{};
                if (!pending)
                    pending = &local;
                TW_UINT16 rc =
                    MSG == MSG_ENDXFER ? source.EndXfer(pending) : source.ResetXfers(pending);
                // The count filled in by the source decides the state: any value but 0 means
                // another sheet is ready (6), and 0 returns to enabled (5), where the source's own
                // window becomes usable again.
                s.m_iState = pending->Count ? 6 : 5;
                if (s.m_iState == 5 && s.m_pUI)
                    s.m_pUI->SetBusy(false);
                return answer(rc);
            }
            if (MSG == MSG_GET)
            {
                if (!inState(4, 7) || !pending)
                    return pending ? sequenceError() : Fail(s.m_iCondition, TWCC_BADVALUE);
                // The count here only tells whether anything is pending: it is 1 in states 6 and 7
                // and 0 below, not the number of sheets left.
                pending->Count = s.m_iState >= 6 ? 1 : 0;
                pending->Reserved = 0;
                s.m_iCondition = TWCC_SUCCESS;
                return TWRC_SUCCESS;
            }
            break;
        }
        default:
            break;
        }
        return Fail(s.m_iCondition, TWCC_BADPROTOCOL);
    }

    if (DG == DG_IMAGE)
    {
        switch (DAT)
        {
        case DAT_IMAGEINFO:
            if (MSG != MSG_GET)
                break;
            if (!inState(6, 7))
                return sequenceError();
            return answer(source.ImageInfo(static_cast<TW_IMAGEINFO*>(pData)));
        case DAT_IMAGELAYOUT:
            // As with capabilities, reading is allowed in more states than changing: the layout
            // can be set only in state 4.
            if (isGet ? !inState(4, 6) : !inState(4, 4))
                return sequenceError();
            return answer(source.ImageLayout(MSG, static_cast<TW_IMAGELAYOUT*>(pData)));
        case DAT_IMAGEMEMXFER:
        {
            if (MSG != MSG_GET)
                break;
            if (!inState(6, 7))
                return sequenceError();
            TW_UINT16 rc = source.MemXfer(static_cast<TW_IMAGEMEMXFER*>(pData));
            // A call the source refuses as out of sequence leaves the state alone. Any other
            // result, even a failed read, counts as a transfer begun, so the application has to
            // finish it with MSG_ENDXFER.
            if (rc != TWRC_FAILURE || source.Condition() != TWCC_SEQERROR)
                s.m_iState = 7;
            return answer(rc);
        }
        default:
            break;
        }
    }
    // Native and file transfers, palettes and the rest are not offered.
    return Fail(s.m_iCondition, TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSourceManager::Enable(OpenedSource& s, TW_USERINTERFACE* ui)
{
    if (!s.m_pNotify)
        return Fail(s.m_iCondition, TWCC_BADVALUE);
    // The caller has checked for state 4. State and generation are set before any notice can be
    // posted, because PostNotice stamps the current generation on the event.
    s.m_iState = 5;
    s.m_iGeneration = ++m_iGenerations;
    s.m_iCondition = TWCC_SUCCESS;
    s.m_pSource->BeginTransfers();
    if (ui->ShowUI)
    {
        // The callbacks keep a reference to s, which stays at one address while the source is open
        // because it is held by pointer. In this mode no transfer notice is posted here; it comes
        // when the window calls back.
        s.m_pUI = new CSourceUIDlg(
            nullptr, wxString::FromUTF8(s.m_pSource->Entry().m_strName),
            [this, &s]() { PostNotice(s, MSG_XFERREADY); },
            [this, &s]() { PostNotice(s, MSG_CLOSEDSREQ); });
        s.m_pUI->Show();
    }
    else
    {
        // Posted, so that MSG_ENABLEDS returns before the transfer begins.
        PostNotice(s, MSG_XFERREADY);
    }
    return TWRC_SUCCESS;
}

void CDataSourceManager::Disable(OpenedSource& s)
{
    if (s.m_pUI)
    {
        // The window is detached before it is destroyed, and the pointer is cleared because other
        // code tests it to learn whether there is a window.
        s.m_pUI->Detach();
        s.m_pUI->Destroy();
        s.m_pUI = nullptr;
    }
    // Notices still queued for this enabling are dropped when they arrive.
    s.m_iGeneration = ++m_iGenerations;
    // If the enabling had generation 5, it is now 6, and a notice stamped 5 no longer matches in
    // ProcessEvent.
    s.m_iState = 4;
}

void CDataSourceManager::PostNotice(OpenedSource& s, TW_UINT16 message)
{
    if (!s.m_pNotify)
        return;
    // wxQueueEvent takes ownership of the event, so it is not deleted here.
    auto* event = new wxCommandEvent(NoticeEventType());
    event->SetInt(message);
    event->SetExtraLong(static_cast<long>(s.m_iGeneration));
    // The address only identifies the source; ProcessEvent compares it and does not follow it.
    event->SetClientData(&s);
    wxQueueEvent(s.m_pNotify, event);
}

TW_UINT16 CDataSourceManager::ProcessEvent(OpenedSource& s, TW_EVENT* event)
{
    if (!event)
        return Fail(s.m_iCondition, TWCC_BADVALUE);
    s.m_iCondition = TWCC_SUCCESS;
    event->TWMessage = MSG_NULL;
    auto* message = static_cast<TW_WINMSG*>(event->pEvent);
    auto* e = message ? static_cast<wxEvent*>(message->pEvent) : nullptr;
    // Events that are not ours are answered with TWRC_NOTDSEVENT, which tells the application to
    // handle them itself.
    if (!e || e->GetEventType() != NoticeEventType())
        return TWRC_NOTDSEVENT;
    auto* notice = static_cast<wxCommandEvent*>(e);
    if (notice->GetClientData() != &s)
        return TWRC_NOTDSEVENT;
    // A notice of an earlier enabling is consumed and does nothing.
    if (static_cast<unsigned long>(notice->GetExtraLong()) != s.m_iGeneration)
        return TWRC_DSEVENT;
    TW_UINT16 what = static_cast<TW_UINT16>(notice->GetInt());
    if (what != MSG_XFERREADY)
    {
        event->TWMessage = what;
        return TWRC_DSEVENT;
    }
    // A second transfer notice that arrives once a sheet is already under way is consumed without
    // starting another.
    if (s.m_iState != 5)
        return TWRC_DSEVENT;
    // Scanning starts here and not when the notice is posted, so the application hears of a ready
    // transfer only after the device has accepted the first sheet.
    SANE_Status status = s.m_pSource->StartFirstSheet();
    if (status == SANE_STATUS_GOOD)
    {
        s.m_iState = 6;
        if (s.m_pUI)
            s.m_pUI->SetBusy(true);
        event->TWMessage = MSG_XFERREADY;
        return TWRC_DSEVENT;
    }
    // The event was still ours, so the return code below stays TWRC_DSEVENT; the reason is left in
    // the condition for a status request. The state remains 5, from which the source can be
    // disabled or, with its window, tried again.
    s.m_iCondition =
        status == SANE_STATUS_NO_DOCS ? TWCC_OPERATIONERROR : ConditionForStatus(status);
    TellScannerFault(status, DisplayName(s.m_pSource->Entry()), s.m_pSource->FeederInUse());
    if (s.m_pUI)
    {
        // With its own window the source stays up and says why nothing came.
        s.m_pUI->ShowStatus(status == SANE_STATUS_NO_DOCS
                                ? _("The document feeder is empty.")
                                : wxString::Format(_("The scan failed: %s"),
                                                   wxString::FromUTF8(sane_strstatus(status))));
        return TWRC_DSEVENT;
    }
    // Without a window the user has no way to retry, so the application is asked to disable the
    // source.
    event->TWMessage = MSG_CLOSEDSREQ;
    return TWRC_DSEVENT;
}

wxString CDataSourceManager::DisplayName(const SourceEntry& entry)
{
    return ScannerDisplayName(entry.m_strName, entry.m_strVendor, entry.m_strModel);
}

void CDataSourceManager::CloseSource(Application& app)
{
    if (!app.m_pSource)
        return;
    if (app.m_pSource->m_pUI)
        Disable(*app.m_pSource);
    // The scan is stopped before the source object is destroyed.
    app.m_pSource->m_pSource->StopScan();
    app.m_pSource.reset();
}

} // namespace twain
