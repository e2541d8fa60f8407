/*
 * Wraps six SANE entry points to count calls and to inject failures, empty feeders, delays and
 * hooks. A CSaneProbe object switches this on and sets it up through one process-wide state, which
 * the wrappers consult under its mutex before or after calling the real function. A start numbers
 * the sheet and remembers its handle; the next read on that handle picks both up. The mutex is
 * released around the real calls, the sleeps and the hook, so that threads can overlap as they
 * would without the probe.
 */
#include "tests/support/SaneProbe.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sane/sane.h>
#include <thread>

namespace
{

// Everything here is guarded by m_Lock. Starts are numbered from 1, so a 0 in m_iFailAt,
// m_iEmptyFrom or m_iSlowSheet means that feature is off.
struct ProbeState
{
    std::mutex m_Lock;
    bool m_bActive = false;
    CSaneProbe::Counts m_Counts;
    int m_iFailAt = 0;
    std::string m_strFailStatus;
    int m_iEmptyFrom = 0;
    std::function<void(int)> m_OnSheetRead;
    // The handle whose sheet has not been read yet, and that sheet's number.
    SANE_Handle m_hUnread = nullptr;
    int m_iUnreadSheet = 0;
    int m_iSlowSheet = 0;
    std::chrono::milliseconds m_SlowRead{0};
    // The handle that started the slow sheet, while that sheet is read.
    SANE_Handle m_hSlow = nullptr;
    std::chrono::milliseconds m_SlowList{0};
    // The thread taking a device list, while it takes it.
    int m_iListsRunning = 0;
    std::thread::id m_Lister;
};

// Built on first use, so a wrapper called early, before this file's globals would be ready, still
// finds a valid state.
ProbeState& State()
{
    static ProbeState state;
    return state;
}

template <typename Fn> Fn Real(const char* name)
{
    // RTLD_NEXT skips this executable's own definition and finds the next one in lookup order. A
    // plain lookup would return the wrapper, which would then call itself for ever.
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// Counts a call that another thread's device list overlaps; the lock is held.
void NoteCall(ProbeState& s)
{
    // Calls by the listing thread itself do not count. If thread A is taking a list and thread B
    // calls sane_open, the count goes up by one.
    if (s.m_bActive && s.m_iListsRunning > 0 && s.m_Lister != std::this_thread::get_id())
        ++s.m_Counts.m_iCallsDuringList;
}

// For callers that do not hold the lock. The mutex is not recursive, so code already holding it
// must use the overload that takes the state.
void NoteCall()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    NoteCall(s);
}

int FindOption(SANE_Handle h, const char* name)
{
    // Option 0 holds the number of options, itself included, so the search runs from 1 to count -
    // 1.
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i)
    {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
    return -1;
}

// Runs with the probe's lock held, so it may call only SANE functions that are not wrapped here.
// Any failure along the way counts as not a feeder.
bool FeederSelected(SANE_Handle h)
{
    int index = FindOption(h, "source");
    if (index < 0)
        return false;
    char value[256] = {};
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, index);
    // The backend writes up to d->size bytes, so a longer option would overrun the buffer.
    if (!d || d->type != SANE_TYPE_STRING || d->size > SANE_Int(sizeof value))
        return false;
    if (sane_control_option(h, index, SANE_ACTION_GET_VALUE, value, nullptr) != SANE_STATUS_GOOD)
        return false;
    return std::strstr(value, "Feeder") || std::strstr(value, "ADF");
}

void SetReadStatus(SANE_Handle h, const std::string& status)
{
    int index = FindOption(h, "read-return-value");
    if (index < 0)
        return;
    // The call takes a writable pointer and a backend may change the value, hence a copy.
    std::string value = status;
    sane_control_option(h, index, SANE_ACTION_SET_VALUE, value.data(), nullptr);
}

} // namespace

// The list counter and its thread are left alone, because a list begun earlier may still be
// running and will decrement the counter when it ends.
CSaneProbe::CSaneProbe()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_bActive = true;
    s.m_Counts = Counts();
    s.m_iFailAt = 0;
    s.m_strFailStatus.clear();
    s.m_iEmptyFrom = 0;
    s.m_OnSheetRead = nullptr;
    s.m_hUnread = nullptr;
    s.m_iSlowSheet = 0;
    s.m_hSlow = nullptr;
    s.m_SlowList = std::chrono::milliseconds(0);
}

CSaneProbe::~CSaneProbe()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_bActive = false;
    // Drops the hook together with whatever it captured from the test.
    s.m_OnSheetRead = nullptr;
}

CSaneProbe::Counts CSaneProbe::Get() const
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    return s.m_Counts;
}

void CSaneProbe::FailAt(int iSheet, const std::string& strStatus)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_iFailAt = iSheet;
    s.m_strFailStatus = strStatus;
}

void CSaneProbe::EmptyFrom(int iSheet)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_iEmptyFrom = iSheet;
}

void CSaneProbe::OnSheetRead(std::function<void(int iSheet)> hook)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_OnSheetRead = std::move(hook);
}

void CSaneProbe::SlowReadsOf(int iSheet, std::chrono::milliseconds delay)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_iSlowSheet = iSheet;
    s.m_SlowRead = delay;
}

