#pragma once
// What the program and the interpreter's box process (tallyra-gs) say to each
// other over their socket: frames of one type byte, a 32-bit little-endian
// length and that many bytes. The program sends the run's setup (the library,
// the arguments, the files it may read), then one command at a time; the box
// answers each with the interpreter's output as it comes and a result.
//
// The box runs hostile input: the program reads its frames as untrusted data
// (ReadFrames refuses oversized and unknown frames).

#include <cstddef>
#include <string>
#include <vector>

namespace gsbox
{

enum FrameType : char
{
    // Program to box.
    kLibrary = 'L',  // path of the interpreter library to open
    kArgument = 'A', // one argument of the vector, in order
    kReadable = 'P', // a file the run may read
    kInit = 'I',     // make the instance and initialise it with the arguments
    kRun = 'S',      // run the PostScript text
    kExit = 'X',     // end the instance (output files are finished here) and the box
                 // Box to program.
    kStdout = 'O', // a chunk of the interpreter's standard output
    kStderr = 'E', // a chunk of its standard error
    kResult = 'R', // the command's result: "<instance made 0/1> <code>"
};

// The largest frame either side accepts.
inline constexpr std::size_t kMaxFrame = 1 << 20;

struct Frame
{
    char m_cType = 0;
    std::string m_strData;
};

// Sends one frame, whole (never raises SIGPIPE). FALSE when the peer is gone.
bool SendFrame(int fd, char cType, const std::string& strData);
// Reads one frame, blocking. FALSE at the end of the input or on a damaged frame.
bool ReceiveFrame(int fd, Frame& frame);
// Takes the complete frames off the front of buffer (bytes as they arrived).
// FALSE when the buffer starts with something that is not a frame.
bool TakeFrames(std::string& buffer, std::vector<Frame>& frames);

// The result frame's text, and back.
std::string FormatResult(bool bInstance, int iCode);
bool ParseResult(const std::string& strData, bool& bInstance, int& iCode);

} // namespace gsbox
