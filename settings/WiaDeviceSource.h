#pragma once
// The scanner settings page's WIA device: a WIA adapter made when the page
// first needs the device's name or its selection dialog.

#include "settings/ScannerSettingsPPG.h"

#include <memory>

std::unique_ptr<CWiaDeviceSource> MakeWiaDeviceSource();
