#pragma once
// What the tests ask of a PDF through libqpdf. The header names none of the
// library's types: its headers compile as C++17 only under clang (see the top
// CMakeLists.txt), and the tests that use these are C++20.

#include <string>
#include <vector>

// The PDF encrypted into out: it opens only with the password "secret"
// (bUserPassword), or it opens without one but may not be changed.
void EncryptPdf(const std::string& pdf, const std::string& out, bool bUserPassword);

// The raw data of every page's image, in page order; the size and a hash of
// each, so that a failure prints little.
std::vector<std::string> PdfImageStreams(const std::string& pdf);
