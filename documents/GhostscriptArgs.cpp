/*
 * Turns the settings of one Ghostscript run into the argument vector its interpreter starts with.
 * Setters collect the output file, extra arguments and readable paths; BuildArgv then writes the
 * whole vector anew from the current settings. Readable paths stay out of the vector, as
 * CGhostscript hands them to the box separately.
 */
#include "documents/GhostscriptArgs.h"

#include "documents/Ghostscript.h"

namespace
{

// Indexed by device number, so the order must match the gsDevice constants: 7 to 14 are the TIFF
// devices that BuildArgv tests as one range.
const char* const kDeviceNames[] = {
    "display",  "png16m",   "png256",   "png16",   "pngmono",  "jpeg",     "jpeggray",
    "tiff24nc", "tiff12nc", "tiffcrle", "tiffg3",  "tiffg32d", "tiffg4",   "tifflzw",
    "tiffpack", "faxg3",    "faxg32d",  "faxg4",   "bmpmono",  "bmpgray",  "bmpsep1",
    "bmpsep8",  "bmp16",    "bmp256",   "bmp16m",  "bmp32b",   "pcxmono",  "pcxgray",
    "pcx16",    "pcx256",   "pcx24b",   "pcxcmyk", "pdfwrite", "ps2write", "eps2write",
    "pxlmono",  "pxlcolor", "bbox",     "bit",     "bitrgb",   "bitcmyk",  "mswinpr2",
};

} // namespace

const char* GetGhostscriptDeviceName(int device)
{
    if (device < 0 || device >= int(sizeof kDeviceNames / sizeof kDeviceNames[0]))
        return "unknown";
    return kDeviceNames[device];
}

CGhostscriptArgs::CGhostscriptArgs()
{
    // The listeners are process-wide, so a client must set its own after constructing the argument
    // set.
    SetGsStdoutListener(nullptr);
    SetGsStderrListener(nullptr);
}

CGhostscriptArgs::~CGhostscriptArgs() = default;

void CGhostscriptArgs::SetOutputFile(const std::string& strPath)
{
    // Ghostscript reads % in an output name as a page number format, so a literal one is doubled:
    // "50%.pdf" becomes "50%%.pdf".
    m_strOutputFile.clear();
    for (char c : strPath)
    {
        m_strOutputFile += c;
        if (c == '%')
            m_strOutputFile += '%';
    }
}

void CGhostscriptArgs::AddArg(const std::string& strArg)
{
    if (!strArg.empty())
        m_extraArgs.push_back(strArg);
}

void CGhostscriptArgs::AddReadablePath(const std::string& strPath)
{
    if (!strPath.empty())
        m_readablePaths.push_back(strPath);
}

int CGhostscriptArgs::GetArgCount()
{
    // Rebuilding invalidates pointers from an earlier BuildArgv; the count leaves out the closing
    // null.
    BuildArgv();
    return int(m_args.size());
}

char** CGhostscriptArgs::BuildArgv()
{
    m_args.clear();
    // The interpreter skips the first argument as the program name.
    m_args.push_back("notused");
    // Files are reached only where the run was granted access; no -I, so the
    // interpreter uses its own installed resources only.
    m_args.push_back("-dSAFER");
    m_args.push_back("-dTextAlphaBits=" + std::to_string(m_nTextAlphaBits));
    m_args.push_back("-dGraphicsAlphaBits=" + std::to_string(m_nGraphicAlphaBits));
    if (m_nResolution != -1)
        m_args.push_back("-r" + std::to_string(m_nResolution));
    if (m_nFlags & 1)
        m_args.push_back("-dNOPAUSE");
    if (m_nFlags & 2)
        m_args.push_back("-dBATCH");
    if (m_device != -1)
    {
        m_args.push_back(std::string("-sDEVICE=") + GetGhostscriptDeviceName(m_device));
        if (m_device == gsDeviceDisplay && m_nDisplayFormat != 0)
            m_args.push_back("-dDisplayFormat=" + std::to_string(m_nDisplayFormat));
        else if (m_device == gsDeviceJpeg)
            m_args.push_back("-dJPEGQ=" + std::to_string(m_nJpegQuality));
        else if (m_device >= gsDeviceTiff24nc && m_device <= gsDeviceTiffPack)
            m_args.push_back("-dMaxStripSize=8192");
    }
    if (m_nDisplayHandle != 0)
        m_args.push_back("-dDisplayHandle=" + std::to_string(m_nDisplayHandle));
    if (!m_strOutputFile.empty())
        m_args.push_back("-sOutputFile=" + m_strOutputFile);
    // Extra arguments come last because files named there run when reached, with the options
    // before them already in force.
    for (const std::string& arg : m_extraArgs)
        m_args.push_back(arg);
    m_argv.clear();
    // Pointers are taken only once m_args is complete, since its growth could move the strings.
    for (std::string& arg : m_args)
        m_argv.push_back(arg.data());
    m_argv.push_back(nullptr);
    return m_argv.data();
}
