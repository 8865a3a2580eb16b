#pragma once
// Every settings key of the application: one row of kSettingsTable per key,
// holding its type, the value the reading code falls back to when the key has
// no value at all, and the valid range of a number. Readers go through the
// typed accessors of settings/Settings.h, which apply that row.
#include <QString>
#include <QVariant>
#include <limits>

enum class SettingType {
    Bool,          // written and read as a boolean; absent reads as NO
    BoolAsInteger, // written as a boolean, read as an integer: any non-zero is on
    Integer,       // absent reads as 0 unless a fallback is given
    Float,         // seconds or factors; absent reads as 0.0 unless a fallback is given
    String,
    Array,
    Dictionary,
    Data,
};

struct SettingKey {
    const char* name; // a printf-style pattern for the per-screen and per-alert keys
    SettingType type;
    const char* fallback; // text form of the fallback; "" when the reader has none
    // Valid range of a number (integers and reals). A stored number outside it
    // reads as outOfRange, which is then stored in its place; without an
    // outOfRange value it reads as the nearest end of the range.
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
    const char* outOfRange = "";
};

namespace Settings {
// Docked windows
inline constexpr char DataModelWindowSizeRTFDocumentType[] = "DataModelWindowSizeRTFDocumentType";
inline constexpr char DataModelWindowSize[] = "DataModelWindowSize";
inline constexpr char KXSortKey[] = "KXSortKey";
inline constexpr char KXFolderStackType[] = "KXFolderStackType";
inline constexpr char KXSortInAscending[] = "KXSortInAscending";
inline constexpr char KXFoldAnimationSpeed[] = "KXFoldAnimationSpeed";
inline constexpr char KXHideAnimationSpeed[] = "KXHideAnimationSpeed";
inline constexpr char KXFoldingEffect[] = "KXFoldingEffect";
inline constexpr char KXExpandWithMouseOver[] = "KXExpandWithMouseOver";
inline constexpr char KXBubblePreview[] = "KXBubblePreview";
inline constexpr char KXAutoHide[] = "KXAutoHide";
inline constexpr char KXFloatOnTop[] = "KXFloatOnTop";
inline constexpr char KXEdgeBelowMenuBar[] = "KXEdgeBelowMenuBar";
inline constexpr char KXCanJoinAllSpaces[] = "KXCanJoinAllSpaces";
inline constexpr char KXShowInMissionControl[] = "KXShowInMissionControl";
// Notes
inline constexpr char KXDocumentControllerDocumentsFolderPath[] = "KXDocumentControllerDocumentsFolderPath";
inline constexpr char KXDefaultBackgroundColor[] = "KXDefaultBackgroundColor";
inline constexpr char KXTextViewWindowContinuousSpellCheckingEnabled[] =
    "KXTextViewWindow-ContinuousSpellCheckingEnabled";
inline constexpr char KXTextViewWindowAutomaticSpellingCorrectionEnabled[] =
    "KXTextViewWindow-AutomaticSpellingCorrectionEnabled";
inline constexpr char KXTextViewWindowGrammarCheckingEnabled[] = "KXTextViewWindow-GrammarCheckingEnabled";
inline constexpr char KXTextViewWindowAutomaticLinkDetectionEnabled[] =
    "KXTextViewWindow-AutomaticLinkDetectionEnabled";
inline constexpr char KXTextViewWindowAutomaticQuoteSubstitutionEnabled[] =
    "KXTextViewWindow-AutomaticQuoteSubstitutionEnabled";
inline constexpr char KXTextViewWindowAutomaticDashSubstitutionEnabled[] =
    "KXTextViewWindow-AutomaticDashSubstitutionEnabled";
inline constexpr char KXTextViewWindowAutomaticDataDetectionEnabled[] =
    "KXTextViewWindow-AutomaticDataDetectionEnabled";
inline constexpr char KXTextViewWindowAutomaticTextReplacementEnabled[] =
    "KXTextViewWindow-AutomaticTextReplacementEnabled";
inline constexpr char KXTextViewWindowSmartInsertDeleteEnabled[] = "KXTextViewWindow-SmartInsertDeleteEnabled";
inline constexpr char ZoomTextView_DefaultZoomFactor[] = "ZoomTextView_DefaultZoomFactor";
inline constexpr char isContinuousSpellChecking[] = "isContinuousSpellChecking";
inline constexpr char NumberPagesWhenPrinting[] = "NumberPagesWhenPrinting";
inline constexpr char WrapToFitWhenPrinting[] = "WrapToFitWhenPrinting";
inline constexpr char KXCloseWhenInactive[] = "KXCloseWhenInactive";
inline constexpr char KXDisableNotes[] = "KXDisableNotes";
inline constexpr char KXClickDelay[] = "KXClickDelay";
inline constexpr char KXEdgeClickWindowFormat[] = "KXEdgeClickWindow-%ld";
inline constexpr char KXDefaultNewNoteAnchor[] = "KXDefaultNewNoteAnchor";
inline constexpr char KXDefaultFontFamilyName[] = "KXDefaultFontFamilyName";
inline constexpr char KXDefaultFontName[] = "KXDefaultFontName";
inline constexpr char KXDefaultFontPointSize[] = "KXDefaultFontPointSize";
inline constexpr char KXDefaultFontColor[] = "KXDefaultFontColor";
// Application shell and preferences
inline constexpr char FirstRun[] = "FirstRun";
inline constexpr char KXAppLastVersion[] = "KXAppLastVersion";
inline constexpr char KXAppLaunchCountForVersion[] = "KXAppLaunchCountForVersion";
inline constexpr char KXAppRatingDisplayed[] = "KXAppRatingDisplayed";
inline constexpr char CompatibilityWarning[] = "CompatibilityWarning";
inline constexpr char DoubleClickWarning[] = "DoubleClickWarning";
inline constexpr char DownloadedIOSVersion[] = "DownloadedIOSVersion";
inline constexpr char KXMiniMenuIcon[] = "KXMiniMenuIcon";
inline constexpr char KXLaunchOnStartup[] = "KXLaunchOnStartup";
inline constexpr char KXShortcutFormat[] = "KXShortcut-%ld";
inline constexpr char PreferenceAlertFormat[] = "PreferenceAlert_%@";
// Themes
inline constexpr char HeaderWindowSize[] = "HeaderWindowSize";
inline constexpr char KXDefaultThemeIdentifier[] = "KXDefaultThemeIdentifier";
inline constexpr char ThemeIdentifierOrder[] = "ThemeIdentifierOrder";
inline constexpr char disabledCollectionPaths[] = "disabledCollectionPaths";
inline constexpr char ThemeManagerRecents[] = "ThemeManagerRecents";
// Folder popup
inline constexpr char QVRIconSize[] = "QVRIconSize";
inline constexpr char QVRIconSpacing[] = "QVRIconSpacing";
inline constexpr char QVRListSize[] = "QVRListSize";
inline constexpr char KXMiniQVR[] = "KXMiniQVR";
inline constexpr char KXIncludeRevealInFinder[] = "KXIncludeRevealInFinder";
inline constexpr char KXOpenFolderAliasInFinder[] = "KXOpenFolderAliasInFinder";
inline constexpr char KXAliasSolverWindowControllerBookmarks[] = "KXAliasSolverWindowControllerBookmarks";
// Shared framework
inline constexpr char PlainTextStyleViewControllerTextAttributes[] = "PlainTextStyleViewControllerTextAttributes";

// "KXEdgeClickWindow-%ld" of a screen index.
inline QString edgeClickWindowKey(long screenIndex) { return QStringLiteral("KXEdgeClickWindow-%1").arg(screenIndex); }
// "KXShortcut-%ld" of a shortcut number 1 to 4.
inline QString shortcutKey(long number) { return QStringLiteral("KXShortcut-%1").arg(number); }
// "PreferenceAlert_%@" of an alert key.
inline QString preferenceAlertKey(const QString& key) { return QStringLiteral("PreferenceAlert_") + key; }
} // namespace Settings

