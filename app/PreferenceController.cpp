#include "app/PreferenceController.h"

#include "app/SettingsKeys.h"
#include "docked/ScreenExtension.h"
#include "framework/CGColor.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/WindowLevels.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFileInfo>
#include <cmath>
#include <limits>


PreferenceController::PreferenceController() = default;

PreferenceController* PreferenceController::sharedPreferenceController() {
    static PreferenceController* shared = [] {
        auto* c = new PreferenceController();
        c->setParent(qApp);
        c->updateUserDefaults();
        return c;
    }();
    return shared;
}

int PreferenceController::updateUserDefaults() {
    const QString path = platform::pathForResource(QStringLiteral("UserDefaults-QVR"), QStringLiteral("plist"));
    if (path.isEmpty()) return 0;
    return updateUserDefaultsFrom(path);
}

int PreferenceController::updateUserDefaultsFrom(const QString& listPath) {
    if (!QFileInfo::exists(listPath)) return 0;
    QString error;
    const QVariant list = platform::readPropertyListFile(listPath, &error);
    if (list.typeId() != QMetaType::QVariantMap) {
        platform::logLine(QStringLiteral("** unreadable defaults list %1 (%2) **")
                              .arg(listPath, error.isEmpty() ? QStringLiteral("not a dictionary") : error));
        return 0;
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QVariantMap values = list.toMap();
    int written = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (defaults.hasKey(it.key())) continue;
        defaults.setObject(it.value(), it.key());
        ++written;
    }
    defaults.synchronize();
    return written;
}

long PreferenceController::windowLevelForAnchor(long anchor) const {
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QLatin1String(Settings::KXFloatOnTop)) == 0) return platform::kNormalWindowLevel;
    const long overMenuBar = platform::kMainMenuWindowLevel + 2;
    const long belowDock = platform::kDockWindowLevel - 2;
    if (anchor == 1) return overMenuBar;
    if (RimletExtension::dockIsHidden()) return belowDock;
    return defaults.boolForKey(QLatin1String(Settings::KXEdgeBelowMenuBar)) ? belowDock : overMenuBar;
}

std::optional<QFont> PreferenceController::defaultFont() const {
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QString family = defaults.stringForKey(QLatin1String(Settings::KXDefaultFontFamilyName));
    const QString name = defaults.stringForKey(QLatin1String(Settings::KXDefaultFontName));
    const double size = double(defaults.integerForKey(QLatin1String(Settings::KXDefaultFontPointSize)));
    auto sized = [size](QFont f) {
        // A size of 0 asks for the platform's default size.
        if (size > 0) f.setPointSizeF(size);
        return f;
    };
    const QStringList families = QFontDatabase::families();
    if (!name.isEmpty()) {
        // A font name is "Family" or "Family-Style" ("DejaVuSans-Bold").
        const QString base = name.section(QLatin1Char('-'), 0, 0);
        const QString style = name.contains(QLatin1Char('-')) ? name.section(QLatin1Char('-'), 1) : QString();
        for (const QString& f : families) {
            QString compact = f;
            compact.remove(QLatin1Char(' '));
            if (f == name || compact == name || f == base || compact == base) {
                QFont font(f);
                if (!style.isEmpty()) {
                    font.setBold(style.contains(QLatin1String("Bold"), Qt::CaseInsensitive));
                    font.setItalic(style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                                   style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive));
                }
                return sized(font);
            }
        }
        return std::nullopt;
    }
    if (!family.isEmpty()) {
        if (!families.contains(family)) return std::nullopt;
        return sized(QFont(family));
    }
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    return font;
}

std::optional<QColor> PreferenceController::defaultTextColor() const {
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(QLatin1String(Settings::KXDefaultFontColor));
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    const QColor color = CGColorAdditions::colorWithHexString(stored.toString());
    if (!color.isValid()) return std::nullopt;
    return color;
}

void PreferenceController::setIconSize(double size) {
    // Only whole points from 0 up reach the stored value.
    double clamped = std::isfinite(size) ? size : 0;
    clamped = std::clamp(clamped, 0.0, double(std::numeric_limits<unsigned int>::max()));
    platform::UserDefaults::standardUserDefaults().setInteger(qint64(static_cast<unsigned int>(clamped)),
                                                              QLatin1String(Settings::QVRIconSize));
    emit iconSizeChanged();
}
