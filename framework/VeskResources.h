#pragma once
// The framework's resource bundle "VeskResources.bundle", installed beside
// libVeskMac.so, and the lookups in its string tables "VeskLocalizable" and
// "Emoji" (en.lproj). A key without an entry answers the key; a null string
// means the bundle is missing.
#include "framework/VeskExport.h"

#include <QString>

extern "C" {
VESK_EXPORT QString VeskLocalizable(const QString& key);
VESK_EXPORT QString VeskEmojiLocalizable(const QString& key);
}

namespace vesk_internal {
// The bundle's folder (it may not exist). Internal to the library.
QString resourceBundlePath();
// Path of a file in the bundle, found in the bundle's own folder, in
// Contents/Resources and in en.lproj; empty when absent.
QString resourceBundleFile(const QString& relativePath);
} // namespace vesk_internal
