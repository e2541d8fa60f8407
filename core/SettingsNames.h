/*
 * Names the entries of the settings profile as typed constants, so that a reader or writer passes
 * one object instead of two loose strings. Each constant pairs a section with a key, and its type,
 * IntValue or StringValue, tells ReadSetting what kind of value to return. The constants hold
 * pointers to string literals and to the section arrays, which live as long as the program, so
 * they can be copied freely. The texts are what the user's profile holds: a constant can be
 * renamed at will, but a changed text no longer finds the value stored under the old one.
 */
#pragma once
// The settings vocabulary: every section and value of the profile, with its
// type. Readers pass their default at every read (ReadSetting); there is no cache.

namespace settings
{

// An entry read as a number. Both members are plain text pointers, so the compiler accepts them in
// the wrong order: the section comes first, then the key.
struct IntValue
{
    const char* m_pszSection;
    const char* m_pszName;
};

// Laid out like IntValue but a type of its own, so that the kind of a setting is fixed here and
// not at each place that reads it.
struct StringValue
{
    const char* m_pszSection;
    const char* m_pszName;
};

// Marks a window coordinate or size as not set.
inline constexpr int kNotSet = static_cast<int>(0x80000000u);

// Sections.
inline constexpr char kSettings[] = "Settings";
// The blank is part of the section's name. Letter case is not significant when the profile is
// searched, but blanks are.
inline constexpr char kImageViewer[] = "Image Viewer";
inline constexpr char kScannerSettings[] = "Scanner Settings";
inline constexpr char kFilingSettings[] = "Filing Settings";
inline constexpr char kPreferenceSettings[] = "Preference Settings";
inline constexpr char kPostProcessingSettings[] = "Post Processing Settings";
inline constexpr char kBatchScanning[] = "Batch Scanning";
// Written without blanks, unlike the section names of several words above; "Tip Of The Day" would
// be another section.
inline constexpr char kTipOfTheDay[] = "TipOfTheDay";

// "Settings"
inline constexpr IntValue Debug{kSettings, "Debug"};
// A separate entry from Debug, and text where Debug is a number: keys are compared whole, so the
// shared beginning does not matter.
inline constexpr StringValue DebugLog{kSettings, "DebugLog"};
inline constexpr StringValue Language{kSettings, "Language"};
inline constexpr StringValue HelpFile{kSettings, "HelpFile"};
inline constexpr IntValue GhostscriptPrompt{kSettings, "GhostscriptPrompt"};
inline constexpr StringValue DefaultDocumentType{kSettings, "DefaultDocumentType"};
inline constexpr StringValue GPLLicenseURL{kSettings, "GPLLicenseURL"};
inline constexpr StringValue GPLGhostscriptSourceURL{kSettings, "GPLGhostscriptSourceURL"};
inline constexpr StringValue GPLGhostscriptURL{kSettings, "GPLGhostscriptURL"};
inline constexpr StringValue GPLGhostscriptAlternateURL{kSettings, "GPLGhostscriptAlternateURL"};
inline constexpr StringValue ExternalExeInitialDir{kSettings, "ExternalExeInitialDir"};
inline constexpr StringValue PostProcessingExeInitialDir{kSettings, "PostProcessingExeInitialDir"};
inline constexpr StringValue AppendFromFileInitialDir{kSettings, "AppendFromFileInitialDir"};
inline constexpr StringValue LastAccount{kSettings, "LastAccount"};
// The key is plain "X", not "SheetX". The same key stands under "Image Viewer" and "Batch
// Scanning" too, so only the section tells these entries apart.
inline constexpr IntValue SheetX{kSettings, "X"};
inline constexpr IntValue SheetY{kSettings, "Y"};
inline constexpr IntValue SheetWidth{kSettings, "Width"};
inline constexpr IntValue SheetHeight{kSettings, "Height"};
inline constexpr IntValue IsMaximized{kSettings, "IsMaximized"};
// The prefix is part of the key here: "X" and "Y" of this section already belong to the sheet, and
// a second pair under those keys would overwrite its position.
inline constexpr IntValue ProgressX{kSettings, "ProgressX"};
inline constexpr IntValue ProgressY{kSettings, "ProgressY"};
inline constexpr IntValue WaitDlgX{kSettings, "WaitDlgX"};
inline constexpr IntValue WaitDlgY{kSettings, "WaitDlgY"};
// The web site of the product, its support address and the update check's site.
inline constexpr StringValue WebSiteURL{kSettings, "WebSiteURL"};
// When the entry is missing, links::GetSupportAddress supplies the built-in address.
inline constexpr StringValue SupportAddress{kSettings, "SupportAddress"};
// Falls back to the web site in effect, so a profile that sets only WebSiteURL moves the update
// check along with it.
inline constexpr StringValue UpdateURL{kSettings, "UpdateURL"};

// "Image Viewer"
inline constexpr IntValue ViewerX{kImageViewer, "X"};
// Shares its key with SheetY and BatchY; the section keeps the three values separate.
inline constexpr IntValue ViewerY{kImageViewer, "Y"};
inline constexpr IntValue ViewerWidth{kImageViewer, "Width"};
inline constexpr IntValue ViewerHeight{kImageViewer, "Height"};
inline constexpr IntValue FitTo{kImageViewer, "FitTo"};
inline constexpr IntValue DisplayScaleAlgorithm{kImageViewer, "DisplayScaleAlgorithm"};
inline constexpr StringValue ExternalViewer{kImageViewer, "ExternalViewer"};
inline constexpr IntValue PDFColorDepth{kImageViewer, "PDFColorDepth"};
inline constexpr IntValue PDFResolution{kImageViewer, "PDFResolution"};

// "Scanner Settings"
inline constexpr IntValue PixelType{kScannerSettings, "PixelType"};
inline constexpr IntValue Units{kScannerSettings, "Units"};
inline constexpr IntValue XResolution{kScannerSettings, "XResolution"};
inline constexpr IntValue YResolution{kScannerSettings, "YResolution"};
// Width and height are text, unlike PageSize and the resolutions around them, so code that
// calculates with them has to convert them first.
inline constexpr StringValue PageWidth{kScannerSettings, "PageWidth"};
inline constexpr StringValue PageHeight{kScannerSettings, "PageHeight"};
inline constexpr IntValue PageSize{kScannerSettings, "PageSize"};
// Read with default 1 everywhere (the scan and the scanner settings page alike).
inline constexpr IntValue ApplyMedianFilter{kScannerSettings, "ApplyMedianFilter"};
// Since the default is passed at the read and not stored with the entry, this constant is what
// keeps the readers in agreement.
inline constexpr int kApplyMedianFilterDefault = 1;
inline constexpr IntValue CollatePagesInReverseOrder{kScannerSettings,
                                                     "CollatePagesInReverseOrder"};
inline constexpr IntValue DisableTWAINUserInterface{kScannerSettings, "DisableTWAINUserInterface"};
inline constexpr IntValue UseTWAINProgressIndicator{kScannerSettings, "UseTWAINProgressIndicator"};
inline constexpr IntValue ShowImageWhileScanning{kScannerSettings, "ShowImageWhileScanning"};
// Zero or missing selects TWAIN and any other number WIA, as StartScannerListing reads it.
inline constexpr IntValue UseWIADrivers{kScannerSettings, "UseWIADrivers"};
inline constexpr IntValue DefaultNumberOfPages{kScannerSettings, "DefaultNumberOfPages"};
inline constexpr IntValue DefaultInterPageTimeout{kScannerSettings, "DefaultInterPageTimeout"};
// Text, like the other names and paths of the profile, though most entries of this section are
// numbers.
inline constexpr StringValue WIADeviceID{kScannerSettings, "WIADeviceID"};

// "Filing Settings"
inline constexpr StringValue MyBillsRootDir{kFilingSettings, "MyBillsRootDir"};
inline constexpr StringValue WordSeparator{kFilingSettings, "WordSeparator"};
inline constexpr IntValue InvoiceSetting{kFilingSettings, "InvoiceSetting"};
inline constexpr IntValue DateFormat{kFilingSettings, "DateFormat"};
inline constexpr IntValue AccountNameSetting{kFilingSettings, "AccountNameSetting"};
inline constexpr IntValue AccountNumberSetting{kFilingSettings, "AccountNumberSetting"};

// "Preference Settings"
inline constexpr IntValue HideInvoiceNumber{kPreferenceSettings, "HideInvoiceNumber"};
inline constexpr IntValue HideNotes{kPreferenceSettings, "HideNotes"};
inline constexpr IntValue ClearInvoiceNumber{kPreferenceSettings, "ClearInvoiceNumber"};
inline constexpr IntValue ClearNotes{kPreferenceSettings, "ClearNotes"};
inline constexpr IntValue AskForPagesOnBatchAdd{kPreferenceSettings, "AskForPagesOnBatchAdd"};
inline constexpr IntValue PromptToCollatePages{kPreferenceSettings, "PromptToCollatePages"};
inline constexpr IntValue PromptToLoadFeeder{kPreferenceSettings, "PromptToLoadFeeder"};
inline constexpr IntValue LastSettingsPage{kPreferenceSettings, "LastSettingsPage"};
inline constexpr IntValue JPEGQuality{kPreferenceSettings, "JPEGQuality"};
inline constexpr IntValue TIFFCompression{kPreferenceSettings, "TIFFCompression"};

// "Post Processing Settings"
inline constexpr StringValue PostProcessingExe{kPostProcessingSettings, "PostProcessingExe"};

// "Batch Scanning"
inline constexpr IntValue BatchX{kBatchScanning, "X"};
// This section has a position but no width or height entry.
inline constexpr IntValue BatchY{kBatchScanning, "Y"};
// The key is "InitialDir" alone; the three similar entries of "Settings" carry their purpose in
// the key because they share one section.
inline constexpr StringValue BatchInitialDir{kBatchScanning, "InitialDir"};

// "TipOfTheDay"
inline constexpr IntValue TipStartUp{kTipOfTheDay, "StartUp"};
inline constexpr IntValue TipFilePos{kTipOfTheDay, "FilePos"};
inline constexpr StringValue TipTimeStamp{kTipOfTheDay, "TimeStamp"};
// The key keeps its "Tip" prefix, while the three entries before it drop theirs: "FilePath" would
// not find the stored value.
inline constexpr StringValue TipFilePath{kTipOfTheDay, "TipFilePath"};

} // namespace settings