void CSaneProbe::SlowLists(std::chrono::milliseconds delay)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_SlowList = delay;
}

// C linkage keeps the plain symbol name, without which other libraries' calls would not bind to
// this wrapper.
extern "C" SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize)
{
    using Fn = SANE_Status (*)(SANE_Int*, SANE_Auth_Callback);
    static const Fn real = Real<Fn>("sane_init");
    NoteCall();
    return real(version, authorize);
}

extern "C" void sane_exit()
{
    using Fn = void (*)();
    static const Fn real = Real<Fn>("sane_exit");
    NoteCall();
    real();
}

extern "C" SANE_Status sane_open(SANE_String_Const name, SANE_Handle* h)
{
    using Fn = SANE_Status (*)(SANE_String_Const, SANE_Handle*);
    static const Fn real = Real<Fn>("sane_open");
    NoteCall();
    return real(name, h);
}

extern "C" SANE_Status sane_start(SANE_Handle h)
{
    using Fn = SANE_Status (*)(SANE_Handle);
    static const Fn real = Real<Fn>("sane_start");
    ProbeState& s = State();
    int sheet = 0;
    bool feeder = false;
    {
        std::lock_guard<std::mutex> lock(s.m_Lock);
        NoteCall(s);
        if (s.m_bActive)
        {
            // Counted before the outcome is known. With EmptyFrom(3) and the feeder selected, the
            // third start returns early, leaving m_iStarts at 3 and m_iFeederSheets at 2.
            sheet = ++s.m_Counts.m_iStarts;
            feeder = FeederSelected(h);
            if (s.m_iEmptyFrom > 0 && sheet >= s.m_iEmptyFrom && feeder)
                return SANE_STATUS_NO_DOCS;
            // The option keeps its value between starts, so the others must set it back. FailAt(2)
            // gives "Default", the status, then "Default" again.
            if (s.m_iFailAt > 0)
                SetReadStatus(h, sheet == s.m_iFailAt ? s.m_strFailStatus : "Default");
        }
    }
    SANE_Status status = real(h);
    std::lock_guard<std::mutex> lock(s.m_Lock);
    // A sheet of 0 means no probe was active when this start began, so one created meanwhile does
    // not count it.
    if (s.m_bActive && sheet > 0 && status == SANE_STATUS_GOOD)
    {
        ++(feeder ? s.m_Counts.m_iFeederSheets : s.m_Counts.m_iFlatbedScans);
        s.m_hUnread = h;
        s.m_iUnreadSheet = sheet;
    }
    // Any new start on the handle ends the slow sheet; the next check marks the handle again only
    // if this start is the slow one.
    if (s.m_hSlow == h)
        s.m_hSlow = nullptr;
    if (s.m_bActive && sheet > 0 && sheet == s.m_iSlowSheet && status == SANE_STATUS_GOOD)
        s.m_hSlow = h;
    return status;
}

extern "C" SANE_Status sane_read(SANE_Handle h, SANE_Byte* data, SANE_Int max, SANE_Int* length)
{
    using Fn = SANE_Status (*)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    static const Fn real = Real<Fn>("sane_read");
    std::function<void(int)> hook;
    int sheet = 0;
    std::chrono::milliseconds delay{0};
    {
        ProbeState& s = State();
        std::lock_guard<std::mutex> lock(s.m_Lock);
        if (s.m_bActive && s.m_hSlow == h)
            delay = s.m_SlowRead;
        if (s.m_bActive && s.m_hUnread == h)
        {
            // Cleared before the hook runs, so later reads of the same sheet do not call it again.
            s.m_hUnread = nullptr;
            sheet = s.m_iUnreadSheet;
            hook = s.m_OnSheetRead;
        }
    }
    // Called on a copy and without the lock, so the hook may itself use the probe, for example
    // Get().
    if (hook)
        hook(sheet);
    std::this_thread::sleep_for(delay);
    // A slow scanner also gives little at a time, whatever the reader asks for.
    if (delay.count() > 0)
        max = std::min<SANE_Int>(max, 128);
    return real(h, data, max, length);
}

extern "C" SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly)
{
    using Fn = SANE_Status (*)(const SANE_Device***, SANE_Bool);
    static const Fn real = Real<Fn>("sane_get_devices");
    ProbeState& s = State();
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard<std::mutex> lock(s.m_Lock);
        // Comes before the counter is raised, so this list is checked only against one already
        // running.
        NoteCall(s);
        if (s.m_bActive)
        {
            ++(localOnly ? s.m_Counts.m_iLocalLists : s.m_Counts.m_iNetworkLists);
            delay = s.m_SlowList;
        }
        // Raised even with no probe active, so that the decrement below always matches and a probe
        // created during a list still notices it.
        ++s.m_iListsRunning;
        s.m_Lister = std::this_thread::get_id();
    }
    // Sleeping after the list is marked as running widens the window in which another thread's
    // call is counted as an overlap.
    std::this_thread::sleep_for(delay);
    SANE_Status status = real(list, localOnly);
    std::lock_guard<std::mutex> lock(s.m_Lock);
    --s.m_iListsRunning;
    return status;
}
