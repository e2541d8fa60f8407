#pragma once
// The start-up list of local scanners. A new profile's first scan must list
// the local devices, and with many backends installed that takes SANE longer
// than opening the scanner; listing them while the user is still looking at
// the window makes that first scan as quick as a later one.

// Lists the local devices of the layer in use (TWAIN or WIA) on a thread of
// its own, when that layer remembers no scanner; returns at once. The
// program calls it once its main window is up. Whatever uses SANE next waits
// for the list first.
void StartScannerListing();
