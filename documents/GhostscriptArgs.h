#pragma once
// The argument set of one Ghostscript run. BuildArgv gives, in this order:
// "notused", "-dSAFER", the text and graphic alpha bits, the resolution
// (unless -1), "-dNOPAUSE" and "-dBATCH" (flag bits 0 and 1), the device with
// its one device option (unless -1), the display handle (unless 0), the
// output file (unless empty), then the extra arguments in the order added.
// Read access is granted to exactly the files given to AddReadablePath.

#include <string>
#include <vector>

enum GhostscriptDevice
{
    gsDeviceNone = -1,
    gsDeviceDisplay = 0,
    gsDevicePng16m = 1,
    gsDevicePng256 = 2,
    gsDevicePng16 = 3,
    gsDevicePngMono = 4,
    gsDeviceJpeg = 5,
    gsDeviceJpegGray = 6,
    gsDeviceTiff24nc = 7,
    gsDeviceTiff12nc = 8,
    gsDeviceTiffCrle = 9,
    gsDeviceTiffG3 = 10,
    gsDeviceTiffG32d = 11,
    gsDeviceTiffG4 = 12,
    gsDeviceTiffLzw = 13,
    gsDeviceTiffPack = 14,
    gsDeviceFaxG3 = 15,
    gsDeviceFaxG32d = 16,
    gsDeviceFaxG4 = 17,
    gsDeviceBmpMono = 18,
    gsDeviceBmpGray = 19,
    gsDeviceBmpSep1 = 20,
    gsDeviceBmpSep8 = 21,
    gsDeviceBmp16 = 22,
    gsDeviceBmp256 = 23,
    gsDeviceBmp16m = 24,
    gsDeviceBmp32b = 25,
    gsDevicePcxMono = 26,
    gsDevicePcxGray = 27,
    gsDevicePcx16 = 28,
    gsDevicePcx256 = 29,
    gsDevicePcx24b = 30,
    gsDevicePcxCmyk = 31,
    gsDevicePdfWrite = 32,
    gsDevicePsWrite = 33,
    gsDeviceEpsWrite = 34,
    gsDevicePxlMono = 35,
    gsDevicePxlColor = 36,
    gsDeviceBbox = 37,
    gsDeviceBit = 38,
    gsDeviceBitRgb = 39,
    gsDeviceBitCmyk = 40,
    gsDeviceMsWinPr2 = 41,
};

// The device's name; "unknown" for any other code. The PostScript writers
// are the ones current interpreters have (ps2write, eps2write).
const char* GetGhostscriptDeviceName(int device);

// Called on the main thread, again and again, while a run works; returns
// non-zero to go on.
using GsPollFunc = int (*)();

class CGhostscriptArgs
{
  public:
    // Also removes both output listeners (see Ghostscript.h).
    CGhostscriptArgs();
    virtual ~CGhostscriptArgs();

    // A '%' in the path is doubled: the interpreter reads it as a page-number format.
    void SetOutputFile(const std::string& strPath);
    void AddArg(const std::string& strArg); // an empty text is ignored
    // A file the run may read (it may read nothing else outside its own resources).
    void AddReadablePath(const std::string& strPath);

    int GetArgCount();
    // Null-terminated; owned by the set and valid until the next call.
    char** BuildArgv();
    // The arguments of the last BuildArgv, for the log and tests.
    const std::vector<std::string>& Args() const { return m_args; }

    std::vector<std::string> m_extraArgs;
    int m_nJpegQuality = 75;
    int m_nGraphicAlphaBits = 4;
    int m_nTextAlphaBits = 4;
    int m_nResolution = 72; // -1: no resolution argument
    int m_nDisplayFormat = 0;
    int m_device = gsDevicePng16m; // -1: no device argument
    std::string m_strOutputFile;
    int m_nFlags = 7; // bit 0: -dNOPAUSE, bit 1: -dBATCH
    GsPollFunc m_pfnPoll = nullptr;
    long m_nDisplayHandle = 0;
    std::vector<std::string> m_readablePaths;

  private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};