// The whole table, in the order of the subsystems. The fallback column is what
// the reading code does without a value ("" for none or "the reader's own").
inline constexpr SettingKey kSettingsTable[] = {
    {Settings::DataModelWindowSizeRTFDocumentType, SettingType::String, "{260, 347}"},
    {Settings::DataModelWindowSize, SettingType::String, "{260, 347}"},
    {Settings::KXSortKey, SettingType::String, ""},
    {Settings::KXFolderStackType, SettingType::Integer, "0"},
    {Settings::KXSortInAscending, SettingType::Bool, "0"},
    {Settings::KXFoldAnimationSpeed, SettingType::Float, "0"},
    {Settings::KXHideAnimationSpeed, SettingType::Float, "0"},
    {Settings::KXFoldingEffect, SettingType::Bool, "0"},
    {Settings::KXExpandWithMouseOver, SettingType::Bool, "0"},
    {Settings::KXBubblePreview, SettingType::Bool, "0"},
    {Settings::KXAutoHide, SettingType::Bool, "0"},
    {Settings::KXFloatOnTop, SettingType::BoolAsInteger, "0"},
    {Settings::KXEdgeBelowMenuBar, SettingType::Bool, "0"},
    {Settings::KXCanJoinAllSpaces, SettingType::Bool, "0"},
    {Settings::KXShowInMissionControl, SettingType::Bool, "0"},
    {Settings::KXDocumentControllerDocumentsFolderPath, SettingType::Data, ""},
    {Settings::KXDefaultBackgroundColor, SettingType::Integer, "0"},
    {Settings::KXTextViewWindowContinuousSpellCheckingEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowAutomaticSpellingCorrectionEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowGrammarCheckingEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowAutomaticLinkDetectionEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowAutomaticQuoteSubstitutionEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowAutomaticDashSubstitutionEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowAutomaticDataDetectionEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowAutomaticTextReplacementEnabled, SettingType::Bool, ""},
    {Settings::KXTextViewWindowSmartInsertDeleteEnabled, SettingType::Bool, ""},
    {Settings::ZoomTextView_DefaultZoomFactor, SettingType::Float, "1"},
    {Settings::isContinuousSpellChecking, SettingType::Bool, "0"},
    {Settings::NumberPagesWhenPrinting, SettingType::Bool, "0"},
    {Settings::WrapToFitWhenPrinting, SettingType::Bool, "0"},
    {Settings::KXCloseWhenInactive, SettingType::Bool, "0"},
    {Settings::KXDisableNotes, SettingType::Bool, "0"},
    {Settings::KXClickDelay, SettingType::Float, "0"},
    {Settings::KXEdgeClickWindowFormat, SettingType::Integer, "0"},
    {Settings::KXDefaultNewNoteAnchor, SettingType::Integer, "0"},
    {Settings::KXDefaultFontFamilyName, SettingType::String, ""},
    {Settings::KXDefaultFontName, SettingType::String, ""},
    {Settings::KXDefaultFontPointSize, SettingType::Integer, "0"},
    {Settings::KXDefaultFontColor, SettingType::String, ""},
    {Settings::FirstRun, SettingType::Bool, "0"},
    {Settings::KXAppLastVersion, SettingType::String, ""},
    {Settings::KXAppLaunchCountForVersion, SettingType::Integer, "0"},
    {Settings::KXAppRatingDisplayed, SettingType::Bool, "0"},
    {Settings::CompatibilityWarning, SettingType::Bool, "0"},
    {Settings::DoubleClickWarning, SettingType::Bool, "0"},
    {Settings::DownloadedIOSVersion, SettingType::Bool, "0"},
    {Settings::KXMiniMenuIcon, SettingType::BoolAsInteger, "0"},
    {Settings::KXLaunchOnStartup, SettingType::Bool, "0"},
    {Settings::KXShortcutFormat, SettingType::Dictionary, ""},
    {Settings::PreferenceAlertFormat, SettingType::Bool, "0"},
    {Settings::HeaderWindowSize, SettingType::Integer, "0", 0, 100, "100"},
    {Settings::KXDefaultThemeIdentifier, SettingType::String, ""},
    {Settings::ThemeIdentifierOrder, SettingType::Array, ""},
    {Settings::disabledCollectionPaths, SettingType::Array, ""},
    {Settings::ThemeManagerRecents, SettingType::Array, ""},
    {Settings::QVRIconSize, SettingType::Integer, "0", 0, double(std::numeric_limits<unsigned int>::max())},
    {Settings::QVRIconSpacing, SettingType::Integer, "0"},
    {Settings::QVRListSize, SettingType::Integer, "0"},
    {Settings::KXMiniQVR, SettingType::Bool, "0"},
    {Settings::KXIncludeRevealInFinder, SettingType::Bool, "0"},
    {Settings::KXOpenFolderAliasInFinder, SettingType::Bool, "0"},
    {Settings::KXAliasSolverWindowControllerBookmarks, SettingType::Data, ""},
    {Settings::PlainTextStyleViewControllerTextAttributes, SettingType::Data, ""},
};
