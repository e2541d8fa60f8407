#pragma once
// A seam below SANE's interface, for tests that run the program's layers
// against SANE's test backend: the test executable exports its own sane_start,
// sane_read, sane_get_devices, sane_init, sane_exit and sane_open, which come
// before libsane's in every library's lookup (our TWAIN manager library
// included) and pass each call on. They count the sheets the backend starts,
// the device lists taken and the calls that overlap a list, and make the
// backend fail at a chosen sheet through its own read-return-value option. Calls may come from any
// thread (the WIA layer reads on its own).

#include <chrono>
#include <functional>
#include <string>

class CSaneProbe
{
  public:
    struct Counts
    {
        int m_iStarts = 0;       // every sane_start, fed or not
        int m_iFeederSheets = 0; // sheets the feeder started (fed)
        int m_iFlatbedScans = 0;
        int m_iLocalLists = 0;   // sane_get_devices for local devices only
        int m_iNetworkLists = 0; // sane_get_devices that also searched the network
        // sane_init, sane_exit, sane_open, sane_start or sane_get_devices on
        // one thread while another takes a device list (SANE allows one
        // caller at a time)
        int m_iCallsDuringList = 0;
    };

    // Counts from zero; one probe at a time.
    CSaneProbe();
    ~CSaneProbe();
    CSaneProbe(const CSaneProbe&) = delete;
    CSaneProbe& operator=(const CSaneProbe&) = delete;

    Counts Get() const;

    // The iSheet-th start (1-based, counting every sane_start) reads with this
    // status ("SANE_STATUS_JAMMED", ...); the others as the backend does.
    void FailAt(int iSheet, const std::string& strStatus);
    // From the iSheet-th start on, the feeder is empty: sane_start answers
    // SANE_STATUS_NO_DOCS.
    void EmptyFrom(int iSheet);
    // Called at the first read of every started sheet, on the reading thread.
    void OnSheetRead(std::function<void(int iSheet)> hook);
    // Every read of the iSheet-th start first waits this long and gives at most
    // 128 bytes (a slow scanner).
    void SlowReadsOf(int iSheet, std::chrono::milliseconds delay);
    // Every device list first waits this long (many backends, or slow ones).
    void SlowLists(std::chrono::milliseconds delay);
};
