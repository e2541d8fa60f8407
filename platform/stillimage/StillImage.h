#pragma once
// Launch registrations for scanner buttons and the desktop's menu: each one a
// desktop entry ("<id>.desktop", the id made from the application's name) in
// the user's applications folder ($XDG_DATA_HOME/applications), which desktop
// menus and scanner-button daemons read, with the program's icon beside it
// ($XDG_DATA_HOME/icons/<id>.png).

#include <string>

class CStillImage
{
  public:
    // Registrations live in the given data folder (default: $XDG_DATA_HOME,
    // else ~/.local/share).
    explicit CStillImage(std::string strDataFolder = DefaultDataFolder());

    // The entry starts strProgram (a full path, without arguments); iconPng
    // is the icon's PNG file (none when empty). FALSE when it cannot be written.
    bool RegisterLaunchApplication(const std::string& name, const std::string& strProgram,
                                   const std::string& iconPng = std::string());
    // Removes the entry and its icon; TRUE when none is left.
    bool UnregisterLaunchApplication(const std::string& name);

    // The command line of name's entry (its Exec value as the desktop reads
    // it); empty when none.
    std::string GetLaunchCommand(const std::string& name) const;
    std::string EntryPath(const std::string& name) const;
    std::string IconPath(const std::string& name) const;

    static std::string DefaultDataFolder();

  private:
    std::string m_strDataFolder;
};

// One argument of a desktop entry's command line: quoted (with \, ", ` and $
// escaped) only when it holds a character that needs it.
std::string QuoteExecArgument(const std::string& arg);
