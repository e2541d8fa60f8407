#pragma once
// The repository database: Tallyra.mdb in the bills folder, an SQLite file
// with the tables Repository and DocumentList, created at start-up when missing
// and never touched again.

#include <string>

std::string GetRepositoryPath(const std::string& billsFolder);
bool RepositoryExists(const std::string& billsFolder);
// Creates the file and its schema in one transaction; on any failure removes
// what it created and returns FALSE.
bool CreateRepository(const std::string& billsFolder);
// CreateRepository when the bills folder exists and holds no repository yet.
void EnsureRepository(const std::string& billsFolder);
