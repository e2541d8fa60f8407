#pragma once
// Where the program and the user's default bills folder are.

#include <string>

// The program file, read from /proc/self/exe; empty when it cannot be read.
std::string ProgramPath();
// The folder of the program file.
std::string ProgramFolder();
// The user's documents folder (the desktop's, else the home folder).
std::string DocumentsFolder();
// The default bills folder: the documents folder with "My Bills" appended.
std::string DefaultBillsFolder();
